#pragma once
// Adding a menu with its keys, and adding a schedule, through the HTTP API. A menu is made in
// three steps (menu.add, menu.toggle when the body asks for another state, its keys); a schedule
// is schedule.add alone. The answer is the thing as read again afterwards.

#include <memory>

#include "api/documented_router.hpp"

namespace quolix::api {

// POST /api/v1/menus: 201 Done with the Menu, 202 when a change is stored but not live, 400,
// 404 when the menu is gone before its keys are read back, 422.
Task<web::Response> create_menu(std::shared_ptr<AppState> state, web::Request& request);

// POST /api/v1/schedules: 201 Done with the Schedule, 202, 400, 422.
Task<web::Response> create_schedule(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
