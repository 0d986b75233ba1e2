#pragma once
// Adding a trunk and changing one through the HTTP API: the body becomes trunk.add or
// trunk.update, then trunk.toggle when the body asks for another on/off state; the answer is the
// trunk as read again afterwards, with the actions' sentences joined. The secret goes to the
// action and nowhere else.

#include <memory>

#include "api/documented_router.hpp"

namespace quolix::api {

// POST /api/v1/trunks: 201 Done with the Trunk, 202 when stored but not live, 400, 422.
Task<web::Response> create_trunk(std::shared_ptr<AppState> state, web::Request& request);

// PUT /api/v1/trunks/{name}: 200 Done with the Trunk, 202, 400, 404, 422.
Task<web::Response> update_trunk(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
