#pragma once
// Bringing a stored change into Asterisk from inside an action whose change goes live at once.

#include <optional>
#include <string>

#include "actions/action.hpp"
#include "core/runtime.hpp"

namespace quolix {

// Applies the routing, unless the request leaves that to its caller (a move being carried over
// applies it once, after its last step). The reason the routing did not go live, in the request's
// language; none when it went live or was left to the caller.
Task<std::optional<std::string>> apply_routing_now(ActionContext& c);

// Whether the request leaves applying the routing to its caller: then the change is stored and
// not live yet, and the action's answer must not say it is.
bool routing_left_to_caller(const ActionContext& c);

}  // namespace quolix
