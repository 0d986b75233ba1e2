#include "api/menu_writes.hpp"

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/bodies.hpp"
#include "api/json_body.hpp"
#include "api/lookup.hpp"
#include "api/menu_keys.hpp"
#include "api/write_handler.hpp"

namespace quolix::api {
namespace {

// The menu with this number as the configuration holds it now, or none.
Task<std::optional<Menu>> read_menu(ApiBackend& backend, const std::string& number) {
    const Snapshot snapshot = co_await backend.read_snapshot();
    const MenuRecord* menu = find_record(snapshot.menus, &MenuRecord::number, number);
    if (menu == nullptr) co_return std::nullopt;
    co_return menu_from_record(*menu);
}

bool gives_a_setting(const MenuBody& body) {
    return body.label || body.announcement || body.timeout_target || body.invalid_target;
}

// menu.update always gets all five keys: what the body leaves out goes as stored.
ActionArguments menu_update_arguments(const std::string& key, const MenuBody& body, const Menu& current) {
    return {
        {"key", key},
        {"menu_label", body.label.value_or(current.label)},
        {"menu_announcement", body.announcement.value_or(current.announcement)},
        {"menu_timeout", body.timeout_target.value_or(current.timeout_target)},
        {"menu_invalid", body.invalid_target.value_or(current.invalid_target)},
    };
}

}  // namespace

Task<web::Response> write_new_menu(ApiBackend& backend, const web::Plugin& plugin, MenuBody body) {
    const std::string number = body.number.value_or("");

    LiveFlag live;
    const ActionArguments arguments{
        {"menu_number", number},
        {"menu_label", body.label.value_or("")},
        {"menu_announcement", body.announcement.value_or("")},
        {"menu_timeout", body.timeout_target.value_or("")},
        {"menu_invalid", body.invalid_target.value_or("")},
    };
    OrHalt<std::string> added = co_await run_api_action(backend, plugin, "menu.add", arguments, live);
    if (!added) co_return answer_halt(added.halt());
    std::string said = std::move(added).value();

    // Each later step works on the menu as the action before it left it; none undoes an earlier one.
    std::optional<Menu> menu = co_await read_menu(backend, number);
    if (!menu) co_return answer_halt({.status = 422, .sentence = said});
    OrHalt<std::string> toggled =
        co_await set_active(backend, plugin, "menu.toggle", "number", number, body.active, menu->active, live);
    if (!toggled) co_return answer_halt(joined_halt(said, toggled.halt()));
    said = join_sentences(said, toggled.value());

    menu = co_await read_menu(backend, number);
    if (!menu) co_return answer_halt({.status = 422, .sentence = said});
    OrHalt<std::pair<std::string, Menu>> keyed =
        co_await set_menu_keys(body.choices, *menu, std::move(said), backend, plugin, live);
    if (!keyed) co_return answer_halt(keyed.halt());
    const auto& [all_said, written] = keyed.value();
    co_return answer_written(201, live, all_said, to_json(written));
}

Task<web::Response> write_menu(ApiBackend& backend, const web::Plugin& plugin, std::string key, MenuBody body) {
    // The thing keeps its key: the body's number is not read.
    const std::optional<Menu> current = co_await read_menu(backend, key);
    if (!current) co_return answer_halt(not_found(kind::menu, key));

    LiveFlag live;
    std::optional<ActionArguments> update;
    if (gives_a_setting(body)) update = menu_update_arguments(key, body, *current);
    // The switch is decided on the state read before the update.
    const SwitchStep step{
        .toggle = "menu.toggle", .key_member = "number", .key = key, .wanted = body.active, .current = current->active};
    OrHalt<std::string> said = co_await update_then_switch(backend, plugin, "menu.update", update, step, live);
    if (!said) co_return answer_halt(said.halt());

    const std::optional<Menu> menu = co_await read_menu(backend, key);
    if (!menu) co_return answer_halt(not_found(kind::menu, key));
    OrHalt<std::pair<std::string, Menu>> keyed =
        co_await set_menu_keys(body.choices, *menu, std::move(said).value(), backend, plugin, live);
    if (!keyed) co_return answer_halt(keyed.halt());
    const auto& [all_said, written] = keyed.value();
    co_return answer_written(200, live, all_said, to_json(written));
}

Task<web::Response> create_menu(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<MenuBody>(std::move(state), request, write_new_menu);
}

Task<web::Response> update_menu(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_change<MenuBody>(std::move(state), request, "number", write_menu);
}

Task<web::Response> write_new_schedule(ApiBackend& backend, const web::Plugin& plugin, ScheduleBody given) {
    const std::string name = given.name.value_or("");

    const ActionArguments arguments{
        {"schedule_name", name},
        {"hours_from", given.from.value_or("")},
        {"hours_to", given.to.value_or("")},
        {"hours_days", given.days.value_or("")},
        {"closed_announcement", given.closed_announcement.value_or("")},
        {"closed_target", given.closed_target.value_or("")},
    };
    OrHalt<std::string> added = co_await answer_api_action(backend, plugin, "schedule.add", arguments);
    if (!added) co_return answer_halt(added.halt());

    const Snapshot snapshot = co_await backend.read_snapshot();
    const ScheduleRecord* schedule = find_record(snapshot.schedules, &ScheduleRecord::name, name);
    if (schedule == nullptr) co_return answer_halt({.status = 422, .sentence = added.value()});
    co_return answer_done(201, added.value(), to_json(schedule_from_record(*schedule)));
}

Task<web::Response> create_schedule(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<ScheduleBody>(std::move(state), request, write_new_schedule);
}

}  // namespace quolix::api
