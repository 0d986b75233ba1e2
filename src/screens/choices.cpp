/*
 * Turns snapshot records into pairs of value and label for the choices in forms, and appends three
 * groups of fields to a screen's text. Larger lists grow out of smaller ones: target_options
 * starts from member_options, own_announcement_options puts an empty value before
 * announcement_options, and both trunk lists go through trunk_option. The number and schedule
 * fields use these lists themselves, while the route fields need none. Options keep the order of
 * the records they came from, and nothing is remembered between calls.
 */
#include "screens/choices.hpp"

#include <string_view>

#include "screens/forms.hpp"
#include "screens/routing_words.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

// Being a string_view, it has to be wrapped in std::string where it is joined with +, while +=
// takes it directly.
constexpr std::string_view middle_dot = " · ";

// A ring group's, queue's or menu's option: its number and its label (or the kind's own word when
// the label is empty) in the sentence that says what it does.
Option numbered_option(Language language, const std::string& number, const std::string& label,
                       std::string_view english_sentence, std::string_view english_word) {
    // The view refers to the caller's label, which outlives the call to say. For number "20" with
    // no label and the word "group", the group sentence reads "20 · group (rings a group)" in
    // English, so the option never shows a gap after the dot.
    const std::string_view shown = label.empty() ? translate(language, english_word) : std::string_view(label);
    return {number, say(language, english_sentence, {{"number", number}, {"label", shown}})};
}

}  // namespace

// The extension number is the value the form sends back; the display name is only for reading, so
// renaming somebody leaves a stored choice valid.
Options member_options(const std::vector<EndpointRecord>& extensions) {
    Options options;
    for (const EndpointRecord& extension : extensions) {
        options.push_back({extension.extension, extension.extension + std::string(middle_dot) + extension.display_name});
    }
    return options;
}

// The value of each option is the bare number, whatever its kind; that it is a group, queue or
// menu is told only by the label. The extensions lead because the list begins as the one
// member_options returns.
Options target_options(const std::vector<EndpointRecord>& extensions, const std::vector<GroupRecord>& groups,
                       const std::vector<QueueRecord>& queues, const std::vector<MenuRecord>& menus,
                       Language language) {
    Options options = member_options(extensions);
    for (const GroupRecord& group : groups) {
        options.push_back(
            numbered_option(language, group.number, group.label, "{number} · {label} (rings a group)", "group"));
    }
    for (const QueueRecord& queue : queues) {
        options.push_back(numbered_option(language, queue.number, queue.label,
                                          "{number} · {label} (holds the caller in a queue)", "queue"));
    }
    for (const MenuRecord& menu : menus) {
        options.push_back(numbered_option(language, menu.number, menu.label,
                                          "{number} · {label} (asks the caller to press a key)", "menu"));
    }
    return options;
}

// The last entry has a fixed value in the place where the others carry a sound's reference, so
// there is something to pick even when no sound has been added.
Options announcement_options(const std::vector<SoundFile>& sounds) {
    Options options;
    for (const SoundFile& sound : sounds) options.push_back({sound.reference, sound.name});
    options.push_back({"vm-goodbye", "\"Goodbye\", the built in one"});
    return options;
}

// Its first entry sends back an empty value, which means no sound is named here and the schedule's
// own one applies. The other entries can be moved out, because the list they come from is a
// temporary that lives until the loop ends and is then dropped.
Options own_announcement_options(const std::vector<SoundFile>& sounds) {
    Options options = {{"", "The schedule's own announcement"}};
    for (Option& option : announcement_options(sounds)) options.push_back(std::move(option));
    return options;
}

// The name is both the value and the start of the label. A trunk that is off is still offered,
// only marked, so a form that already refers to it can go on showing it: "north · pbx-a · switched
// off".
Option trunk_option(const TrunkRecord& trunk, Language language) {
    std::string label = trunk.name + std::string(middle_dot) + trunk.host;
    if (!trunk.is_active) {
        label += middle_dot;
        label += translate(language, "switched off");
    }
    return {trunk.name, std::move(label)};
}

Options trunk_options(const std::vector<TrunkRecord>& trunks, Language language) {
    Options options;
    for (const TrunkRecord& trunk : trunks) options.push_back(trunk_option(trunk, language));
    return options;
}

// The empty value stands for no trunk. Its label is left in English here, while the trunks' labels
// are already built in the requested language.
Options fallback_options(const std::vector<TrunkRecord>& trunks, Language language) {
    Options options = {{"", "No fallback"}};
    for (const TrunkRecord& trunk : trunks) options.push_back(trunk_option(trunk, language));
    return options;
}

// A number refers to its schedule by name, so the name alone is the value; the hours in the label
// help tell schedules apart and may change without touching it.
Options schedule_options(const std::vector<ScheduleRecord>& schedules, Language language) {
    Options options;
    for (const ScheduleRecord& schedule : schedules) {
        options.push_back({schedule.name, schedule.name + std::string(middle_dot) + describe_hours(schedule.hours, language)});
    }
    return options;
}

// Only the first field depends on there being a schedule. The announcement and the priority are
// written in either case.
void write_number_fields(ScreenText& screen, const Form& form, const std::vector<ScheduleRecord>& schedules,
                         const std::vector<SoundFile>& sounds) {
    // Without a schedule the choice would have nothing to offer, so a note takes its place and the
    // form then has no inbound_schedule field at all.
    if (schedules.empty()) {
        screen += write_soft_note(translate(
            form.language, "Add a schedule first, under Schedules, and this number will have hours to keep."));
    } else {
        screen += write_form_choice(form, "Keeps the hours of", "inbound_schedule",
                                    "Which hours this number keeps, and what happens outside them. Empty is Standard.",
                                    "", schedule_options(schedules, form.language));
    }
    // Uses the list with the empty entry in front, since a number may leave this to its schedule.
    screen += write_form_choice(form, "Outside the hours they hear", "inbound_announcement",
                                "What a caller to this number hears when nobody is in", "",
                                own_announcement_options(sounds));
    screen += write_form_field(
        form, "Priority in a queue", "inbound_priority",
        "0 to 10. Callers to this number are served before callers with a lower one in the same queue.");
}

// Takes no separate language, because the form carries it; only the sounds have to come from
// outside.
void write_schedule_fields(ScreenText& screen, const Form& form, const std::vector<SoundFile>& sounds) {
    screen += write_form_field(form, "Open from", "hours_from", "e.g. 08:00");
    screen += write_form_field(form, "Until", "hours_to", "e.g. 17:00");
    screen += write_form_choice(form, "On these days", "hours_days", "Which days the office is open", "",
                                {{"mon-fri", "Monday to Friday"}, {"mon-sat", "Monday to Saturday"}, {"mon-sun", "Every day"}});
    // Uses the plain list without the empty entry: numbers and days off fall back on the
    // schedule's announcement, so the schedule itself has to name a real one.
    screen += write_form_choice(
        form, "Outside the hours they hear", "closed_announcement",
        "What a caller hears outside the hours, and on a day off with no announcement of its own", "",
        announcement_options(sounds));
    // An alternative to the announcement above, not an addition: a number entered here takes the
    // call, and leaving it empty lets the announcement play.
    screen += write_form_field(form, "Or a number rings", "closed_target",
                               "An extension, group, queue or menu that takes the call outside the hours instead, e.g. "
                               "the night line. Empty plays the announcement. A number nothing answers is refused.");
}

// Four free fields and no choice, so the form is all it needs. The field names are the keys under
// which typed values come back, and renaming one means changing whatever reads them too.
void write_route_number_fields(ScreenText& screen, const Form& form) {
    screen += write_form_field(form, "Caller id for these calls", "route_caller", "Empty keeps the trunk's own");
    screen += write_form_field(form, "Taken off the front", "route_strip",
                               "Digits to remove from the front, for example 1 when people dial 0 to get outside");
    screen += write_form_field(form, "Put in front", "route_prepend",
                               "Digits to put in front, for example 0049 for a trunk that wants the country code");
    screen += write_form_field(form, "Order", "route_position",
                               "Routes are tried from the lowest up; the first whose pattern matches carries the call");
}

}  // namespace quolix
