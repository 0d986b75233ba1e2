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

// Locks the group's row, so that two lists given at once are stored one after the other.
constexpr const char* lock_group_sql = "SELECT 1 FROM ring_groups WHERE number = $1 FOR UPDATE";

// Locks the extensions that exist among the list against their removal until the commit.
constexpr const char* lock_extensions_sql =
    "SELECT extension FROM endpoints WHERE extension = ANY($1::text[]) FOR KEY SHARE";

constexpr const char* delete_others_sql =
    "DELETE FROM ring_group_members WHERE group_number = $1 AND NOT (extension = ANY($2::text[]))";

constexpr const char* insert_member_sql =
    "INSERT INTO ring_group_members (group_number, extension) VALUES ($1, $2) ON CONFLICT DO NOTHING";

Task<ActionOutcome> set_group_members(ActionContext& c) {
    const std::string number = c.args.text("member_group");
    const std::vector<std::string> members = read_member_list(c.args.text("members"));
    if (number.empty()) co_return c.refuse("A group and an extension, or there is nothing to change.");

    co_return co_await in_transaction(
        *c.state.db, {},
        [&](pqxx::work& work) {
            if (work.exec_params(lock_group_sql, number).empty()) {
                return c.refuse("There is no group {number}.", {{"number", number}});
            }
            if (auto refusal = replace_group_members(c, work, number, members)) return std::move(*refusal);
            if (members.empty()) return c.done("Group {number} rings nobody now.", {{"number", number}});
            return c.done("Group {number} rings {members} now.",
                          {{"number", number}, {"members", member_list_text(members)}});
        },
        // The extensions were locked and the group too: a refused write is one of them gone all
        // the same.
        [&](const std::string&) {
            return c.refuse("Either group {group} or extension {extension} does not exist.",
                            {{"group", number}, {"extension", member_list_text(members)}});
        });
}

}  // namespace

std::string member_list_text(const std::vector<std::string>& members) {
    return fmt::format("{}", fmt::join(members, ", "));
}

std::vector<std::string> read_member_list(std::string_view text) {
    std::vector<std::string> members;
    std::unordered_set<std::string> seen;
    for (const std::string& entry : split(text, ',')) {
        std::string extension(trim(entry));
        if (extension.empty() || !seen.insert(extension).second) continue;
        members.push_back(std::move(extension));
    }
    return members;
}

std::optional<ActionOutcome> replace_group_members(const ActionContext& c, pqxx::work& work, const std::string& number,
                                                   const std::vector<std::string>& members) {
    const std::string listed = text_array_literal(members);
    std::unordered_set<std::string> existing;
    for (const auto& row : work.exec_params(lock_extensions_sql, listed)) existing.insert(row[0].as<std::string>());
    for (const std::string& extension : members) {
        if (!existing.contains(extension)) {
            return c.refuse("There is no extension {extension}, so it cannot be put in this list.",
                            {{"extension", extension}});
        }
    }
    work.exec_params(delete_others_sql, number, listed);
    for (const std::string& extension : members) work.exec_params(insert_member_sql, number, extension);
    return std::nullopt;
}

void add_group_member_list_actions(ActionTable& table) { table["group.members"] = set_group_members; }

}  // namespace quolix
