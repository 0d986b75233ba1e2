#pragma once
// What only the whole plan shows, once every section of a reader has added its steps: a number
// routed twice, days off sharing a date, schedules open around the clock that the days off close
// all the same, and recordings the plan asks for that nothing coming over plays. Both readers run
// it before the steps are put in order.

#include "snapshot/move.hpp"

namespace quolix::moving {

// Keeps the first way of a number routed twice and notes the second; notes the rest.
void settle_whole_plan(Plan& plan);

}  // namespace quolix::moving
