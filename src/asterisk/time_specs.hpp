#pragma once
// Time ranges as the dial plan writes them into ExecIfTime and GotoIfTime: the step reads the text
// up to its first "?" as the times and the rest as what to run or where to jump, so stored times
// with a "?" or a parenthesis in them would add an application of their own. The checks make the
// times when they are stored; this keeps times that were not from reaching the dial plan.

#include <string_view>

#include "asterisk/routing_data.hpp"

namespace quolix::asterisk {

// The hours a schedule keeps when its stored ones cannot be used.
inline constexpr std::string_view fallback_hours = "09:00-16:59,mon-fri,*,*";

// Whether a text can stand as a time spec: not empty, of ASCII letters, digits and ":", ",",
// "-", "*", "&", "/", "_", "+" only.
bool is_time_spec(std::string_view spec);

// The plan with every day off whose spec is no time spec left out, and every schedule whose hours
// are none keeping the fallback hours; each logged as a WARNING naming the day off or schedule.
DialPlan usable_times_plan(DialPlan plan);

}  // namespace quolix::asterisk
