#pragma once
// The outbound route actions: which dialled numbers leave the building, over which trunk and
// its fallbacks, and how the number is changed on the way. outbound.remove is a confirmed
// removal (removal.hpp).

#include "actions/decide.hpp"

namespace quolix {

// Adds outbound.add, outbound.update and outbound.toggle.
void add_outbound_route_actions(ActionTable& table);

}  // namespace quolix
