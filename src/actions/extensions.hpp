#pragma once
// The actions that look after extensions: adding one with its SIP password, changing its name,
// recording choice, mail address and number shown outside, and switching whether its phone is
// woken before it rings. Removing one is the confirmed removal (removal.hpp).

#include "actions/decide.hpp"

namespace quolix {

// Adds endpoint.add, endpoint.update and wake.toggle.
void add_extension_actions(ActionTable& table);

}  // namespace quolix
