#include "api/holiday_writes.hpp"

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/bodies.hpp"
#include "api/lookup.hpp"
#include "api/write_handler.hpp"

namespace quolix::api {
namespace {

// The day off with this name as the configuration holds it now, or none.
Task<std::optional<Holiday>> read_holiday(ApiBackend& backend, const std::string& name) {
    const Snapshot snapshot = co_await backend.read_snapshot();
    const HolidayRecord* holiday = find_record(snapshot.holidays, &HolidayRecord::name, name);
    if (holiday == nullptr) co_return std::nullopt;
    co_return holiday_from_record(*holiday);
}

Task<web::Response> write_new_holiday(ApiBackend& backend, const web::Plugin& plugin, const HolidayBody& given) {
    const std::string name = given.name.value_or("");

    LiveFlag live;
    // The day goes as plain decimal; whether it fits the month is the action's to judge.
    const ActionArguments arguments{
        {"holiday_name", name},
        {"holiday_day", given.day ? std::to_string(*given.day) : std::string()},
        {"holiday_month", given.month.value_or("")},
        {"holiday_announcement", given.announcement.value_or("")},
    };
    OrHalt<std::string> added = co_await run_api_action(backend, plugin, "holiday.add", arguments, live);
    if (!added) co_return answer_halt(added.halt());
    std::string said = std::move(added).value();

    std::optional<Holiday> holiday = co_await read_holiday(backend, name);
    if (!holiday) co_return answer_halt({.status = 422, .sentence = said});
    OrHalt<std::string> toggled =
        co_await set_active(backend, plugin, "holiday.toggle", "name", name, given.active, holiday->active, live);
    if (!toggled) co_return answer_halt(joined_halt(said, toggled.halt()));
    said = join_sentences(said, toggled.value());

    holiday = co_await read_holiday(backend, name);
    if (!holiday) co_return answer_halt({.status = 422, .sentence = said});
    co_return answer_written(201, live, said, to_json(*holiday));
}

Task<web::Response> write_holiday(ApiBackend& backend, const web::Plugin& plugin, const std::string& key,
                                  const HolidayBody& given) {
    const std::optional<Holiday> current = co_await read_holiday(backend, key);
    if (!current) co_return answer_halt(not_found(kind::holiday, key));

    LiveFlag live;
    std::optional<ActionArguments> update;
    if (given.day || given.month || given.announcement) {
        // The date and the announcement always go together: what the body leaves out as stored.
        update = ActionArguments{
            {"key", key},
            {"holiday_day", given.day ? std::to_string(*given.day) : std::to_string(current->day)},
            {"holiday_month", given.month.value_or(current->month)},
            {"holiday_announcement", given.announcement.value_or(current->announcement)},
        };
    }
    // holiday.update leaves the switch alone, so the state read before it still holds.
    const SwitchStep step{.toggle = "holiday.toggle",
                          .key_member = "name",
                          .key = key,
                          .wanted = given.active,
                          .current = current->active};
    OrHalt<std::string> said = co_await update_then_switch(backend, plugin, "holiday.update", update, step, live);
    if (!said) co_return answer_halt(said.halt());

    const std::optional<Holiday> holiday = co_await read_holiday(backend, key);
    if (!holiday) co_return answer_halt(not_found(kind::holiday, key));
    co_return answer_written(200, live, said.value(), to_json(*holiday));
}

}  // namespace

Task<web::Response> create_holiday(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<HolidayBody>(std::move(state), request, write_new_holiday);
}

Task<web::Response> update_holiday(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_change<HolidayBody>(std::move(state), request, "name", write_holiday);
}

}  // namespace quolix::api
