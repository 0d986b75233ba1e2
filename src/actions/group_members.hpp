#pragma once
// A ring group's or a queue's whole member list at once: the list read from an action's argument,
// and its replacement inside the transaction that stores it, so that a group or queue is never
// left with part of a list. group.members and queue.agents replace the list of one that exists;
// group.add and queue.add store the list they are given with the new one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pqxx/pqxx>

#include "actions/action.hpp"
#include "actions/decide.hpp"

namespace quolix {

// The statements of one kind of member list. Each takes the group's (or queue's) number as $1;
// the delete takes the extensions to keep as a text array in $2, the insert one extension in $2.
struct MemberTable {
    const char* lock_owner_sql;  // a row when the group or queue exists, locked FOR UPDATE
    const char* delete_others_sql;
    const char* insert_sql;  // does nothing for a member that is in already, so it keeps its state
};

extern const MemberTable ring_group_member_table;
extern const MemberTable queue_agent_table;

// The extensions of a member list argument: separated by commas, blanks around each dropped,
// empty entries and repeats left out, in the order given.
std::vector<std::string> read_member_list(std::string_view text);

// The extensions as a sentence names them: joined by ", ".
std::string member_list_text(const std::vector<std::string>& members);

// Makes the members of `number` exactly `members`, in the caller's transaction: the extensions
// are locked against their removal first, so the list goes in whole or not at all. The refusal
// when one of them is no extension; none once the list is stored. `changed`, when given, is set
// to whether any member went in or out.
std::optional<ActionOutcome> replace_members(const ActionContext& c, pqxx::work& work, const MemberTable& table,
                                             const std::string& number, const std::vector<std::string>& members,
                                             bool* changed = nullptr);

// The member list an add or update is given in its argument `name`; none when the request does
// not name it, so that an update keeps the members as they are (an empty text is nobody).
std::optional<std::vector<std::string>> member_list_argument(const Arguments& args, std::string_view name);

// Adds group.members and queue.agents.
void add_member_list_actions(ActionTable& table);

}  // namespace quolix
