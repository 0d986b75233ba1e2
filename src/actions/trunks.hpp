#pragma once
// The trunk actions: a trunk is the connection to a telephone provider, named as the dial plan
// dials it. trunk.remove is a confirmed removal (removal.hpp).

#include "actions/decide.hpp"

namespace quolix {

// Adds trunk.add, trunk.update and trunk.toggle.
void add_trunk_actions(ActionTable& table);

}  // namespace quolix
