#include "core/minutes_of_day.hpp"

namespace quolix {

std::optional<int> minutes_of_day(std::string_view time) {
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

}  // namespace quolix
