#pragma once
// The wrappers around decide that make a change live: tell open screens that something changed,
// have Asterisk take the new routing after the actions that change it, and say in the answer when
// the change is stored but not live.

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "actions/action.hpp"
#include "actions/decide.hpp"
#include "core/runtime.hpp"

namespace quolix {

struct PressResult {
    std::string sentence;
    nlohmann::json values = nlohmann::json::object();
    bool refused = false;
    // False when the change is stored but Asterisk does not have it yet, and for every refusal:
    // nothing of a refused press is live.
    bool live = true;
    // Refused because the database failed: nothing was stored.
    bool unavailable = false;
    // Done, but everything already was as asked: nothing was stored or told. Nothing was applied
    // either, unless an earlier change still waited for Asterisk; `live` then says how that went.
    bool unchanged = false;
};

// True for the actions after which the wrappers apply the routing.
bool is_routing_action(std::string_view name);
// True for the trunk actions, after which the outbound registrations are reloaded.
bool is_trunk_action(std::string_view name);

// For the screens, the phone app and plugins: the request as the door received it.
Task<PressResult> press_action(AppState& state, const ActionRequest& request, const ActionTable& table = action_table());

// For the HTTP API: runs the action as an administrator in English, after printing
// "api       {caller} performed {action}" on standard output.
Task<PressResult> apply_api_action(AppState& state, std::string_view caller, std::string_view action,
                                   const std::map<std::string, std::string>& arguments);

}  // namespace quolix
