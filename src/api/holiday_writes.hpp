#pragma once
// Adding, changing and removing a day off through the HTTP API: holiday.add, holiday.update
// (always with the day, the month and the announcement together, what the body leaves out as
// stored), holiday.toggle when the body asks for another state, holiday.remove. A day off is
// never renamed here.

#include <memory>

#include "api/documented_router.hpp"

namespace quolix::api {

// POST /api/v1/holidays: 201 Done with the Holiday, 202 when stored but not live, 400, 422.
Task<web::Response> create_holiday(std::shared_ptr<AppState> state, web::Request& request);

// PUT /api/v1/holidays/{name}: 200 Done with the Holiday, 202, 400, 404, 422.
Task<web::Response> update_holiday(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
