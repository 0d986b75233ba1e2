#pragma once
// Changing a schedule or a person through the HTTP API with one action each: every argument of
// schedule.update or user.update is sent, a member the body leaves out (or gives as null) taking
// the thing's current value, and the answer is the thing as read again afterwards. The name of a
// schedule and the user name of a person stay what the path says.

#include <memory>

#include "api/api_backend.hpp"
#include "api/documented_router.hpp"

namespace quolix::api {

// PUT /api/v1/schedules/{name}: 200 Done with the Schedule, 202, 400, 404, 422.
Task<web::Response> update_schedule(std::shared_ptr<AppState> state, web::Request& request);
// PUT /api/v1/people/{username}: 200 Done with the Person, 202, 400, 404, 422.
Task<web::Response> update_person(std::shared_ptr<AppState> state, web::Request& request);

// The same over a backend.
Task<web::Response> run_update_schedule(const web::Request& request, ApiBackend& backend);
Task<web::Response> run_update_person(const web::Request& request, ApiBackend& backend);

}  // namespace quolix::api
