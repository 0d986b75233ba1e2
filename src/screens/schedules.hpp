#pragma once
// The Schedules area: the schedules with their hours, what happens outside them and the numbers
// that keep them, and the sheet that adds one.

#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"
#include "snapshot/records.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// The numbers that keep the schedule, in their order: each incoming number that names it ("any
// other number" for the catch-all), and "any other number" on the first schedule when no
// catch-all number is set, since calls to numbers no route names keep the first schedule.
std::vector<std::string> schedule_kept_by(const std::vector<InboundRecord>& inbound,
                                          const std::vector<ScheduleRecord>& schedules, std::string_view schedule,
                                          Language language);

// One row per schedule: name, hours, outside them, kept by; each opens its schedule.
std::vector<TableRow> schedule_rows(const std::vector<ScheduleRecord>& schedules,
                                    const std::vector<InboundRecord>& inbound, Language language);

}  // namespace quolix
