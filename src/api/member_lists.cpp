#include "api/member_lists.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "actions/press.hpp"
#include "api/api_builders.hpp"
#include "api/lookup.hpp"

namespace quolix::api {
namespace {

constexpr std::string_view put_in = "yes";
constexpr std::string_view taken_out = "no";

// A list as a set: a body may repeat an entry many times, and a lookup per entry stays cheap.
using Entries = std::unordered_set<std::string_view>;

Entries entries_of(const std::vector<std::string>& list) { return Entries(list.begin(), list.end()); }

Entries extensions_of(const Snapshot& snapshot) {
    Entries extensions;
    for (const EndpointRecord& endpoint : snapshot.endpoints) extensions.insert(endpoint.extension);
    return extensions;
}

// The sorted list without repeats, as the stored list it is compared with holds each member once.
std::vector<std::string> sorted_once(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// Runs the membership action for one extension through apply_api_action itself: a refusal does
// not end the procedure, its sentence joins the others and the last look judges.
Task<> change_member(ApiBackend& backend, const web::Plugin& plugin, LiveFlag& live, const MemberVocabulary& vocabulary,
                     std::string_view number, const std::string& extension, std::string_view wanted_state,
                     std::string& said) {
    const ActionArguments arguments{
        {std::string(vocabulary.group_argument), std::string(number)},
        {std::string(vocabulary.extension_argument), extension},
        {std::string(vocabulary.switch_argument), std::string(wanted_state)},
    };
    PressResult outcome = co_await backend.apply_action(plugin.name, vocabulary.action, arguments);
    live.live = live.live && outcome.live;
    said = join_sentences(said, outcome.sentence);
}

// The 503 after what was said when the extensions or the lists could not be read: an empty list
// read then would put members in or take them out for nothing.
std::optional<Halt> unread_members(const Snapshot& snapshot, const MemberVocabulary& vocabulary,
                                   const std::string& said) {
    for (SnapshotPart part : {SnapshotPart::extensions, vocabulary.part}) {
        if (std::optional<Halt> unread = unread_halt(snapshot, part)) return joined_halt(said, *unread);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> current_group_members(std::string_view number, const Snapshot& snapshot) {
    const GroupRecord* group = find_record(snapshot.groups, &GroupRecord::number, number);
    if (group == nullptr) return {};
    return group_from_record(*group).members;
}

std::vector<std::string> current_queue_agents(std::string_view number, const Snapshot& snapshot) {
    const QueueRecord* queue = find_record(snapshot.queues, &QueueRecord::number, number);
    if (queue == nullptr) return {};
    std::vector<std::string> agents;
    for (const Agent& agent : queue_from_record(*queue).agents) agents.push_back(agent.extension);
    return agents;
}

const MemberVocabulary group_members{
    .action = "group.member",
    .group_argument = "member_group",
    .extension_argument = "member_extension",
    .switch_argument = "member_on",
    .current = current_group_members,
    .part = SnapshotPart::ring_groups,
};

const MemberVocabulary queue_agents{
    .action = "queue.member",
    .group_argument = "agent_queue",
    .extension_argument = "agent_extension",
    .switch_argument = "agent_on",
    .current = current_queue_agents,
    .part = SnapshotPart::queues,
};

OrHalt<std::string> member_list_argument(const std::vector<std::string>& wanted, const std::string& said) {
    std::string joined;
    for (const std::string& entry : wanted) {
        const std::string extension = argument_text(entry);
        if (extension.empty() || extension != entry || extension.find(',') != std::string::npos) {
            const std::string why = fmt::format("There is no extension {}, so it cannot be put in this list.", entry);
            return Halt{.status = 422, .sentence = join_sentences(said, why)};
        }
        if (!joined.empty()) joined += ',';
        joined += extension;
    }
    return joined;
}

Task<OrHalt<std::string>> sync_members(ApiBackend& backend, const web::Plugin& plugin, LiveFlag& live,
                                       const MemberVocabulary& vocabulary, std::string_view number,
                                       const std::vector<std::string>& wanted, std::string said) {
    const Entries wanted_entries = entries_of(wanted);
    std::vector<std::string> current;
    {
        const Snapshot snapshot = co_await backend.read_snapshot();
        if (std::optional<Halt> unread = unread_members(snapshot, vocabulary, said)) co_return std::move(*unread);
        const Entries extensions = extensions_of(snapshot);
        for (const std::string& entry : wanted) {
            if (extensions.contains(entry)) continue;
            const std::string why = fmt::format("There is no extension {}, so it cannot be put in this list.", entry);
            co_return Halt{.status = 422, .sentence = join_sentences(said, why)};
        }
        current = vocabulary.current(number, snapshot);
    }

    Entries handled = entries_of(current);
    for (const std::string& entry : wanted) {
        if (!handled.insert(entry).second) continue;
        co_await change_member(backend, plugin, live, vocabulary, number, entry, put_in, said);
    }

    {
        const Snapshot snapshot = co_await backend.read_snapshot();
        if (std::optional<Halt> unread = unread_members(snapshot, vocabulary, said)) co_return std::move(*unread);
        current = vocabulary.current(number, snapshot);
    }
    {
        const Entries in_now = entries_of(current);
        for (std::string_view entry : wanted_entries) {
            // An addition that did not go through: taking members out now would leave the list
            // further from what was asked, so nothing is taken out.
            if (!in_now.contains(entry)) co_return Halt{.status = 422, .sentence = std::move(said)};
        }
    }
    for (const std::string& entry : current) {
        if (wanted_entries.contains(entry)) continue;
        co_await change_member(backend, plugin, live, vocabulary, number, entry, taken_out, said);
    }

    {
        const Snapshot snapshot = co_await backend.read_snapshot();
        if (std::optional<Halt> unread = unread_members(snapshot, vocabulary, said)) co_return std::move(*unread);
        current = vocabulary.current(number, snapshot);
    }
    std::sort(current.begin(), current.end());
    if (current != sorted_once(wanted)) co_return Halt{.status = 422, .sentence = std::move(said)};
    co_return said;
}

}  // namespace quolix::api
