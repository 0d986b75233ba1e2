#pragma once
// Adding an outbound route and changing one through the HTTP API: the body becomes outbound.add
// or outbound.update, then outbound.toggle when the body asks for another on/off state; the
// answer is the route as read again afterwards, with the actions' sentences joined.

#include <memory>
#include <optional>
#include <string>

#include "api/action_bridge.hpp"
#include "api/api_backend.hpp"
#include "api/api_types.hpp"
#include "api/bodies.hpp"
#include "api/documented_router.hpp"

namespace quolix::api {

// The arguments outbound.add and outbound.update share, every value a text: the fields the body
// gives (an update keeps the others as stored). A fallback list names both fallbacks, only the
// first two passed on: a route has two fallback trunks.
ActionArguments route_arguments(const RouteBody& body);

// The two writes once the body is read, as answers.
Task<web::Response> write_new_route(ApiBackend& backend, const web::Plugin& plugin, const RouteBody& body);
Task<web::Response> write_route(ApiBackend& backend, const web::Plugin& plugin, std::string key,
                                const RouteBody& body);

// POST /api/v1/routes: 201 Done with the Route, 202 when stored but not live, 400, 422.
Task<web::Response> create_route(std::shared_ptr<AppState> state, web::Request& request);

// PUT /api/v1/routes/{pattern}: 200 Done with the Route, 202, 400, 404, 422.
Task<web::Response> update_route(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
