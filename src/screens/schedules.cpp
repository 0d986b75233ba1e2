#include "screens/schedules.hpp"

#include <algorithm>

#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/routing_words.hpp"
#include "screens/sections.hpp"
#include "surface/widgets.hpp"

namespace quolix {

std::vector<std::string> schedule_kept_by(const std::vector<InboundRecord>& inbound,
                                          const std::vector<ScheduleRecord>& schedules, std::string_view schedule,
                                          Language language) {
    const std::string any_other(translate(language, "any other number"));
    std::vector<std::string> kept_by;
    for (const InboundRecord& number : inbound) {
        if (number.schedule == schedule) kept_by.push_back(number.did.empty() ? any_other : number.did);
    }
    const bool catch_all_set =
        std::any_of(inbound.begin(), inbound.end(), [](const InboundRecord& number) { return number.did.empty(); });
    if (!catch_all_set && !schedules.empty() && schedules.front().name == schedule) kept_by.push_back(any_other);
    return kept_by;
}

std::vector<TableRow> schedule_rows(const std::vector<ScheduleRecord>& schedules,
                                    const std::vector<InboundRecord>& inbound, Language language) {
    std::vector<TableRow> rows;
    for (const ScheduleRecord& schedule : schedules) {
        const auto kept_by = schedule_kept_by(inbound, schedules, schedule.name, language);
        rows.push_back({
            .cells = {schedule.name, describe_hours(schedule.hours, language), describe_outside_hours(schedule, language),
                      kept_by.empty() ? std::string(translate(language, "no number yet")) : join_texts(kept_by, ", ")},
            .area = area_key(Area::of_thing(ThingKind::schedule, schedule.name)),
        });
    }
    return rows;
}

void write_schedules(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                     Language language, ScreenText& screen) {
    const Snapshot& snapshot = input.snapshot;
    const SheetState sheet = sheet_state_of(
        form, {"schedule_name", "hours_from", "hours_to", "hours_days", "closed_announcement", "closed_target"});
    SaidPlace said_place(said, language, sheet == SheetState::open);
    const Form values{form, language};

    screen += write_area_head(language, "Schedules",
                              "Inside its hours a number rings what it rings. Outside them the caller hears the "
                              "schedule's announcement, or a number that rings instead. Every number coming in keeps "
                              "one of these. A day off closes them as their hours do: the number that rings instead "
                              "rings then too, after the day off's own announcement where it has one; without one, the "
                              "caller hears the day off's announcement, or else the schedule's.",
                              Area::of(AreaKind::overview));
    screen += write_sheet(language, "Add a schedule", "A new schedule",
                          "Its hours, and what happens outside them. A number picks it by its name.", SheetRole::primary,
                          sheet);
    screen += said_place.inside_sheet(sheet);
    screen += write_form_field(values, "Name", "schedule_name",
                               "What it is, e.g. Abends or Werkstatt. A number picks it by this name.");
    write_schedule_fields(screen, values, snapshot.sound_files);
    screen += write_action(translate(language, "Add the schedule"), "schedule.add", "ready", {});
    screen += write_close();  // the sheet
    screen += write_close();  // the head
    screen += said_place.after_head();

    if (snapshot.schedules.empty()) {
        screen += write_soft_note(translate(
            language, "None. Every number keeps the built in hours, nine to five on weekdays, until one is added here."));
        return;
    }
    write_table(screen, language,
                {{"Name", "text"}, {"Hours", "text"}, {"Outside them", "text"}, {"Kept by", "text"}},
                schedule_rows(snapshot.schedules, snapshot.inbound, language));
}

}  // namespace quolix
