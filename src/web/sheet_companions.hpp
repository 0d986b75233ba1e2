#pragma once
// What a press from a screen carries besides its action's own arguments. A screen sends every
// field of a sheet or section with the event of any action in it, so a press brings along the
// fields of the actions beside it there; the screens' doors set those aside for the press. An
// argument of any other action is no field of that sheet, and decide refuses it as the plugin door
// does.

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quolix::web {

// The actions whose buttons stand in the same sheet or section as `action`'s, itself included;
// empty for an action that stands alone.
std::span<const std::string_view> sheet_companions(std::string_view action);

// Sets aside, before the press, the arguments of `request` that its action does not take and an
// action beside it takes, and the fields a screen shows outside any sheet for finding and paging;
// they come back with put_back_arguments for the screen that answers the press.
nlohmann::json set_aside_sheet_fields(nlohmann::json& request);

}  // namespace quolix::web
