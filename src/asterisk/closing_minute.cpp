/*
 * Turns the end of a stored time range into the inclusive one Asterisk expects, carrying
 * everything from the first comma on over untouched.
 */
#include "asterisk/closing_minute.hpp"

#include <optional>

#include <fmt/format.h>

#include "core/minutes_of_day.hpp"

namespace quolix::asterisk {
namespace {

constexpr int last_minute_of_day = 23 * 60 + 59;

}  // namespace

std::string hours_for_asterisk(std::string_view hours) {
    const std::size_t comma = hours.find(',');
    const std::string_view range = hours.substr(0, comma);
    const std::string_view rest = comma == std::string_view::npos ? std::string_view() : hours.substr(comma);
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos) return std::string(hours);
    const std::optional<int> from = minutes_of_day(range.substr(0, dash));
    const std::optional<int> until = minutes_of_day(range.substr(dash + 1));
    // 22:00-06:00 runs from 1320 to 360, so it is returned as stored.
    if (!from || !until || *until <= *from || *until == last_minute_of_day) return std::string(hours);
    const int last_open = *until - 1;
    // 18:00 is 1080; one less is 1079, written as 17:59. The rest still begins with its comma.
    return fmt::format("{}-{:02}:{:02}{}", range.substr(0, dash), last_open / 60, last_open % 60, rest);
}

}  // namespace quolix::asterisk
