#pragma once
// The health check that monitors, load balancers and uptime services read without a token.

#include <string>

#include "api/documented_router.hpp"

namespace quolix::api {

// "standby" on a machine holding a copy of another, "degraded" while the watch's latest summary
// has findings (the summary kept before the watch's first pass has the database's), otherwise "up".
std::string health_status(const AppState& state);

// Whether the Asterisk event connection is logged in at this moment; false before it ever was.
bool asterisk_on_the_line(const AppState& state);

// Always 200 with {"ok": true, "asterisk": link up, "status": health_status}.
Task<web::Response> health(std::shared_ptr<AppState> state, web::Request& request);

// The named schema of the answer.
Json describe_health();

}  // namespace quolix::api
