#pragma once
// Adding a ring group through the HTTP API: group.add with the number, label and ringing time,
// then the rest of the body (recording, switch, members) as on a change; the answer is the group
// as read again afterwards, with every action's sentence joined. And removing one.

#include <memory>

#include "api/documented_router.hpp"

namespace quolix::api {

// POST /api/v1/groups: 201 Done with the Group, 202 when stored but not live, 400, 404, 422.
Task<web::Response> create_group(std::shared_ptr<AppState> state, web::Request& request);


}  // namespace quolix::api
