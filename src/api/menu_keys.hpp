#pragma once
// A menu's keys written as one object of the API: the body's choices become one menu.choice per
// key that differs, changed and new keys first and cleared keys after, each group in byte order
// of the keys ("#", "*", "0" … "9"); every key is checked before any action runs.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "api/action_bridge.hpp"
#include "api/api_types.hpp"

namespace quolix::api {

// A menu's keys: key to target, in byte order of the keys.
using MenuKeys = std::map<std::string, std::string>;

// What a menu's keys may be: one byte, "0" to "9", "*" or "#".
bool is_menu_key(std::string_view key);

// The refusal of `key` as a menu key.
std::string not_a_key_sentence(std::string_view key);

// Runs menu.choice for one key of the menu; the empty target clears the key.
Task<OrHalt<std::string>> run_menu_choice(ApiBackend& backend, const web::Plugin& plugin, std::string_view menu,
                                          std::string_view key, std::string_view target, LiveFlag& live);

// Brings the keys of `menu` (as read just before) to `choices`. No choices: runs and reads
// nothing and gives (said, menu). Otherwise gives `said` with every action's sentence appended
// and the menu as read afterwards; a Halt 422 for a bad key (nothing ran) or a refused action
// (the keys set before it stay), 404 when the menu is gone afterwards.
Task<OrHalt<std::pair<std::string, Menu>>> set_menu_keys(const std::optional<MenuKeys>& choices, const Menu& menu,
                                                         std::string said, ApiBackend& backend, const web::Plugin& plugin,
                                                         LiveFlag& live);

}  // namespace quolix::api
