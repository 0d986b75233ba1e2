#pragma once
// The calls through the HTTP API: the call history with its counts as JSON, every matching call
// as CSV, and the audio of one recorded call. The list and the CSV read the same four query
// choices into the same filter; the audio's failures reach the client as the API's Refusal.

#include <string_view>

#include "api/documented_router.hpp"
#include "api/query_records.hpp"
#include "snapshot/call_filter.hpp"

namespace quolix::api {

// The largest failure body answer_audio turns into a sentence; a longer one says nothing.
inline constexpr std::size_t audio_failure_limit = 4'096;

// The calls argument map of the choices that were given (calls_since, calls_only, calls_filter,
// calls_queue), each value exactly as sent; a choice not given is left out.
ArgumentMap calls_arguments(const CallsQuery& query);

// An audio answer as the API gives it: a 2xx passes through untouched; any other becomes the
// Refusal {"error": its body as text, "refused": true} with its status, and its Retry-After when it
// has one. A body longer than audio_failure_limit gives the empty sentence; bytes that are not
// UTF-8 are replaced.
web::Response answer_audio(web::Response answer);

// GET /api/v1/calls: the newest 200 matching calls, how many matched and how many are listed,
// the totals and each queue's share. 200 always, with what the database gave.
Task<web::Response> list_calls(std::shared_ptr<AppState> state, web::Request& request);

// GET /api/v1/calls.csv: every matching call, newest first, "text/csv; charset=utf-8"; the
// header line alone when nothing matches or the database did not answer.
Task<web::Response> calls_csv(std::shared_ptr<AppState> state, web::Request& request);

// GET /api/v1/recordings/{call_id}: the stored WAV, 404 without a recording, 410 when its file is
// gone.
Task<web::Response> recording(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
