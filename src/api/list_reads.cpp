#include "api/list_reads.hpp"

#include <array>

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"

namespace quolix::api {
namespace {

using WriteList = Json (*)(const Snapshot&);

struct ListRead {
    std::string_view id;
    WriteList write;
};

template <class Record, class Builder>
Json each(const std::vector<Record>& records, Builder build) {
    Json array = Json::array();
    for (const Record& record : records) array.push_back(to_json(build(record)));
    return array;
}

constexpr std::array<ListRead, 13> list_reads = {{
    {"list_extensions", [](const Snapshot& s) { return each(s.endpoints, extension_from_record); }},
    {"list_trunks", [](const Snapshot& s) { return each(s.trunks, trunk_from_record); }},
    {"list_routes", [](const Snapshot& s) { return each(s.outbound, route_from_record); }},
    {"list_numbers", [](const Snapshot& s) { return each(s.inbound, number_from_record); }},
    {"list_groups", [](const Snapshot& s) { return each(s.groups, group_from_record); }},
    {"list_queues", [](const Snapshot& s) { return each(s.queues, queue_from_record); }},
    {"list_menus", [](const Snapshot& s) { return each(s.menus, menu_from_record); }},
    {"list_schedules", [](const Snapshot& s) { return each(s.schedules, schedule_from_record); }},
    {"list_holidays", [](const Snapshot& s) { return each(s.holidays, holiday_from_record); }},
    {"list_sounds", [](const Snapshot& s) { return each(s.sound_files, sound_from_file); }},
    {"list_people", [](const Snapshot& s) { return each(s.users, person_from_record); }},
    {"list_messages", [](const Snapshot& s) { return each(s.messages, message_from_record); }},
    {"get_settings", [](const Snapshot& s) { return to_json(settings_from_snapshot(s)); }},
}};

Task<web::Response> answer_list(std::shared_ptr<AppState> state, WriteList write) {
    Json answer = write(co_await read_snapshot(*state));
    co_return answer_value(answer);
}

}  // namespace

std::optional<ApiHandler> list_read_handler(std::string_view id) {
    for (const ListRead& read : list_reads) {
        if (read.id != id) continue;
        return [write = read.write](std::shared_ptr<AppState> state, web::Request&) {
            return answer_list(std::move(state), write);
        };
    }
    return std::nullopt;
}

}  // namespace quolix::api
