#pragma once
// The schedules with their opening hours and what happens outside them, the hours of the schedule
// "Standard", and the days off that recur every year.

#include "actions/decide.hpp"

namespace quolix {

// Adds schedule.add, schedule.update, hours.set, holiday.add, holiday.update and holiday.toggle.
// (schedule.remove and holiday.remove are confirmed removals.)
void add_schedule_actions(ActionTable& table);

}  // namespace quolix
