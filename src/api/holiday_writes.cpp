#include "api/holiday_writes.hpp"

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/bodies.hpp"
#include "api/lookup.hpp"
#include "api/write_handler.hpp"
#include "api/write_keys.hpp"

namespace quolix::api {
namespace {

// The day off with this name as the configuration holds it now; else `missing`, or the 503 of days
// off that could not be read after what was said so far.
Task<OrHalt<Holiday>> read_holiday(ApiBackend& backend, const std::string& name, const Halt& missing,
                                   std::string_view said = {}) {
    const Snapshot snapshot = co_await backend.read_snapshot(reach_of<HolidayRecord>());
    co_return look_up_thing(snapshot, snapshot.holidays, &HolidayRecord::name, name, holiday_from_record, missing,
                            said);
}

Task<web::Response> write_new_holiday(ApiBackend& backend, const web::Plugin& plugin, const HolidayBody& given) {
    LiveFlag live;
    // The day goes as plain decimal; whether it fits the month is the action's to judge.
    ActionArguments arguments{
        {"holiday_name", given.name.value_or("")},
        {"holiday_day", given.day ? std::to_string(*given.day) : std::string()},
        {"holiday_month", given.month.value_or("")},
        {"holiday_announcement", given.announcement.value_or("")},
    };
    // The switch goes in with the day off.
    name_given(arguments, "holiday_active", given.active);
    // Held against its removal until it is read back and answered.
    const KeyedHolds::Hold hold = co_await hold_while_made("holiday.add", arguments.at("holiday_name"));
    OrHalt<Created> added = co_await run_api_create(backend, plugin, "holiday.add", arguments, "holiday_name", live);
    if (!added) co_return answer_halt(added.halt());
    const auto& [said, name] = added.value();

    const OrHalt<Holiday> holiday = co_await read_holiday(backend, name, {.status = 422, .sentence = said}, said);
    if (!holiday) co_return answer_created_halt(holiday.halt());
    co_return answer_written(201, live, said, to_json(holiday.value()));
}

Task<web::Response> write_holiday(ApiBackend& backend, const web::Plugin& plugin, const std::string& key,
                                  const HolidayBody& given) {
    const OrHalt<Holiday> read = co_await read_holiday(backend, key, not_found(kind::holiday, key));
    if (!read) co_return answer_halt(read.halt());

    LiveFlag live;
    // What the body leaves out the action keeps as stored; the switch goes with the rest.
    ActionArguments arguments{{"key", key}};
    name_given(arguments, "holiday_day", given.day);
    name_given(arguments, "holiday_month", given.month);
    name_given(arguments, "holiday_announcement", given.announcement);
    name_given(arguments, "holiday_active", given.active);
    OrHalt<std::string> said = co_await run_api_change(backend, plugin, "holiday.update", std::move(arguments), live);
    if (!said) co_return answer_halt(said.halt());

    const OrHalt<Holiday> holiday = co_await read_holiday(backend, key, not_found(kind::holiday, key), said.value());
    if (!holiday) co_return answer_halt(holiday.halt());
    co_return answer_written(200, live, said.value(), to_json(holiday.value()));
}

}  // namespace

Task<web::Response> create_holiday(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<HolidayBody>(std::move(state), request, write_new_holiday);
}

Task<web::Response> update_holiday(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_change<HolidayBody>(std::move(state), request, "name", &HolidayBody::name, write_holiday);
}

}  // namespace quolix::api
