#include "api/removes.hpp"

#include <array>
#include <variant>

#include "api/action_bridge.hpp"
#include "api/lookup.hpp"
#include "api/query_records.hpp"

namespace quolix::api {
namespace {

template <class Record>
OrHalt<bool> holds(const Snapshot& snapshot, const std::vector<Record>& records, std::string Record::*field,
                   const std::string& key) {
    OrHalt<const Record*> found = find_in(snapshot, records, field, key);
    if (!found) return found.halt();
    return found.value() != nullptr;
}

constexpr std::array<RemoveMember, 10> remove_members = {{
    {"delete_extension", "extension", kind::extension, "endpoint.remove",
     [](const Snapshot& s, const std::string& key) { return holds(s, s.endpoints, &EndpointRecord::extension, key); }},
    {"delete_trunk", "name", kind::trunk, "trunk.remove",
     [](const Snapshot& s, const std::string& key) { return holds(s, s.trunks, &TrunkRecord::name, key); }},
    {"delete_route", "pattern", kind::route, "outbound.remove",
     [](const Snapshot& s, const std::string& key) { return holds(s, s.outbound, &OutboundRecord::pattern, key); }},
    {"delete_menu", "number", kind::menu, "menu.remove",
     [](const Snapshot& s, const std::string& key) { return holds(s, s.menus, &MenuRecord::number, key); }},
    {"delete_schedule", "name", kind::schedule, "schedule.remove",
     [](const Snapshot& s, const std::string& key) { return holds(s, s.schedules, &ScheduleRecord::name, key); }},
    {"delete_group", "number", kind::group, "group.remove",
     [](const Snapshot& s, const std::string& key) { return holds(s, s.groups, &GroupRecord::number, key); }},
    {"delete_queue", "number", kind::queue, "queue.remove",
     [](const Snapshot& s, const std::string& key) { return holds(s, s.queues, &QueueRecord::number, key); }},
    {"delete_holiday", "name", kind::holiday, "holiday.remove",
     [](const Snapshot& s, const std::string& key) { return holds(s, s.holidays, &HolidayRecord::name, key); }},
    {"delete_number", "did", kind::number, "inbound.remove",
     [](const Snapshot& s, const std::string& did) { return holds(s, s.inbound, &InboundRecord::did, did); },
     [](const std::string& path_did) { return did_from_path(path_did); }},
    {"delete_person", "username", kind::person, "user.remove",
     [](const Snapshot& s, const std::string& key) { return holds(s, s.users, &UserRecord::username, key); }},
}};

// The remove of a served request, in the name of the plugin the guard attached.
Task<web::Response> served_remove(const RemoveMember& member, std::shared_ptr<AppState> state, web::Request& request) {
    StateBackend backend(*state);
    co_return co_await run_remove(member, request, backend);
}

}  // namespace

const RemoveMember* remove_member(std::string_view id) {
    for (const RemoveMember& member : remove_members) {
        if (member.id == id) return &member;
    }
    return nullptr;
}

Task<web::Response> run_remove(const RemoveMember& member, const web::Request& request, ApiBackend& backend) {
    const std::string path_key = request.param(member.parameter);
    const std::string key = member.key_from_path ? member.key_from_path(path_key) : path_key;
    std::variant<ConfirmQuery, std::string> query = read_confirm_query(raw_query(request));
    if (const std::string* complaint = std::get_if<std::string>(&query)) co_return query_refusal(*complaint);

    // The snapshot is let go of before the action runs; decide answers for itself when the thing
    // went in between.
    OrHalt<bool> held = member.holds(co_await backend.read_snapshot(), key);
    if (!held) co_return answer_halt(held.halt());
    if (!held.value()) co_return answer_halt(not_found(member.kind, path_key));

    const std::optional<std::string> confirm = std::get<ConfirmQuery>(std::move(query)).confirm;
    if (auto asked = ask_to_confirm(confirm, removal_question, key)) co_return answer_halt(*asked);
    const ActionArguments arguments = remove_arguments(key, confirm);
    OrHalt<std::string> said = co_await answer_api_action(backend, request_plugin(request), member.action, arguments);
    if (!said) co_return answer_halt(said.halt());
    co_return answer_said(said.value());
}

std::optional<ApiHandler> remove_handler(std::string_view id) {
    const RemoveMember* member = remove_member(id);
    if (member == nullptr) return std::nullopt;
    return [member](std::shared_ptr<AppState> state, web::Request& request) {
        return served_remove(*member, std::move(state), request);
    };
}

}  // namespace quolix::api
