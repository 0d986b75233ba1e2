#pragma once
// The ring group actions: a number that rings all its member extensions at once for a number of
// seconds. group.remove is one of the confirmed removals.

#include "actions/decide.hpp"

namespace quolix {

// Adds group.add, group.update, group.toggle and group.member.
void add_ring_group_actions(ActionTable& table);

}  // namespace quolix
