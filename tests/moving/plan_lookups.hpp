#pragma once
// Looking things up in a plan the tests read: a note among its notes, a step by an argument.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/move.hpp"

namespace quolix::moving {

// Whether the note stands among the notes, whole.
inline bool holds(const std::vector<std::string>& notes, const std::string& note) {
    return std::find(notes.begin(), notes.end(), note) != notes.end();
}

// The first step of the action whose argument has the value; none when there is none.
inline const Step* find_step(const Plan& plan, std::string_view action, std::string_view argument, std::string_view value) {
    for (const Step& step : plan.steps) {
        if (step.action == action && step.arguments.value(argument, std::string()) == value) return &step;
    }
    return nullptr;
}

}  // namespace quolix::moving
