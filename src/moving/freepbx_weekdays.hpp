#pragma once
// The weekdays of a FreePBX time entry ("mon-thu", "fri", "*") as a set, and the days a schedule
// here can keep: mon-fri, mon-sat or mon-sun.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quolix::moving {

// One bit per weekday, Monday the lowest.
using Weekdays = std::uint8_t;

inline constexpr Weekdays every_weekday = 0x7f;

// The days the text names as Asterisk reads a weekdays field: "*" or nothing for every day, else
// day words and ranges joined by '&' (a range may run over Sunday into Monday); none where any of
// it is no day, or nothing is named.
std::optional<Weekdays> read_weekdays(std::string_view text);

// The fewest days a schedule here keeps that hold every one of the days: mon-fri, mon-sat or
// mon-sun.
std::string_view covering_days(Weekdays days);

// The days written as runs, "mon-thu, sat"; the empty text for none.
std::string weekday_words(Weekdays days);

}  // namespace quolix::moving
