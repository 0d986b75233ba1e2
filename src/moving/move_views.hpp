#pragma once
// What the screens read of a pending move: the section a step belongs to, a plan's steps grouped
// by section, and whether a recording the plan needs can be had. Pure.

#include <string_view>
#include <vector>

#include "snapshot/move.hpp"

namespace quolix::moving {

// The section of the screen a step's action belongs to: "Extensions", "Trunks", "Routes out",
// "Ring groups", "Queues", "Menus", "Schedules", "Days off", "Numbers", "Settings", "Recordings",
// or "Other" for every other name (compared exactly, letter case included). English; translated
// where it is shown.
std::string_view section_of_action(std::string_view action);

// One section of a plan and its steps, which refer into the plan.
struct StepSection {
    std::string_view section;
    std::vector<const Step*> steps;
};

// The plan's steps by section: sections in the order they first appear, steps in plan order.
// The result refers into the plan, which must outlive it.
std::vector<StepSection> group_steps_by_section(const Plan& plan);

// True when the move carries the recording: every recording of a zipped backup, else one whose
// sound name was given by hand for this move.
bool move_has_sound(const Move& move, std::string_view recording);

}  // namespace quolix::moving
