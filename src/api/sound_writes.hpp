#pragma once
// Uploading and removing a sound through the HTTP API. An upload arrives as a form (a `file` part
// with the WAV, a `name` part with the wanted name) or as JSON with the WAV in base64; either way
// announcement.upload checks, converts, names and stores it, and the answer is the sound as the
// sounds directory lists it afterwards. A removal goes to announcement.remove, which refuses while
// something still plays the sound.

#include <cstddef>
#include <memory>

#include "api/api_backend.hpp"
#include "api/documented_router.hpp"

namespace quolix::api {

// A sound arrives whole in one request, form or JSON: 28 MiB, above the default body limit.
inline constexpr std::size_t sound_upload_limit = 29'360'128;

// The sentence of a JSON upload over the limit, or one that cannot be read to its end.
inline constexpr std::string_view sound_too_large = "That is more than this door takes.";

// True when the request's Content-Type is there, is header text, and begins with exactly
// "multipart/form-data": then the body is a form, and in every other case JSON.
bool is_form_upload(const web::Request& request);

// The answer of the upload's route to a body over its limit: 400, for JSON with the sentence
// above, for a form with the form reader's complaint.
web::Response sound_upload_too_large(const web::Request& request);

// The file text as announcement.upload takes it: every character Unicode counts as white space
// taken out, wherever it stands. Bytes that are not UTF-8 are kept for the action to refuse.
std::string without_white_space(std::string_view text);

// POST /api/v1/sounds: 201 Done with the Sound, 202, 400, 422.
Task<web::Response> upload_sound(std::shared_ptr<AppState> state, web::Request& request);
// DELETE /api/v1/sounds/{name}: 200 Said, 202, 404, 422.
Task<web::Response> delete_sound(std::shared_ptr<AppState> state, web::Request& request);

// The same over a backend.
Task<web::Response> run_upload_sound(const web::Request& request, ApiBackend& backend);
Task<web::Response> run_delete_sound(const web::Request& request, ApiBackend& backend);

}  // namespace quolix::api
