#pragma once
// Checks of opening hours and days off, written in Asterisk's time-spec form
// "times,days of the week,days of the month,months".

#include <optional>
#include <string>
#include <string_view>

#include "actions/action.hpp"
#include "core/language.hpp"
#include "core/result.hpp"

namespace quolix {

// A time of day "H:M" (blanks around either part allowed, a leading "+" too) as "HH:MM"; none
// when there is no ":", a part is not a plain number, or the time is past 23:59.
std::optional<std::string> parse_time_of_day(std::string_view text);

// The arguments "hours_from", "hours_to" and "hours_days" as opening hours
// "08:00-17:00,mon-fri,*,*": both times, days "mon-fri", "mon-sat" or "mon-sun", and opening
// strictly before closing, checked in that order.
Result<std::string> read_hours(Language language, const Arguments& args);

// A day off every year as "*,*,{day},{month}": the month one of jan ... dec (lower case), the day
// a number from 1 to the month's length (29 for feb).
Result<std::string> holiday_spec(Language language, std::string_view day, std::string_view month);

}  // namespace quolix
