#pragma once
// One voicemail message through the HTTP API: its audio straight from the spool, and removing it
// or putting a copy into another mailbox through decide once the snapshot shows it is waiting.
// A message is named by its mailbox (the extension) and its id, as list_messages shows them.

#include <string_view>

#include "api/answers.hpp"
#include "api/documented_router.hpp"
#include "snapshot/snapshot.hpp"

namespace quolix::api {

// Nothing when the snapshot holds the message `id` in the mailbox `extension` (both compared byte
// for byte); else the 404 "There is no message in the mailbox of {extension} called {id}.".
std::optional<Halt> find_message(const Snapshot& snapshot, std::string_view extension, std::string_view id);

// GET /api/v1/messages/{extension}/{id}/audio: the WAV as it lies in the spool, or 404
// {"error": "no such message"} for whatever cannot be read.
Task<web::Response> message_wav(std::shared_ptr<AppState> state, web::Request& request);

// DELETE /api/v1/messages/{extension}/{id}: message.drop; 200 Said, 404, 422 or 202.
Task<web::Response> delete_message(std::shared_ptr<AppState> state, web::Request& request);

// POST /api/v1/messages/{extension}/{id}/forward with {"to": extension}: message.forward; the body
// is read first (400), then the message looked up (404), then the action answers (200 Said, 422
// or 202). The message stays where it is.
Task<web::Response> forward_message(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
