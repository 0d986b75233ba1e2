#pragma once
// A time of day as minutes after midnight.

#include <optional>
#include <string_view>

namespace quolix {

// A time "H:MM" or "HH:MM" (00:00 to 23:59) in minutes after midnight; none for anything else.
std::optional<int> minutes_of_day(std::string_view time);

}  // namespace quolix
