/*
 * Splits whole seconds into minutes and seconds: 59 gives "59s", 60 gives "1:00" and 3,725 gives
 * "62:05".
 */
#include "core/durations.hpp"

#include <fmt/format.h>

namespace quolix {

std::string format_duration(std::int64_t seconds) {
    if (seconds < 60) return fmt::format("{}s", seconds);
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

std::string format_duration_ms(std::int64_t milliseconds) { return format_duration(milliseconds / 1000); }

}  // namespace quolix
