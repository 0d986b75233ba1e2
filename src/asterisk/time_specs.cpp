/*
 * Filters the stored times of a loaded plan by a test on each character, so that a text outside
 * the allowed set does not stay in the plan handed back. A schedule that fails the test stays and
 * gets substitute hours, while a holiday that fails is dropped.
 */
#include "asterisk/time_specs.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "asterisk/render_values.hpp"
#include "core/log.hpp"

namespace quolix::asterisk {
namespace {

bool is_spec_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view(":,-*&/_+").find(c) != std::string_view::npos;
}

}  // namespace

bool is_time_spec(std::string_view spec) {
    // all_of is true of an empty range, so the empty text needs its own test.
    return !spec.empty() && std::all_of(spec.begin(), spec.end(), is_spec_character);
}

DialPlan usable_times_plan(DialPlan plan) {
    for (auto& schedule : plan.tables.schedules) {
        if (is_time_spec(schedule.hours)) continue;
        print_err(fmt::format("WARNING   the hours of schedule {} are no time spec: it keeps {} instead",
                              single_line(schedule.name), fallback_hours));
        schedule.hours = std::string(fallback_hours);
    }
    std::erase_if(plan.holidays, [](const DialHoliday& holiday) {
        if (is_time_spec(holiday.spec)) return false;
        print_err(fmt::format("WARNING   the day off {} has no time spec: it is left out", single_line(holiday.name)));
        return true;
    });
    return plan;
}

}  // namespace quolix::asterisk
