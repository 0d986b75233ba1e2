#pragma once
// The moving-over actions, which this build does not carry yet. Each is known by its name and
// refused with a sentence that says so, so no door ever reports one as done.

#include "actions/decide.hpp"

namespace quolix {

// Adds move.plan, move.apply, move.drop and move.sound.
void add_unbuilt_actions(ActionTable& table);

}  // namespace quolix
