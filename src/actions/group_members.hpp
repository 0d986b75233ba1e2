#pragma once
// A ring group's whole member list at once: the list read from an action's argument, and its
// replacement inside the transaction that stores it, so that a group is never left with part of
// a list. group.members replaces the list of a group that exists; group.add stores the list it is
// given with the new group.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pqxx/pqxx>

#include "actions/action.hpp"
#include "actions/decide.hpp"

namespace quolix {

// The extensions of a member list argument: separated by commas, blanks around each dropped,
// empty entries and repeats left out, in the order given.
std::vector<std::string> read_member_list(std::string_view text);

// The extensions as a sentence names them: joined by ", ".
std::string member_list_text(const std::vector<std::string>& members);

// Makes the members of group `number` exactly `members`, in the caller's transaction: the
// extensions are locked against their removal first, so the list goes in whole or not at all.
// The refusal when one of them is no extension; none once the list is stored.
std::optional<ActionOutcome> replace_group_members(const ActionContext& c, pqxx::work& work, const std::string& number,
                                                   const std::vector<std::string>& members);

// Adds group.members.
void add_group_member_list_actions(ActionTable& table);

}  // namespace quolix
