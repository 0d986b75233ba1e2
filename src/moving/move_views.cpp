/*
 * Sorts a plan's steps under the headings of the screen and tells whether a recording is at hand.
 * Grouping asks section_of_action for each step and keeps pointers to the steps rather than
 * copies.
 */
#include "moving/move_views.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "asterisk/sounds.hpp"
#include "core/text.hpp"

namespace quolix::moving {
namespace {

// The size has to follow the rows: one row too many does not compile, and one too few leaves an
// empty pair that would match an empty action.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> view_sections = {{
    {"endpoint.add", "Extensions"},
    {"endpoint.update", "Extensions"},
    {"trunk.add", "Trunks"},
    {"outbound.add", "Routes out"},
    {"group.add", "Ring groups"},
    {"group.member", "Ring groups"},
    {"queue.add", "Queues"},
    {"queue.member", "Queues"},
    {"menu.add", "Menus"},
    {"menu.choice", "Menus"},
    {"hours.set", "Schedules"},
    {"schedule.add", "Schedules"},
    {"announcement.set", "Schedules"},
    {"holiday.add", "Days off"},
    {"inbound.add", "Numbers"},
    {"voicemail.toggle", "Settings"},
    {"recording.toggle", "Settings"},
    {"announcement.upload", "Recordings"},
}};

}  // namespace

std::string_view section_of_action(std::string_view action) {
    for (const auto& [name, section] : view_sections) {
        if (name == action) return section;
    }
    return "Other";
}

std::vector<StepSection> group_steps_by_section(const Plan& plan) {
    std::vector<StepSection> groups;
    for (const Step& step : plan.steps) {
        const std::string_view section = section_of_action(step.action);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const StepSection& g) { return g.section == section; });
        if (group == groups.end()) {
            groups.push_back({section, {}});
            // push_back may move the vector's storage and leave the iterator from find_if
            // dangling, so it is taken anew.
            group = std::prev(groups.end());
        }
        group->steps.push_back(&step);
    }
    return groups;
}

bool move_has_sound(const Move& move, std::string_view recording) {
    // A zipped 3CX backup carries its own recordings.
    if (ends_with(move.source, ".zip")) return true;
    // Stored sounds are listed by sound name, so the recording's name is converted before
    // comparing.
    const std::string wanted = asterisk::make_sound_name(recording);
    return std::find(move.sounds.begin(), move.sounds.end(), wanted) != move.sounds.end();
}

}  // namespace quolix::moving
