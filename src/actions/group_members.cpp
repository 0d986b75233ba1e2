/*
 * Replaces the whole member list of a ring group or a call queue and answers with a sentence about
 * the result. Both actions run through set_members; a MemberListWords gives it the argument names
 * and sentences, and the MemberTable inside that gives it the SQL. The list is parsed first, then
 * one transaction locks the owner's row, and replace_members locks and checks the extensions
 * before it deletes and inserts. Code that calls replace_members on its own has to bring an open
 * transaction.
 */
#include "actions/group_members.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "actions/transaction.hpp"
#include "core/pg_array.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

// Locks the extensions that exist among the list against their removal until the commit.
constexpr const char* lock_extensions_sql =
    "SELECT extension FROM endpoints WHERE extension = ANY($1::text[]) FOR KEY SHARE";

// The arguments and sentences of one kind of member list action.
struct MemberListWords {
    const MemberTable& table;
    std::string_view owner_argument;
    std::string_view list_argument;
    std::string_view nothing_to_change;
    std::string_view no_such;          // {number}
    std::string_view now_nobody;       // {number}
    std::string_view now_these;        // {number} and {members}
    std::string_view owner_word;       // the placeholder of `either_missing` for the group or queue
    std::string_view either_missing;   // {owner_word} and {extension}
};

// Binds a reference to a table defined further down. That is fine because its statements are read
// when an action runs, not while this constant is set up.
const MemberListWords group_member_words{
    .table = ring_group_member_table,
    .owner_argument = "member_group",
    .list_argument = "members",
    .nothing_to_change = "A group and an extension, or there is nothing to change.",
    .no_such = "There is no group {number}.",
    .now_nobody = "Group {number} rings nobody now.",
    .now_these = "Group {number} rings {members} now.",
    .owner_word = "group",
    .either_missing = "Either group {group} or extension {extension} does not exist.",
};

const MemberListWords queue_agent_words{
    .table = queue_agent_table,
    .owner_argument = "agent_queue",
    .list_argument = "agents",
    .nothing_to_change = "A queue and an extension, or there is nothing to change.",
    .no_such = "There is no queue {number}.",
    .now_nobody = "Nobody takes calls from queue {number} now, so it stays out of the dial plan until somebody does.",
    .now_these = "Queue {number} is answered by {members} now.",
    .owner_word = "queue",
    .either_missing = "Either queue {queue} or extension {extension} does not exist.",
};

// The words are taken by reference across suspension points, so they must outlive the task; the
// two constants above do.
Task<ActionOutcome> set_members(ActionContext& c, const MemberListWords& words) {
    const std::string number = c.args.text(words.owner_argument);
    const std::vector<std::string> members = read_member_list(c.args.text(words.list_argument));
    // Only a missing group or queue number is refused here. An empty list goes on, because it
    // means that nobody is to be a member.
    if (number.empty()) co_return c.refuse(words.nothing_to_change);

    co_return co_await in_transaction(
        *c.state.db, {},
        [&](pqxx::work& work) {
            // No row means no such group or queue, which gets its own sentence before any member
            // is touched. A row stays locked while the list below is replaced.
            if (work.exec_params(words.table.lock_owner_sql, number).empty()) {
                return c.refuse(words.no_such, {{"number", number}});
            }
            bool moved = false;
            if (auto refusal = replace_members(c, work, words.table, number, members, &moved)) {
                return std::move(*refusal);
            }
            // Order does not count as a change: with 101 and 102 stored, the list "102, 101"
            // deletes nothing and inserts nothing, so the answer is that nothing changed.
            if (!moved) return c.nothing_changed(number);
            if (members.empty()) return c.done(words.now_nobody, {{"number", number}});
            return c.done(words.now_these, {{"number", number}, {"members", member_list_text(members)}});
        },
        // The extensions were locked and the group or queue too: a refused write is one of them
        // gone all the same.
        [&](const std::string&) {
            return c.refuse(words.either_missing,
                            {{words.owner_word, number}, {"extension", member_list_text(members)}});
        });
}

// The table's entries take just the context, so these two wrappers bind the words that make
// set_members act on a group or on a queue.
Task<ActionOutcome> set_group_members(ActionContext& c) { return set_members(c, group_member_words); }
Task<ActionOutcome> set_queue_agents(ActionContext& c) { return set_members(c, queue_agent_words); }

}  // namespace

const MemberTable ring_group_member_table{
    // Locks the group's row, so that two lists given at once are stored one after the other.
    .lock_owner_sql = "SELECT 1 FROM ring_groups WHERE number = $1 FOR UPDATE",
    .delete_others_sql =
        "DELETE FROM ring_group_members WHERE group_number = $1 AND NOT (extension = ANY($2::text[]))",
    .insert_sql = "INSERT INTO ring_group_members (group_number, extension) VALUES ($1, $2) ON CONFLICT DO NOTHING",
};

const MemberTable queue_agent_table{
    .lock_owner_sql = "SELECT 1 FROM call_queues WHERE number = $1 FOR UPDATE",
    .delete_others_sql =
        "DELETE FROM call_queue_members WHERE queue_number = $1 AND NOT (extension = ANY($2::text[]))",
    // An agent who stays keeps being signed in or paused as they were.
    .insert_sql = "INSERT INTO call_queue_members (queue_number, extension) VALUES ($1, $2) ON CONFLICT DO NOTHING",
};

std::string member_list_text(const std::vector<std::string>& members) {
    return fmt::format("{}", fmt::join(members, ", "));
}

// The vector keeps the order given while the set spots repeats: " 101, 102,,101" gives 101 and
// 102.
std::vector<std::string> read_member_list(std::string_view text) {
    std::vector<std::string> members;
    std::unordered_set<std::string> seen;
    for (const std::string& entry : split(text, ',')) {
        std::string extension(trim(entry));
        // The set stores its own copy of the extension, so the string can still be moved into the
        // vector afterwards. The empty test comes first and keeps blanks out of the set.
        if (extension.empty() || !seen.insert(extension).second) continue;
        members.push_back(std::move(extension));
    }
    return members;
}

std::optional<std::vector<std::string>> member_list_argument(const Arguments& args, std::string_view name) {
    // The raw value is tested because an empty text is a real answer, an empty list, while a value
    // that is not a string counts as not given.
    if (!args.raw(name).is_string()) return std::nullopt;
    return read_member_list(args.text(name));
}

std::optional<ActionOutcome> replace_members(const ActionContext& c, pqxx::work& work, const MemberTable& table,
                                             const std::string& number, const std::vector<std::string>& members,
                                             bool* changed) {
    // One array literal serves both the locking query and the delete, so the extensions checked
    // and the members kept come from the same list.
    const std::string listed = text_array_literal(members);
    std::unordered_set<std::string> existing;
    for (const auto& row : work.exec_params(lock_extensions_sql, listed)) existing.insert(row[0].as<std::string>());
    // Every extension is checked before the first write, so a refusal from here leaves the stored
    // members untouched. The one named is the first missing in the order given.
    for (const std::string& extension : members) {
        if (!existing.contains(extension)) {
            return c.refuse("There is no extension {extension}, so it cannot be put in this list.",
                            {{"extension", extension}});
        }
    }
    // With an empty list no extension equals any element of the array, so the delete takes every
    // member out.
    bool moved = work.exec_params(table.delete_others_sql, number, listed).affected_rows() > 0;
    for (const std::string& extension : members) {
        // A member who stays is skipped by ON CONFLICT and counts no row. With 101 and 102 stored
        // and 102 and 103 given, the delete removes 101, the insert of 102 affects nothing and
        // that of 103 one row, so moved is true.
        if (work.exec_params(table.insert_sql, number, extension).affected_rows() > 0) moved = true;
    }
    // Written only once the list is in, so after a refusal the caller's flag still has its old
    // value.
    if (changed != nullptr) *changed = moved;
    return std::nullopt;
}

// The argument names listed here are the ones set_members reads through the words above, so
// renaming one means changing both places.
void add_member_list_actions(ActionTable& table) {
    table["group.members"] = {set_group_members, {"member_group", "members"}};
    table["queue.agents"] = {set_queue_agents, {"agent_queue", "agents"}};
}

}  // namespace quolix
