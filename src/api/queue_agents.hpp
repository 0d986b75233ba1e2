#pragma once
// Signing one extension into a call queue, pausing it there and signing it out through the HTTP
// API. Each operation looks before it acts, so that it answers with an exact sentence and status,
// and answers with the queue or the agent as read again afterwards.

#include <memory>
#include <string_view>
#include <vector>

#include "api/answers.hpp"
#include "api/api_types.hpp"
#include "api/documented_router.hpp"
#include "snapshot/snapshot.hpp"

namespace quolix::api {

// The agent `extension` of queue `number`; 404 "There is no queue called …" without such a queue,
// 404 "There is no agent in queue … called …" when the extension is not among its agents; 503
// when the queues could not be read.
OrHalt<Agent> find_agent(const Snapshot& snapshot, std::string_view number, std::string_view extension);

// POST /api/v1/queues/{number}/agents: 201 Done with the Queue, 202, 400, 404, 422.
Task<web::Response> add_agent(std::shared_ptr<AppState> state, web::Request& request);

// PUT /api/v1/queues/{number}/agents/{extension}: 200 Done with the Agent, 202, 400, 404, 422.
Task<web::Response> set_agent(std::shared_ptr<AppState> state, web::Request& request);

// DELETE /api/v1/queues/{number}/agents/{extension}: 200 Done with the Queue, 202, 404, 422.
Task<web::Response> remove_agent(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
