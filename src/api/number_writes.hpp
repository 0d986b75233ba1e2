#pragma once
// Adding and removing an inbound number through the HTTP API: inbound.add (never over a number
// that is there: that is a change, made with PUT), inbound.toggle when the body asks for another
// state, inbound.remove. The catch-all has the empty did and is written "any" in a path.

#include <memory>

#include "api/documented_router.hpp"

namespace quolix::api {

// POST /api/v1/numbers: 201 Done with the Number, 202 when stored but not live, 400, 422 (also
// when the did is taken).
Task<web::Response> create_number(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
