#pragma once
// Whether today is one of the installation's days off, from the active holidays' rules in
// Asterisk's time-span notation ("times,weekdays,days,months"). Pure: today comes from the
// caller (the database's clock), never from this process's.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quolix {

inline constexpr std::string_view weekday_names[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
inline constexpr std::string_view month_names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};

// The position of the text, trimmed and in small ASCII letters, in the table; none when no entry
// equals it.
std::optional<std::size_t> day_name_index(std::span<const std::string_view> table, std::string_view text);

// True when any spec covers today: its weekdays, days of the month and months (a field that is
// missing, empty or "*" covers every day; items joined by "&"; ranges with "-" wrap around).
// The times field is not looked at. An empty list gives false.
bool match_day_spec(const std::vector<std::string>& specs, std::string_view weekday, std::int64_t today,
                    std::string_view month);

// The specs of a list joined by ",,", empty pieces dropped.
std::vector<std::string> split_day_specs(std::string_view text);

}  // namespace quolix
