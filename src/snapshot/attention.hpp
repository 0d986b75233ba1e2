#pragma once
// Small facts several subsystems share: the watch's latest record, whether anything needs
// attention, and a text of addresses split into a list.

#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.hpp"

namespace quolix {

// An owned copy of the watch's latest record, taken under its lock.
WatchMemory copy_watch_memory(const AppState& state);

// True when at least one finding is open. FIXME: the watch's findings come with the watch; until
// then there are none to find.
bool needs_attention(const AppState& state);

// The text split at every comma and semicolon, each piece trimmed, empty pieces dropped.
std::vector<std::string> split_addresses(std::string_view text);

}  // namespace quolix
