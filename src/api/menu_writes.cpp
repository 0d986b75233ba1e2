#include "api/menu_writes.hpp"

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/bodies.hpp"
#include "api/json_body.hpp"
#include "api/lookup.hpp"
#include "api/menu_keys.hpp"

namespace quolix::api {
namespace {

// The menu with this number as the configuration holds it now, or none.
Task<std::optional<Menu>> read_menu(AppState& state, const std::string& number) {
    const Snapshot snapshot = co_await read_snapshot(state);
    const MenuRecord* menu = find_record(snapshot.menus, &MenuRecord::number, number);
    if (menu == nullptr) co_return std::nullopt;
    co_return menu_from_record(*menu);
}

}  // namespace

Task<web::Response> create_menu(std::shared_ptr<AppState> state, web::Request& request) {
    const web::Plugin& plugin = request_plugin(request);
    OrHalt<MenuBody> body = read_json_body<MenuBody>(request);
    if (!body) co_return answer_halt(body.halt());
    const MenuBody& given = body.value();
    const std::string number = given.number.value_or("");

    LiveFlag live;
    const ActionArguments arguments{
        {"menu_number", number},
        {"menu_label", given.label.value_or("")},
        {"menu_announcement", given.announcement.value_or("")},
        {"menu_timeout", given.timeout_target.value_or("")},
        {"menu_invalid", given.invalid_target.value_or("")},
    };
    OrHalt<std::string> added = co_await run_api_action(*state, plugin, "menu.add", arguments, live);
    if (!added) co_return answer_halt(added.halt());
    std::string said = std::move(added).value();

    // Each later step works on the menu as the action before it left it; none undoes an earlier one.
    std::optional<Menu> menu = co_await read_menu(*state, number);
    if (!menu) co_return answer_halt({.status = 422, .sentence = said});
    OrHalt<std::string> toggled =
        co_await set_active(*state, plugin, "menu.toggle", "number", number, given.active, menu->active, live);
    if (!toggled) co_return answer_halt(joined_halt(said, toggled.halt()));
    said = join_sentences(said, toggled.value());

    menu = co_await read_menu(*state, number);
    if (!menu) co_return answer_halt({.status = 422, .sentence = said});
    OrHalt<std::pair<std::string, Menu>> keyed =
        co_await set_menu_keys(given.choices, *menu, std::move(said), *state, plugin, live);
    if (!keyed) co_return answer_halt(keyed.halt());

    auto& [all_said, written] = keyed.value();
    if (!live.live) co_return answer_halt({.status = 202, .sentence = all_said});
    co_return answer_done(201, all_said, to_json(written));
}

Task<web::Response> create_schedule(std::shared_ptr<AppState> state, web::Request& request) {
    const web::Plugin& plugin = request_plugin(request);
    OrHalt<ScheduleBody> body = read_json_body<ScheduleBody>(request);
    if (!body) co_return answer_halt(body.halt());
    const ScheduleBody& given = body.value();
    const std::string name = given.name.value_or("");

    const ActionArguments arguments{
        {"schedule_name", name},
        {"hours_from", given.from.value_or("")},
        {"hours_to", given.to.value_or("")},
        {"hours_days", given.days.value_or("")},
        {"closed_announcement", given.closed_announcement.value_or("")},
        {"closed_target", given.closed_target.value_or("")},
    };
    OrHalt<std::string> added = co_await answer_api_action(*state, plugin, "schedule.add", arguments);
    if (!added) co_return answer_halt(added.halt());

    const Snapshot snapshot = co_await read_snapshot(*state);
    const ScheduleRecord* schedule = find_record(snapshot.schedules, &ScheduleRecord::name, name);
    if (schedule == nullptr) co_return answer_halt({.status = 422, .sentence = added.value()});
    co_return answer_done(201, added.value(), to_json(schedule_from_record(*schedule)));
}

}  // namespace quolix::api
