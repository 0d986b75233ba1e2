#pragma once
// Time specs as the dial plan writes them into ExecIfTime and GotoIfTime: the step reads the text
// up to its first "?" as the spec and the rest as what to run or where to jump, so a stored spec
// with a "?" or a parenthesis in it would add an application of its own. Specs are made by the
// checks when they are stored; this keeps one that was not from reaching the dial plan.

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
