#include "api/ring_group_writes.hpp"

#include "api/api_builders.hpp"
#include "api/api_json.hpp"
#include "api/group_queue_bodies.hpp"
#include "api/lookup.hpp"
#include "api/member_lists.hpp"
#include "api/write_handler.hpp"
#include "api/write_keys.hpp"

namespace quolix::api {

Task<web::Response> write_new_group(ApiBackend& backend, const web::Plugin& plugin, GroupBody body) {
    LiveFlag live;
    ActionArguments arguments{
        {"group_number", body.number.value_or("")},
        {"group_label", body.label.value_or("")},
        {"group_seconds", body.seconds ? std::to_string(*body.seconds) : ""},
    };
    // Every setting goes in with the group, in its transaction, its switch too: a group is never
    // stored without the members and the way its create named, and a refused one stores nothing.
    name_given(arguments, "group_unanswered", body.unanswered);
    name_given(arguments, "recording", body.recording);
    name_given(arguments, "group_active", body.active);
    if (body.members) {
        OrHalt<std::string> members = member_list_argument(*body.members, std::string());
        if (!members) co_return answer_halt(members.halt());
        arguments["group_members"] = std::move(members).value();
    }
    // Held against its removal until it is read back and answered.
    const KeyedHolds::Hold hold = co_await hold_while_made("group.add", arguments.at("group_number"));
    OrHalt<Created> added = co_await run_api_create(backend, plugin, "group.add", arguments, "group_number", live);
    if (!added) co_return answer_halt(added.halt());
    const auto& [said, number] = added.value();

    const Snapshot snapshot = co_await backend.read_snapshot(reach_of<GroupRecord>());
    OrHalt<Group> group = look_up_thing(snapshot, snapshot.groups, &GroupRecord::number, number, group_from_record,
                                        {.status = 422, .sentence = said}, said);
    if (!group) co_return answer_created_halt(group.halt());
    co_return answer_written(201, live, said, to_json(group.value()));
}

Task<web::Response> write_group(ApiBackend& backend, const web::Plugin& plugin, std::string key, GroupBody body) {
    LiveFlag live;
    OrHalt<Applied<Group>> applied = co_await apply_group_body(backend, plugin, std::move(key), live, std::move(body));
    if (!applied) co_return answer_halt(applied.halt());
    co_return answer_written(200, live, applied.value().said, to_json(applied.value().thing));
}

Task<web::Response> create_group(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_create<GroupBody>(std::move(state), request, write_new_group);
}

Task<web::Response> update_group(std::shared_ptr<AppState> state, web::Request& request) {
    co_return co_await serve_change<GroupBody>(std::move(state), request, "number", &GroupBody::number, write_group);
}

}  // namespace quolix::api
