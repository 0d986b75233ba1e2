#include "api/list_reads.hpp"

#include <array>
#include <string>
#include <vector>

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/lookup.hpp"
#include "core/json_text.hpp"
#include "snapshot/load_parts.hpp"
#include "web/guards.hpp"

namespace quolix::api {
namespace {

// The answer's JSON text.
using WriteList = std::string (*)(const Snapshot&);

struct ListRead {
    std::string_view id;
    WriteList write;
    // What the answer is made of, and all that is read for it: a part that could not be read
    // answers 503.
    SnapshotReach reach;
};

// The array written one record at a time, so that no tree of the whole list is ever built; a
// record with a writer of its own builds no tree at all.
template <class Record, class Builder>
std::string each(const std::vector<Record>& records, Builder build) {
    std::string text = "[";
    text.reserve(128 * records.size() + 2);
    for (const Record& record : records) {
        if (text.size() > 1) text += ',';
        if constexpr (requires { write_json(text, build(record)); }) {
            write_json(text, build(record));
        } else {
            append_json(text, to_json(build(record)));
        }
    }
    text += ']';
    return text;
}

// The sounds and the messages are files, not rows: a folder that cannot be read is an empty list.
const std::array<ListRead, 13> list_reads = {{
    {"list_extensions",
     [](const Snapshot& s) { return each(s.endpoints, extension_from_record); },
     {.parts = {SnapshotPart::extensions}}},
    {"list_trunks",
     [](const Snapshot& s) { return each(s.trunks, trunk_from_record); },
     {.parts = {SnapshotPart::trunks}}},
    {"list_routes",
     [](const Snapshot& s) { return each(s.outbound, route_from_record); },
     {.parts = {SnapshotPart::outbound_routes}}},
    {"list_numbers",
     [](const Snapshot& s) { return each(s.inbound, number_from_record); },
     {.parts = {SnapshotPart::inbound_numbers}}},
    {"list_groups",
     [](const Snapshot& s) { return each(s.groups, group_from_record); },
     {.parts = {SnapshotPart::ring_groups}}},
    {"list_queues",
     [](const Snapshot& s) { return each(s.queues, queue_from_record); },
     {.parts = {SnapshotPart::queues}}},
    {"list_menus", [](const Snapshot& s) { return each(s.menus, menu_from_record); }, {.parts = {SnapshotPart::menus}}},
    {"list_schedules",
     [](const Snapshot& s) { return each(s.schedules, schedule_from_record); },
     {.parts = {SnapshotPart::schedules}}},
    {"list_holidays",
     [](const Snapshot& s) { return each(s.holidays, holiday_from_record); },
     {.parts = {SnapshotPart::days_off}}},
    {"list_sounds",
     [](const Snapshot& s) { return each(s.sound_files, sound_from_file); },
     {.folders = {.sounds = true}}},
    {"list_people",
     [](const Snapshot& s) { return each(s.users, person_from_record); },
     {.parts = {SnapshotPart::people}}},
    {"list_messages",
     [](const Snapshot& s) { return each(s.messages, message_from_record); },
     {.folders = {.spool = true}}},
    {"get_settings",
     [](const Snapshot& s) { return json_text(to_json(settings_from_snapshot(s))); },
     {.parts = {SnapshotPart::settings, SnapshotPart::schedules}}},
}};

// The plugin's token is looked up in the list's own database job, before its statements: the
// request hands over to the blocking pool once, not once for the token and again for the list.
Task<web::Response> answer_list(std::shared_ptr<AppState> state, const ListRead* read, web::Request& request) {
    auto loaded = co_await load_for_plugin(*state, request, read->reach);
    if (auto* refused = std::get_if<web::Response>(&loaded)) co_return std::move(*refused);
    const Snapshot& snapshot = std::get<Snapshot>(loaded);
    for (SnapshotPart part : read->reach.parts) {
        if (std::optional<Halt> unread = unread_halt(snapshot, part)) co_return answer_halt(*unread);
    }
    co_return web::Response::bytes(200, "application/json", read->write(snapshot));
}

}  // namespace

Task<std::variant<Snapshot, web::Response>> load_for_plugin(AppState& state, web::Request& request,
                                                            SnapshotReach reach) {
    web::PluginScopeCheck check(request);
    if (auto refused = check.without_token()) co_return std::move(*refused);
    reach.first = [&check](pqxx::connection& connection) { return check.run(connection); };
    Snapshot snapshot = co_await load_snapshot_parts(state, std::move(reach));
    if (auto refused = check.admit(request)) co_return std::move(*refused);
    co_return snapshot;
}

std::optional<ApiHandler> list_read_handler(std::string_view id) {
    for (const ListRead& read : list_reads) {
        if (read.id != id) continue;
        return [read = &read](std::shared_ptr<AppState> state, web::Request& request) {
            return answer_list(std::move(state), read, request);
        };
    }
    return std::nullopt;
}

}  // namespace quolix::api
