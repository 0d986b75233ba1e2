#pragma once
// The confirmed removal of one configured thing: the first press asks, a second press with
// "confirm" "yes" removes the thing unless something still uses it. The ten removal actions of
// endpoints, users, trunks, outbound and inbound routes, ring groups, queues, menus, schedules
// and days off all run it.

#include <string_view>

#include "actions/decide.hpp"
#include "core/db.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix {

// Adds the ten removal actions, "{kind}.remove".
void add_removal_actions(ActionTable& table);

// Removes the thing the argument "key" names, of the kind the action's name gives, once the
// argument "confirm" is "yes".
Task<ActionOutcome> confirmed_removal(ActionContext& c);

// Whether the user is an administrator and nobody else is; a failed count is the English
// sentence "Could not count the administrators: {error}".
Task<Result<bool>> is_only_administrator(DbClient& db, std::string_view username);

}  // namespace quolix
