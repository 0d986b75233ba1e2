#pragma once
// decide: the one procedure through which every change passes. It checks the request's form and
// the person's rights, hands the request to its action's code and answers with a sentence.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "actions/action.hpp"
#include "core/runtime.hpp"

namespace quolix {

using ActionHandler = std::function<Task<ActionOutcome>(ActionContext&)>;

// An argument an action knows but does not take, with the sentence that says where it is done
// instead ({key} is the request's "key").
struct DoneElsewhere {
    std::string_view argument;
    std::string_view sentence;
};

// One action: its code and the names of the arguments it takes. A name ending in '*' takes every
// argument that starts with what stands before it. Any other argument is refused before the
// code runs, so nothing is answered as changed that the action never read.
struct Action {
    ActionHandler run;
    std::vector<std::string_view> takes;
    std::vector<DoneElsewhere> elsewhere = {};
};

// Every action decide knows, by its exact name. Each family adds its actions in its own file.
using ActionTable = std::unordered_map<std::string, Action>;

// Arguments every action is sent along by the screens' doors and that no action reads: the area
// the screen shows after the press.
inline constexpr std::string_view door_arguments[] = {"area"};

// Puts arguments set aside back into the request, for the screen that answers the press.
void put_back_arguments(nlohmann::json& request, nlohmann::json aside);

// The table decide dispatches on (built once).
const ActionTable& action_table();

// The screens send every field of an action's section or sheet along with its event (a mail
// server's sheet holds the test address too), so their doors set aside, before the press, the
// arguments the action does not take that one of `companions` (the actions beside it in its sheet
// or section) takes; they come back as the request's other arguments. Any other argument stays
// and decide refuses it, as at every other door.
nlohmann::json set_aside_untaken_arguments(nlohmann::json& request, std::span<const std::string_view> companions,
                                           const ActionTable& table = action_table());

// Checks, stores and answers one action. Never fails: every failure becomes a sentence.
// (Tests hand in a table of their own.)
Task<ActionOutcome> decide(AppState& state, const ActionRequest& request, const ActionTable& table = action_table());

}  // namespace quolix
