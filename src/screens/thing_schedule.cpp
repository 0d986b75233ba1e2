// The screen of one schedule: its hours, what happens outside them, and the numbers that keep it.

#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/routing_words.hpp"
#include "screens/schedules.hpp"
#include "screens/thing_kinds.hpp"

namespace quolix {
namespace {

// The stored hours "08:00-17:00,mon-fri,*,*" as the fields of the form: the first part split at
// its first "-" into from and until (neither without a "-"), and the days from the second part.
void store_hours(std::string_view hours, FormValues& stored) {
    // For "08:00-17:00,mon-fri,*,*" the comma is at 11 and the dash at 5, giving "08:00" and
    // "17:00". Without a comma the position is npos, and substr then takes the whole text as the
    // span.
    const auto comma = hours.find(',');
    const std::string_view span = hours.substr(0, comma);
    if (const auto dash = span.find('-'); dash != std::string_view::npos) {
        stored["hours_from"] = std::string(span.substr(0, dash));
        stored["hours_to"] = std::string(span.substr(dash + 1));
    }
    if (comma == std::string_view::npos) return;
    // Continuing the example, the rest is "mon-fri,*,*" and its next comma is at 7, so the days
    // are "mon-fri". The parts after that get no form value.
    const std::string_view rest = hours.substr(comma + 1);
    stored["hours_days"] = std::string(rest.substr(0, rest.find(',')));
}

// Both the "Kept by" fact and the note above the form ask here, so they agree on whether any
// number keeps the schedule.
std::vector<std::string> kept_by(const ScreenInput& input, std::string_view name, Language language) {
    return schedule_kept_by(input.snapshot.inbound, input.snapshot.schedules, name, language);
}

// The key is the schedule's name; an unknown one gives empty parts. The hours are used twice: in
// words for the subtitle and the fact, and split by store_hours for the form. The state is none,
// so the frame draws neither a switch nor the switched-off note.
ThingParts describe_schedule(const ScreenInput& input, std::string_view key, Language language) {
    const ScheduleRecord* found = find_by_key(input.snapshot.schedules, &ScheduleRecord::name, key);
    if (!found) return {};
    const ScheduleRecord& schedule = *found;
    const std::string hours = describe_hours(schedule.hours, language);
    const std::string outside = describe_outside_hours(schedule, language);
    const auto numbers = kept_by(input, key, language);
    FormValues stored = {{"closed_announcement", schedule.closed_announcement},
                         {"closed_target", schedule.closed_target}};
    store_hours(schedule.hours, stored);
    return {
        .title = schedule.name,
        .subtitle = say(language, "{hours} · outside them {outside}", {{"hours", hours}, {"outside", outside}}),
        .facts =
            {
                {"Hours", hours, FactValue::words},
                {"Outside them", outside, FactValue::words},
                {"Kept by", numbers.empty() ? "no number yet" : join_texts(numbers, ", "), FactValue::words},
            },
        .stored = std::move(stored),
        .state = ThingState::none,
    };
}

void write_schedule_change_fields(const ThingScreen& thing, ScreenText& screen) {
    // The note is drawn only while the list is empty, and the fields follow in either case.
    if (kept_by(thing.input, thing.key, thing.form.language).empty()) {
        screen += write_soft_note(
            say(thing.form.language, "No number keeps it yet. It is picked on the number, under Coming in."));
    }
    write_schedule_fields(screen, thing.form, thing.input.snapshot.sound_files);
}

}  // namespace

const ThingPart schedule_part{describe_schedule, write_schedule_change_fields, nullptr, nullptr};

}  // namespace quolix
