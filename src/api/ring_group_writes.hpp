#pragma once
// Adding and changing a ring group through the HTTP API: a create is group.add with the number,
// label and ringing time, then the rest of the body (recording, switch, members) as on a change;
// a change is the whole body applied to the group the path names. The answer is the group as read
// again afterwards, with every action's sentence joined.

#include <memory>
#include <string>

#include "api/action_bridge.hpp"
#include "api/bodies.hpp"
#include "api/documented_router.hpp"

namespace quolix::api {

// POST /api/v1/groups: 201 Done with the Group, 202 when stored but not live, 400, 404, 422.
Task<web::Response> create_group(std::shared_ptr<AppState> state, web::Request& request);
Task<web::Response> write_new_group(ApiBackend& backend, const web::Plugin& plugin, GroupBody body);

// PUT /api/v1/groups/{number}: 200 Done with the Group, 202, 400, 404, 422 (also when the stored
// members did not come out as the body's list).
Task<web::Response> update_group(std::shared_ptr<AppState> state, web::Request& request);
Task<web::Response> write_group(ApiBackend& backend, const web::Plugin& plugin, std::string key, GroupBody body);

}  // namespace quolix::api
