#pragma once
// The words that put stored routing values into sentences: a schedule's hours and what happens
// outside them, a day off, and the twelve months. The Schedules and Coming in areas write them in
// their lists, the schedule choices in their labels, and the screens of one schedule or one day
// off in their facts: every screen reads a stored value the same way.

#include <array>
#include <string>
#include <string_view>

#include "core/language.hpp"
#include "snapshot/records.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// A month as a day off stores it (its value) and as a person reads it (its English label).
struct Month {
    std::string_view value;
    std::string_view label;
};

inline constexpr std::array<Month, 12> months = {{
    {"jan", "January"},
    {"feb", "February"},
    {"mar", "March"},
    {"apr", "April"},
    {"may", "May"},
    {"jun", "June"},
    {"jul", "July"},
    {"aug", "August"},
    {"sep", "September"},
    {"oct", "October"},
    {"nov", "November"},
    {"dec", "December"},
}};

// The months as the options of a `Choice`, January first; the labels in English for the Choice's
// writer to translate.
Options month_options();

// Stored hours ("08:00-17:00,mon-fri,*,*") as "08:00 to 17:00, Monday to Friday". Only the times
// and the weekdays are read. Hours without a comma come back as stored; weekdays other than
// "mon-fri", "mon-sat", "mon-sun" and "*" come back untranslated after the times as stored.
std::string describe_hours(std::string_view hours, Language language);

// What happens outside a schedule's hours: "{target} rings" when it names a number that rings,
// else "they hear {announcement}" with the stored reference.
std::string describe_outside_hours(const ScheduleRecord& schedule, Language language);

// A stored day off ("*,*,25,dec") as "25 December"; any other form comes back as stored.
std::string describe_day_off(std::string_view spec, Language language);

}  // namespace quolix
