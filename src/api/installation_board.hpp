#pragma once
// What the installation is and the wallboard: two reads of the whole snapshot that change nothing.

#include "api/documented_router.hpp"

namespace quolix::api {

// GET /api/v1: the version, the SIP domain, the public address, whether Asterisk is on the line,
// and how many of each configured thing there are (inactive ones and every waiting voicemail
// message counted).
Task<web::Response> installation(std::shared_ptr<AppState> state, web::Request& request);

// GET /api/v1/board: one row per active queue, in queue number order, as the snapshot figured
// them; [] without an active queue.
Task<web::Response> board(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
