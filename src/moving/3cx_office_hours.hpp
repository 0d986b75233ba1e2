#pragma once
// 3CX office hours: periods per weekday there, one pair of times for a span of days here. A day
// with a break counts as one span from its first begin to its last end; the span most days have
// is taken, and every day that does not fit it gets a note.

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "moving/3cx_context.hpp"

namespace quolix::moving {

// Each day (as its `DayOfWeek` is written) with its complete periods, ordered by the day's bytes;
// days without a period are left out. The texts are the document's.
using WeekHours = std::map<std::string_view, std::vector<TextPair>>;

// The hours of the tenant's default group, or the tenant's own hours when that group has none.
WeekHours read_office_hours(XmlElement tenant);

// The office's break as the notes name it: each set of periods with the days that keep it ("12:00
// to 13:00 on Monday, Tuesday"), joined by "; ". Read from a `BreakTime` of the default group's
// hours or of that group, else of the tenant's hours or the tenant; empty without one.
std::string describe_break_time(XmlElement tenant);

// The pair of times most days span (a day's periods joined from the earliest begin to the latest
// end; on a tie the pair that sorts last) and the span of days that reaches the last day with
// hours; none without a period.
std::optional<OfficeHours> choose_office_hours(const WeekHours& hours);

}  // namespace quolix::moving
