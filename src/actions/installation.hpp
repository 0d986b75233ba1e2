#pragma once
// The installation as a whole: sending the newest backup away now, how long each kind of data is
// kept, the overview's first steps, the installation's SIP name, its HTTPS address, and applying
// the routing by hand.

#include "actions/decide.hpp"

namespace quolix {

// Adds backup.send, retention.set, first_steps.hide, first_steps.show, installation.name,
// installation.secure and routing.apply.
void add_installation_actions(ActionTable& table);

}  // namespace quolix
