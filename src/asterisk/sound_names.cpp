/*
 * Decides whether a stored sound reference is a plain name inside the sounds folder and replaces
 * those in a dial plan that are not. playable_sounds_plan works on its own copy of the plan and
 * passes each announcement through make_playable. Schedules come first, because the first one
 * settles the default that later schedules and the menus fall back to.
 */
#include "asterisk/sound_names.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "asterisk/render_values.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace quolix::asterisk {
namespace {

// Compared by ASCII range, so the locale plays no part and the bytes of a UTF-8 umlaut are
// refused.
bool is_sound_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
           c == '/';
}

// Replaces an unplayable sound by `instead`, saying which setting it was; an empty one is a sound
// not set, replaced without a word.
void make_playable(std::string& sound, std::string_view instead, std::string_view setting) {
    if (is_sound_name_inside_folder(sound)) return;
    if (!sound.empty()) {
        print_err(fmt::format("WARNING   {} is no sound name inside the sounds folder: {} plays instead", setting,
                              instead.empty() ? std::string_view("the schedule's announcement") : instead));
    }
    sound = std::string(instead);
}

}  // namespace

bool is_sound_name_inside_folder(std::string_view reference) {
    if (reference.empty() || !std::all_of(reference.begin(), reference.end(), is_sound_character)) return false;
    // The dash test applies to each part, not just the first: "quolix/frueh-spaet" passes,
    // "quolix/-spaet" does not.
    for (const auto& part : split(reference, '/')) {
        if (part.empty() || part.front() == '-') return false;
    }
    return true;
}

DialPlan playable_sounds_plan(DialPlan plan) {
    RoutingTables& t = plan.tables;
    std::string closed(fallback_sound);
    // Taken by reference, since the first schedule is recognised by its address. Its sound is made
    // playable before it becomes the default, so the others inherit a checked name.
    for (auto& schedule : t.schedules) {
        make_playable(schedule.closed_announcement, closed,
                      fmt::format("the closed announcement of schedule {}", single_line(schedule.name)));
        // The first schedule's is the default closed announcement the others fall back to.
        if (&schedule == &t.schedules.front()) closed = schedule.closed_announcement;
    }
    for (auto& menu : t.menus) {
        make_playable(menu.announcement, closed, fmt::format("the announcement of menu {}", single_line(menu.number)));
    }
    for (auto& number : t.inbound) {
        if (number.announcement.empty()) continue;
        // An entry without a number stands for the inbound numbers that have none of their own, so
        // the log names it in words.
        const std::string setting = number.did.empty()
                                        ? std::string("the announcement of any other inbound number")
                                        : fmt::format("the announcement of inbound number {}", single_line(number.did));
        make_playable(number.announcement, "", setting);
    }
    for (auto& holiday : plan.holidays) {
        if (holiday.announcement.empty()) continue;
        make_playable(holiday.announcement, "",
                      fmt::format("the announcement of day off {}", single_line(holiday.name)));
    }
    make_playable(plan.callback_announcement, fallback_sound, "the setting callback_announcement");
    return plan;
}

}  // namespace quolix::asterisk
