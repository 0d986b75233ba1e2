#pragma once
// The member list of a ring group or a queue as a body gives it, made into the one argument of
// the action that replaces the whole list in one transaction (group.members, queue.agents) or
// stores it with a new group or queue.

#include <string>
#include <vector>

#include "api/action_bridge.hpp"

namespace quolix::api {

// The wanted list as the one argument of an action that stores a whole list (extensions joined by
// ","), or a Halt 422 after `said` for an entry that cannot be an extension: an entry holding a
// comma or nothing would be read as other entries.
OrHalt<std::string> member_list_argument(const std::vector<std::string>& wanted, const std::string& said);

}  // namespace quolix::api
