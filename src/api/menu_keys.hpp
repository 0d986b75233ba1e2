#pragma once
// A menu's keys written as one object of the API, made into the one argument menu.add and
// menu.update take for all of a menu's keys at once; every key is checked before anything runs.

#include <map>
#include <string>
#include <string_view>

#include "api/action_bridge.hpp"

namespace quolix::api {

// A menu's keys: key to target, in byte order of the keys.
using MenuKeys = std::map<std::string, std::string>;

// What a menu's keys may be: one byte, "0" to "9", "*" or "#".
bool is_menu_key(std::string_view key);

// The refusal of `key` as a menu key.
std::string not_a_key_sentence(std::string_view key);

// The keys as the actions' "1=205,#=23", in byte order of the keys. A key no phone has, or a
// target that could not be written there (nothing answers a number holding "," or "="), is
// refused with 422 before anything runs. A key with an empty target goes along as one that does
// nothing, and the action says so.
OrHalt<std::string> keys_argument(const MenuKeys& choices);

}  // namespace quolix::api
