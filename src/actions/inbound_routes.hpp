#pragma once
// The inbound number actions: what a number arriving from outside rings, with its own
// announcement, priority and schedule. inbound.remove is a confirmed removal (removal.hpp).

#include "actions/decide.hpp"

namespace quolix {

// Adds inbound.add, inbound.update and inbound.toggle.
void add_inbound_route_actions(ActionTable& table);

}  // namespace quolix
