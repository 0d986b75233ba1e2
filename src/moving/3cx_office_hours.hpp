#pragma once
// 3CX office hours: periods per weekday there, one pair of times for a span of days here. The
// pair that most periods have is taken, and every day that does not fit it gets a note.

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

// The pair of times most periods have (on a tie the one that sorts last) and the span of days
// that reaches the last day with hours; none without a period.
std::optional<OfficeHours> choose_office_hours(const WeekHours& hours);

}  // namespace quolix::moving
