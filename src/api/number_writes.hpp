#pragma once
// Adding, changing and removing an inbound number through the HTTP API: inbound.add (never over a
// number that is there: that is a change, made with PUT), inbound.update with what the body
// leaves out sent as stored, inbound.toggle only when the body asks for another state,
// inbound.remove. The catch-all has the empty did and is written "any" in a path.

#include <memory>
#include <string>

#include "api/action_bridge.hpp"
#include "api/bodies.hpp"
#include "api/documented_router.hpp"

namespace quolix::api {

// POST /api/v1/numbers: 201 Done with the Number, 202 when stored but not live, 400, 422 (also
// when the did is taken).
Task<web::Response> create_number(std::shared_ptr<AppState> state, web::Request& request);
Task<web::Response> write_new_number(ApiBackend& backend, const web::Plugin& plugin, NumberBody body);

// PUT /api/v1/numbers/{did}: 200 Done with the Number, 202, 400, 404 (naming the path's text,
// "any" included), 422. A refused switch answers its own sentence alone.
Task<web::Response> update_number(std::shared_ptr<AppState> state, web::Request& request);
Task<web::Response> write_number(ApiBackend& backend, const web::Plugin& plugin, std::string path_did,
                                 NumberBody body);

}  // namespace quolix::api
