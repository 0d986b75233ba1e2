#pragma once
// Adding a person, giving one a new password, and pairing and unpairing their phones through the
// HTTP API; removing a person is one of the removes (removes.hpp). Each is one action of decide,
// which makes every password and token: a new password comes back inside the sentence and a
// pairing token in the Pairing answer, each shown this once and never logged.

#include <memory>

#include "api/api_backend.hpp"
#include "api/documented_router.hpp"

namespace quolix::api {

// POST /api/v1/people: 201 Done with the Person, 202, 400, 422.
Task<web::Response> create_person(std::shared_ptr<AppState> state, web::Request& request);
// POST /api/v1/people/{username}/password: 200 Said, 202, 404, 422.
Task<web::Response> reset_password(std::shared_ptr<AppState> state, web::Request& request);
// POST /api/v1/people/{username}/pair: 201 Pairing (never 202), 404, 422.
Task<web::Response> pair_phone(std::shared_ptr<AppState> state, web::Request& request);
// DELETE /api/v1/people/{username}/phones/{fingerprint}: 200 Said, 202, 400 (query), 404, 422.
Task<web::Response> unpair_phone(std::shared_ptr<AppState> state, web::Request& request);

// The same over a backend.
Task<web::Response> run_create_person(const web::Request& request, ApiBackend& backend);
Task<web::Response> run_reset_password(const web::Request& request, ApiBackend& backend);
Task<web::Response> run_pair_phone(const web::Request& request, ApiBackend& backend);
Task<web::Response> run_unpair_phone(const web::Request& request, ApiBackend& backend);

}  // namespace quolix::api
