// The screen of one day off: which day of the year it is and what a caller hears on it.

#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/routing_words.hpp"
#include "screens/thing_kinds.hpp"

namespace quolix {
namespace {

// The stored day is four parts separated by ","; the day of the month is the third and the month
// runs from the third comma to the end. A part that is not there stores nothing.
void store_day_and_month(std::string_view spec, FormValues& stored) {
    std::string_view rest = spec;
    for (int skipped = 0; skipped < 2; ++skipped) {
        const auto comma = rest.find(',');
        if (comma == std::string_view::npos) return;
        rest.remove_prefix(comma + 1);
    }
    const auto comma = rest.find(',');
    stored["holiday_day"] = std::string(rest.substr(0, comma));
    if (comma != std::string_view::npos) stored["holiday_month"] = std::string(rest.substr(comma + 1));
}

ThingParts describe_holiday(const ScreenInput& input, std::string_view key, Language language) {
    const HolidayRecord* found = find_by_key(input.snapshot.holidays, &HolidayRecord::name, key);
    if (!found) return {};
    const HolidayRecord& holiday = *found;
    const std::string day = describe_day_off(holiday.spec, language);
    // The day goes in first: a stored announcement is put in as it is. A schedule that rings a
    // number outside its hours rings it on a day off too.
    const std::string subtitle =
        holiday.announcement.empty()
            ? say(language, "{day} · callers get what their schedule gives outside its hours", {{"day", day}})
            : say(language,
                  "{day} · they hear {announcement}, then the number their schedule rings outside its hours, where it "
                  "has one",
                  {{"day", day}, {"announcement", holiday.announcement}});
    FormValues stored = {{"holiday_announcement", holiday.announcement}};
    store_day_and_month(holiday.spec, stored);
    return {
        .title = holiday.name,
        .subtitle = subtitle,
        .facts =
            {
                {"Day", day, FactValue::words},
                {"They hear",
                 holiday.announcement.empty() ? "what the schedule gives outside its hours" : holiday.announcement,
                 FactValue::words},
            },
        .stored = std::move(stored),
        .state = holiday.is_active ? ThingState::on : ThingState::off,
    };
}

void write_holiday_fields(const ThingScreen& thing, ScreenText& screen) {
    screen += write_form_field(thing.form, "Day of the month", "holiday_day", "1 to 31");
    screen += write_thing_choice(thing, "Month", "holiday_month", "Which month", "", month_options());
    screen += write_thing_choice(thing, "They hear", "holiday_announcement", "What a caller hears on that day", "",
                                 own_announcement_options(thing.input.snapshot.sound_files));
}

}  // namespace

const ThingPart holiday_part{describe_holiday, write_holiday_fields, nullptr, nullptr};

}  // namespace quolix
