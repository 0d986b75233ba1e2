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

// The days the text names: "*" for every day, one day word, or two joined by '-' (a range that
// may run over Sunday into Monday); none for anything else.
std::optional<Weekdays> read_weekdays(std::string_view text);

// The fewest days a schedule here keeps that hold every one of the days: mon-fri, mon-sat or
// mon-sun.
std::string_view covering_days(Weekdays days);

// The days written as runs, "mon-thu, sat"; the empty text for none.
std::string weekday_words(Weekdays days);

}  // namespace quolix::moving
