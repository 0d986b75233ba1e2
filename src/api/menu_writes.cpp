#include "api/menu_writes.hpp"

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/bodies.hpp"
#include "api/json_body.hpp"
#include "api/lookup.hpp"
#include "api/menu_keys.hpp"
#include "api/write_handler.hpp"
#include "api/write_keys.hpp"

namespace quolix::api {
namespace {

// The menu with this number as the configuration holds it now; else `missing`, or the 503 of
// menus that could not be read after what was said so far.
Task<OrHalt<Menu>> read_menu(ApiBackend& backend, const std::string& number, const Halt& missing,
                             std::string_view said = {}) {
    const Snapshot snapshot = co_await backend.read_snapshot(reach_of<MenuRecord>());
    co_return look_up_thing(snapshot, snapshot.menus, &MenuRecord::number, number, menu_from_record, missing, said);
}

// menu.update gets the fields the body gives; the action keeps the others as stored.
ActionArguments menu_update_arguments(const std::string& key, const MenuBody& body) {
    ActionArguments arguments{{"key", key}};
    name_given(arguments, "menu_label", body.label);
    name_given(arguments, "menu_announcement", body.announcement);
    name_given(arguments, "menu_timeout", body.timeout_target);
    name_given(arguments, "menu_invalid", body.invalid_target);
    return arguments;
}

}  // namespace

Task<web::Response> write_new_menu(ApiBackend& backend, const web::Plugin& plugin, MenuBody body) {
    LiveFlag live;
    ActionArguments arguments{
        {"menu_number", body.number.value_or("")},
        {"menu_label", body.label.value_or("")},
        {"menu_announcement", body.announcement.value_or("")},
        {"menu_timeout", body.timeout_target.value_or("")},
        {"menu_invalid", body.invalid_target.value_or("")},
    };
    // The keys and the switch go in with the menu, in its transaction: a refused key stores
    // nothing of it.
    if (body.choices && !body.choices->empty()) {
        OrHalt<std::string> keys = keys_argument(*body.choices);
        if (!keys) co_return answer_halt(keys.halt());
        arguments["menu_keys"] = std::move(keys).value();
    }
    name_given(arguments, "menu_active", body.active);
    // Held against its removal until it is read back and answered.
    const KeyedHolds::Hold hold = co_await hold_while_made("menu.add", arguments.at("menu_number"));
    OrHalt<Created> added = co_await run_api_create(backend, plugin, "menu.add", arguments, "menu_number", live);
    if (!added) co_return answer_halt(added.halt());
    const auto& [said, number] = added.value();

    const OrHalt<Menu> menu = co_await read_menu(backend, number, {.status = 422, .sentence = said}, said);
    if (!menu) co_return answer_created_halt(menu.halt());
    co_return answer_written(201, live, said, to_json(menu.value()));
}

Task<web::Response> write_menu(ApiBackend& backend, const web::Plugin& plugin, std::string key, MenuBody body) {
    // The thing keeps its key: a body that named another was refused before.
    const OrHalt<Menu> read = co_await read_menu(backend, key, not_found(kind::menu, key));
    if (!read) co_return answer_halt(read.halt());

    LiveFlag live;
    // The fields, the switch and the keys go to menu.update together, which stores them in one
    // transaction: a refused key leaves the menu's label and switch as they were too. Keys given
    // replace every key the menu has; an empty set clears them all.
    ActionArguments arguments = menu_update_arguments(key, body);
    name_given(arguments, "menu_active", body.active);
    if (body.choices) {
        OrHalt<std::string> keys = keys_argument(*body.choices);
        if (!keys) co_return answer_halt(keys.halt());
        arguments["menu_keys"] = std::move(keys).value();
    }
    OrHalt<std::string> said = co_await run_api_change(backend, plugin, "menu.update", std::move(arguments), live);
    if (!said) co_return answer_halt(said.halt());

    const OrHalt<Menu> menu = co_await read_menu(backend, key, not_found(kind::menu, key), said.value());
    if (!menu) co_return answer_halt(menu.halt());
    co_return answer_written(200, live, said.value(), to_json(menu.value()));
}

Task<web::Response> create_menu(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<MenuBody>(std::move(state), request, write_new_menu);
}

Task<web::Response> update_menu(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_change<MenuBody>(std::move(state), request, "number", &MenuBody::number, write_menu);
}

Task<web::Response> write_new_schedule(ApiBackend& backend, const web::Plugin& plugin, ScheduleBody given) {
    const ActionArguments arguments{
        {"schedule_name", given.name.value_or("")},
        {"hours_from", given.from.value_or("")},
        {"hours_to", given.to.value_or("")},
        {"hours_days", given.days.value_or("")},
        {"closed_announcement", given.closed_announcement.value_or("")},
        {"closed_target", given.closed_target.value_or("")},
    };
    LiveFlag live;
    // Held against its removal until it is read back and answered.
    const KeyedHolds::Hold hold = co_await hold_while_made("schedule.add", arguments.at("schedule_name"));
    OrHalt<Created> added = co_await run_api_create(backend, plugin, "schedule.add", arguments, "schedule_name", live);
    if (!added) co_return answer_halt(added.halt());
    const auto& [said, name] = added.value();
    // Stored but not live: the sentence says so, and the schedule is not sent.
    if (!live.live) co_return answer_created_halt({.status = 202, .sentence = said});

    const Snapshot snapshot = co_await backend.read_snapshot(reach_of<ScheduleRecord>());
    OrHalt<Schedule> schedule = look_up_thing(snapshot, snapshot.schedules, &ScheduleRecord::name, name,
                                              schedule_from_record, {.status = 422, .sentence = said}, said);
    if (!schedule) co_return answer_created_halt(schedule.halt());
    co_return answer_done(201, said, to_json(schedule.value()));
}

Task<web::Response> create_schedule(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<ScheduleBody>(std::move(state), request, write_new_schedule);
}

}  // namespace quolix::api
