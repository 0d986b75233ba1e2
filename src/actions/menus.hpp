#pragma once
// The menu actions: a number that plays an announcement and sends the caller on by the key
// pressed. menu.remove is one of the confirmed removals.

#include <string_view>

#include "actions/decide.hpp"

namespace quolix {

// What menu.add answers: a new menu has no keys until menu.choice gives it some.
inline constexpr std::string_view new_menu_sentence =
    "Menu {number} exists and offers no keys yet, so a caller dialling it hears what the schedule plays outside its "
    "hours and reaches nobody: a menu that asks for a key nothing matches is a dead end.";

// Adds menu.add, menu.update, menu.toggle and menu.choice.
void add_menu_actions(ActionTable& table);

}  // namespace quolix
