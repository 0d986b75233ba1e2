#pragma once
// The menu actions: a number that plays an announcement and sends the caller on by the key
// pressed. menu.remove is one of the confirmed removals.

#include "actions/decide.hpp"

namespace quolix {

// Adds menu.add, menu.update, menu.toggle and menu.choice.
void add_menu_actions(ActionTable& table);

}  // namespace quolix
