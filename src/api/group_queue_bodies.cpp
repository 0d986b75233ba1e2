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

// A follow-up's Halt in the middle of a body: its sentence after what the earlier actions said.
Halt after(const std::string& said, const Halt& halt) { return joined_halt(said, halt); }

// group.update gets the fields the body gives; the action keeps the others as stored.
ActionArguments group_update_arguments(const std::string& key, const GroupBody& body) {
    ActionArguments arguments{{"key", key}};
    name_given(arguments, "group_label", body.label);
    name_given(arguments, "group_seconds", body.seconds);
    name_given(arguments, "recording", body.recording);
    name_given(arguments, "group_unanswered", body.unanswered);
    return arguments;
}

// queue.update the same.
ActionArguments queue_update_arguments(const std::string& key, const QueueBody& body) {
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
    return arguments;
}

}  // namespace

Task<OrHalt<Applied<Group>>> apply_group_body(ApiBackend& backend, const web::Plugin& plugin, std::string key,
                                              LiveFlag& live, std::string said, GroupBody body) {
    OrHalt<Group> read = co_await read_group(backend, said, key);
    if (!read) co_return read.halt();
    const Group& current = read.value();

    if (std::optional<ActionArguments> update = naming_a_field(group_update_arguments(key, body))) {
        OrHalt<std::string> updated = co_await run_api_action(backend, plugin, "group.update", *update, live);
        if (!updated) co_return after(said, updated.halt());
        said = join_sentences(said, updated.value());
    }
    OrHalt<std::string> toggled =
        co_await set_active(backend, plugin, "group.toggle", "number", key, body.active, current.active, live);
    if (!toggled) co_return after(said, toggled.halt());
    said = join_sentences(said, toggled.value());

    OrHalt<Group> group = co_await read_group(backend, said, key);
    if (!group) co_return group.halt();
    if (!body.members) co_return Applied<Group>{.said = std::move(said), .thing = std::move(group).value()};

    // The whole list is replaced in one transaction, or nothing of it changes.
    OrHalt<std::string> members = member_list_argument(*body.members, said);
    if (!members) co_return members.halt();
    const ActionArguments arguments{{"member_group", group.value().number}, {"members", std::move(members).value()}};
    OrHalt<std::string> synced = co_await run_api_action(backend, plugin, "group.members", arguments, live);
    if (!synced) co_return after(said, synced.halt());
    synced = join_sentences(said, synced.value());

    group = co_await read_group(backend, std::string(), key);
    if (!group) co_return group.halt();
    co_return Applied<Group>{.said = std::move(synced).value(), .thing = std::move(group).value()};
}

Task<OrHalt<Applied<Queue>>> apply_queue_body(ApiBackend& backend, const web::Plugin& plugin, std::string key,
                                              LiveFlag& live, std::string said, QueueBody body) {
    // A create comes here with the sentence of its add: the settings that follow are part of
    // making the queue, not a change of it.
    const bool creating = !said.empty();
    OrHalt<Queue> read = co_await read_queue(backend, said, key);
    if (!read) co_return read.halt();
    const Queue& current = read.value();

    if (std::optional<ActionArguments> update = naming_a_field(queue_update_arguments(key, body))) {
        const bool live_before = live.live;
        OrHalt<std::string> updated = co_await run_api_action(backend, plugin, "queue.update", *update, live);
        if (!updated) co_return after(said, updated.halt());
        // "Queue 81 is changed." would answer a create as a change; its sentence is kept where it
        // says that the change did not reach the phones.
        if (!creating || live.live != live_before) said = join_sentences(said, updated.value());
    }
    OrHalt<std::string> toggled =
        co_await set_active(backend, plugin, "queue.toggle", "number", key, body.active, current.active, live);
    if (!toggled) co_return after(said, toggled.halt());
    said = join_sentences(said, toggled.value());

    if (body.agents) {
        // The whole list is replaced in one transaction, or nothing of it changes.
        OrHalt<std::string> agents = member_list_argument(*body.agents, said);
        if (!agents) co_return agents.halt();
        const ActionArguments arguments{{"agent_queue", key}, {"agents", std::move(agents).value()}};
        OrHalt<std::string> synced = co_await run_api_action(backend, plugin, "queue.agents", arguments, live);
        if (!synced) co_return after(said, synced.halt());
        said = join_sentences(said, synced.value());
    }

    OrHalt<Queue> queue = co_await read_queue(backend, std::string(), key);
    if (!queue) co_return queue.halt();
    co_return Applied<Queue>{.said = std::move(said), .thing = std::move(queue).value()};
}

}  // namespace quolix::api
