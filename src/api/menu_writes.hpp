#pragma once
// Adding and changing a menu with its keys, and adding a schedule, through the HTTP API. A menu is
// made in three steps (menu.add, menu.toggle when the body asks for another state, its keys) and
// changed in three (menu.update when the body gives one of its four settings, menu.toggle, its
// keys); a schedule is schedule.add alone. The answer is the thing as read again afterwards.

#include <memory>
#include <string>

#include "api/action_bridge.hpp"
#include "api/bodies.hpp"
#include "api/documented_router.hpp"

namespace quolix::api {

// POST /api/v1/menus: 201 Done with the Menu, 202 when a change is stored but not live, 400,
// 404 when the menu is gone before its keys are read back, 422.
Task<web::Response> create_menu(std::shared_ptr<AppState> state, web::Request& request);
Task<web::Response> write_new_menu(ApiBackend& backend, const web::Plugin& plugin, MenuBody body);

// PUT /api/v1/menus/{number}: 200 Done with the Menu, 202, 400, 404, 422. A refused menu.update or
// switch answers its own sentence alone; a refused key comes after what ran before it.
Task<web::Response> update_menu(std::shared_ptr<AppState> state, web::Request& request);
Task<web::Response> write_menu(ApiBackend& backend, const web::Plugin& plugin, std::string key, MenuBody body);

// POST /api/v1/schedules: 201 Done with the Schedule, 202, 400, 422.
Task<web::Response> create_schedule(std::shared_ptr<AppState> state, web::Request& request);
Task<web::Response> write_new_schedule(ApiBackend& backend, const web::Plugin& plugin, ScheduleBody body);

}  // namespace quolix::api
