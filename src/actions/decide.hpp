#pragma once
// decide: the one procedure through which every change passes. It checks the request's form and
// the person's rights, hands the request to its action's code and answers with a sentence.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "actions/action.hpp"
#include "core/runtime.hpp"

namespace quolix {

using ActionHandler = std::function<Task<ActionOutcome>(ActionContext&)>;

// Every action decide knows, by its exact name. Each family adds its actions in its own file.
using ActionTable = std::unordered_map<std::string, ActionHandler>;

// The table decide dispatches on (built once).
const ActionTable& action_table();

// Checks, stores and answers one action. Never fails: every failure becomes a sentence.
// (Tests hand in a table of their own.)
Task<ActionOutcome> decide(AppState& state, const ActionRequest& request, const ActionTable& table = action_table());

}  // namespace quolix
