#pragma once
// GET /api/recording/{call_id} and GET /api/message/{extension}/{id}: an administrator's browser
// plays the recording of a call or a voicemail message. Both answer the WAV bytes as they lie on
// disk, read from the open file as the client takes them; both sit behind the session guard and
// read only its administrator flag. The reading itself, without the guard, is shared with the
// HTTP API's audio reads.
//
// A download holds room in the downloads' budget (AppState::downloads) from before its header
// until its end, counted for the client (client_of) and for the person or plugin that asks
// (download_holders): one that finds no room is answered 503 with Retry-After before anything of
// the audio, never a 200 that stops half way, in a sentence that says whose downloads fill it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.hpp"
#include "web/router.hpp"

namespace quolix::web {

// The most audio one answer carries: four hours of a call at 8 kHz. The audio is sent piece by
// piece as the client takes it, so the bound is not the memory's but the answer's: a larger file
// is no recording, and is answered as one that cannot be read.
inline constexpr std::uint64_t largest_served_audio = 256 * 1024 * 1024;

// Who holds a download's room: the request's client (an IPv6 client by its /64), and the
// signed-in person ("person {name}") or the plugin ("plugin {name}") that the guards attached.
std::vector<ShareHolder> download_holders(const AppState& state, const Request& request);

// What a download that finds no room is answered, with 503 and Retry-After: the client it goes
// to holds beyond its fair part; the person or plugin that asks does; the budget is all taken
// with nobody beyond a fair part.
inline constexpr const char* downloads_full_from_here = "too many downloads under way from here; ask again in a few seconds";
inline constexpr const char* downloads_full_for_you = "too many of your downloads under way; ask again in a few seconds";
inline constexpr const char* downloads_full_in_all = "too many downloads under way in all; ask again in a few seconds";

// The call's registered recording, read from the recordings directory by the last component of
// its stored name, one piece at a time as it is sent. 403 for a person who is not an
// administrator, 404 when no recording is registered, 503 when the database did not answer or
// the download finds no room, 410 with a line on standard error when the file is gone.
Handler get_recording_audio(std::shared_ptr<AppState> state);

// The recording of the call, asking nobody's rights: 200 "audio/wav" with the file's bytes as
// they are; 404 "no recording of that call" when no row is registered; 503 "could not look up the
// recording just now; ask again once the database answers" when the lookup failed (the failure is
// written to standard error); 410 "the audio of that call is no longer here" with the
// line "recording {call_id} is written down but not on disk: {why}" on standard error, also for a
// file larger than largest_served_audio; 503 with Retry-After and the downloads' sentence above
// when the request's holders have no room left.
Task<Response> read_recording(AppState& state, const Request& request, std::string call_id);

// The message's audio from the voicemail spool ("{extension}/{id}", each cut to its last plain
// component). 403 for a person who is not an administrator, 404 for anything that cannot be read.
Handler get_message_audio(std::shared_ptr<AppState> state);

// The audio of the message "{extension}/{id}" in the voicemail spool, asking nobody's rights:
// 200 "audio/wav" with the bytes, or 404 "no such message" for whatever cannot be read (a file
// larger than largest_served_audio too); 503 with Retry-After and the downloads' sentence above
// when the request's holders have no room left.
Task<Response> read_message_wav(AppState& state, const Request& request, std::string_view extension,
                                std::string_view id);

}  // namespace quolix::web
