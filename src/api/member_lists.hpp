#pragma once
// Bringing the member list of a ring group or a queue to the list a body asks for: one membership
// action per extension that must go in, a fresh look, then one per extension that must go out, and
// a last look that judges whether the list came out as asked.

#include <string>
#include <string_view>
#include <vector>

#include "api/action_bridge.hpp"

namespace quolix::api {

// The members of one ring group or queue as the snapshot lists them; empty when there is none.
using CurrentMembers = std::vector<std::string> (*)(std::string_view number, const Snapshot& snapshot);

// What differs between ring groups and queues: the membership action, its argument names, and the
// reader of the current list.
struct MemberVocabulary {
    std::string_view action;
    std::string_view group_argument;
    std::string_view extension_argument;
    // The wanted state the action takes ("yes" in, "no" out). Sending it keeps two requests that
    // move the same extension at once from turning each other's change back.
    std::string_view switch_argument;
    CurrentMembers current;
    // The part of the snapshot the lists are read from.
    SnapshotPart part;
};

// The members of ring group `number`, in the order the group lists them.
std::vector<std::string> current_group_members(std::string_view number, const Snapshot& snapshot);
// The extensions of the agents of queue `number`, in the order the queue lists them.
std::vector<std::string> current_queue_agents(std::string_view number, const Snapshot& snapshot);

extern const MemberVocabulary group_members;
extern const MemberVocabulary queue_agents;

// The wanted list as the one argument of an action that stores a whole list (extensions joined by
// ","), or a Halt 422 after `said` for an entry that cannot be an extension: an entry holding a
// comma or nothing would be read as other entries.
OrHalt<std::string> member_list_argument(const std::vector<std::string>& wanted, const std::string& said);

// Makes the stored list of `number` equal to `wanted` (repeats count once). Every action's
// sentence is joined onto `said`, a refused one too. Gives the joined sentence, or a Halt 422: a
// wanted entry that is no extension (before any action), an addition that did not go through
// (before anything is taken out), or a list that did not come out as asked.
Task<OrHalt<std::string>> sync_members(ApiBackend& backend, const web::Plugin& plugin, LiveFlag& live,
                                       const MemberVocabulary& vocabulary, std::string_view number,
                                       const std::vector<std::string>& wanted, std::string said);

}  // namespace quolix::api
