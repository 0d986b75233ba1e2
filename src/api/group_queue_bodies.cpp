#include "api/group_queue_bodies.hpp"

#include "api/api_builders.hpp"
#include "api/api_json.hpp"
#include "api/lookup.hpp"
#include "api/member_lists.hpp"

namespace quolix::api {
namespace {

// The ring group as a fresh snapshot shows it, or the 404 (or 503) after what was said so far.
Task<OrHalt<Group>> read_group(ApiBackend& backend, const std::string& said, std::string number) {
    const Snapshot snapshot = co_await backend.read_snapshot(reach_of<GroupRecord>());
    OrHalt<const GroupRecord*> group = find_in(snapshot, snapshot.groups, &GroupRecord::number, number);
    if (!group) co_return joined_halt(said, group.halt());
    if (group.value() == nullptr) co_return joined_halt(said, not_found(kind::group, number));
    co_return group_from_record(*group.value());
}

// The queue as a fresh snapshot shows it, or the 404 (or 503) after what was said so far.
Task<OrHalt<Queue>> read_queue(ApiBackend& backend, const std::string& said, std::string number) {
    const Snapshot snapshot = co_await backend.read_snapshot(reach_of<QueueRecord>());
    OrHalt<const QueueRecord*> queue = find_in(snapshot, snapshot.queues, &QueueRecord::number, number);
    if (!queue) co_return joined_halt(said, queue.halt());
    if (queue.value() == nullptr) co_return joined_halt(said, not_found(kind::queue, number));
    co_return queue_from_record(*queue.value());
}

// group.update gets the fields the body gives; the action keeps the others as stored.
OrHalt<ActionArguments> group_update_arguments(const std::string& key, const GroupBody& body) {
    ActionArguments arguments{{"key", key}};
    name_given(arguments, "group_label", body.label);
    name_given(arguments, "group_seconds", body.seconds);
    name_given(arguments, "recording", body.recording);
    name_given(arguments, "group_unanswered", body.unanswered);
    name_given(arguments, "group_active", body.active);
    if (body.members) {
        OrHalt<std::string> members = member_list_argument(*body.members, std::string());
        if (!members) return members.halt();
        arguments["group_members"] = std::move(members).value();
    }
    return arguments;
}

// queue.update the same.
OrHalt<ActionArguments> queue_update_arguments(const std::string& key, const QueueBody& body) {
    ActionArguments arguments{{"key", key}};
    name_given(arguments, "queue_label", body.label);
    name_given(arguments, "queue_strategy", body.strategy);
    name_given(arguments, "queue_wait", body.max_wait);
    name_given(arguments, "recording", body.recording);
    name_given(arguments, "queue_announce", body.announce);
    name_given(arguments, "queue_every", body.announce_every);
    name_given(arguments, "queue_callback", body.offer_callback);
    name_given(arguments, "queue_service", body.service_seconds);
    name_given(arguments, "queue_unanswered", body.unanswered);
    name_given(arguments, "queue_active", body.active);
    if (body.agents) {
        OrHalt<std::string> agents = member_list_argument(*body.agents, std::string());
        if (!agents) return agents.halt();
        arguments["queue_agents"] = std::move(agents).value();
    }
    return arguments;
}

}  // namespace

Task<OrHalt<Applied<Group>>> apply_group_body(ApiBackend& backend, const web::Plugin& plugin, std::string key,
                                              LiveFlag& live, GroupBody body) {
    OrHalt<Group> read = co_await read_group(backend, std::string(), key);
    if (!read) co_return read.halt();
    OrHalt<ActionArguments> arguments = group_update_arguments(key, body);
    if (!arguments) co_return arguments.halt();

    OrHalt<std::string> said = co_await run_api_change(backend, plugin, "group.update", std::move(arguments).value(), live);
    if (!said) co_return said.halt();
    OrHalt<Group> group = co_await read_group(backend, said.value(), key);
    if (!group) co_return group.halt();
    co_return Applied<Group>{.said = std::move(said).value(), .thing = std::move(group).value()};
}

Task<OrHalt<Applied<Queue>>> apply_queue_body(ApiBackend& backend, const web::Plugin& plugin, std::string key,
                                              LiveFlag& live, QueueBody body) {
    OrHalt<Queue> read = co_await read_queue(backend, std::string(), key);
    if (!read) co_return read.halt();
    OrHalt<ActionArguments> arguments = queue_update_arguments(key, body);
    if (!arguments) co_return arguments.halt();

    OrHalt<std::string> said = co_await run_api_change(backend, plugin, "queue.update", std::move(arguments).value(), live);
    if (!said) co_return said.halt();
    OrHalt<Queue> queue = co_await read_queue(backend, std::string(), key);
    if (!queue) co_return queue.halt();
    co_return Applied<Queue>{.said = std::move(said).value(), .thing = std::move(queue).value()};
}

}  // namespace quolix::api
