#pragma once
// Adding a call queue and changing one through the HTTP API. A create runs queue.add with the
// number, label, strategy, longest wait and service level, then the rest of the body as a change
// does: the settings as one update, the switch, and the whole list of agents. And removing one.

#include <memory>
#include <string>

#include "api/action_bridge.hpp"
#include "api/bodies.hpp"
#include "api/documented_router.hpp"

namespace quolix::api {

// POST /api/v1/queues: 201 Done with the Queue, 202 when stored but not live, 400, 404, 422.
Task<web::Response> create_queue(std::shared_ptr<AppState> state, web::Request& request);
Task<web::Response> write_new_queue(ApiBackend& backend, const web::Plugin& plugin, QueueBody body);

// PUT /api/v1/queues/{number}: 200 Done with the Queue, 202, 400, 404, 422.
Task<web::Response> update_queue(std::shared_ptr<AppState> state, web::Request& request);
Task<web::Response> write_queue(ApiBackend& backend, const web::Plugin& plugin, std::string key, QueueBody body);

}  // namespace quolix::api
