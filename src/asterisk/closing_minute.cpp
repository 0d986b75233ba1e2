#include "asterisk/closing_minute.hpp"

#include <optional>

#include <fmt/format.h>

namespace quolix::asterisk {
namespace {

constexpr int last_minute_of_day = 23 * 60 + 59;

// A time "H:MM" or "HH:MM" in minutes after midnight; none for anything else.
std::optional<int> minutes_of(std::string_view time) {
    const std::size_t colon = time.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || time.size() != colon + 3) return std::nullopt;
    int hour = 0;
    int minute = 0;
    for (std::size_t at = 0; at < time.size(); ++at) {
        if (at == colon) continue;
        const char c = time[at];
        if (c < '0' || c > '9') return std::nullopt;
        int& part = at < colon ? hour : minute;
        part = part * 10 + (c - '0');
    }
    if (hour > 23 || minute > 59) return std::nullopt;
    return hour * 60 + minute;
}

}  // namespace

std::string hours_for_asterisk(std::string_view hours) {
    const std::size_t comma = hours.find(',');
    const std::string_view range = hours.substr(0, comma);
    const std::string_view rest = comma == std::string_view::npos ? std::string_view() : hours.substr(comma);
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos) return std::string(hours);
    const std::optional<int> from = minutes_of(range.substr(0, dash));
    const std::optional<int> until = minutes_of(range.substr(dash + 1));
    if (!from || !until || *until <= *from || *until == last_minute_of_day) return std::string(hours);
    const int last_open = *until - 1;
    return fmt::format("{}-{:02}:{:02}{}", range.substr(0, dash), last_open / 60, last_open % 60, rest);
}

}  // namespace quolix::asterisk
