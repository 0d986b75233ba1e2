#include "actions/removal.hpp"

#include <fmt/format.h>

#include "actions/checks.hpp"
#include "asterisk/voicemail_spool.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

constexpr std::string_view remove_ending = ".remove";

// A kind of thing that can be removed: the kind word (the action's name before ".remove", a
// catalogue text) and the table and key column of its row.
struct RemovalKind {
    std::string_view kind;
    std::string_view table;
    std::string_view column;
};

constexpr RemovalKind removal_kinds[] = {
    {"endpoint", "endpoints", "extension"},  {"user", "users", "username"},
    {"trunk", "trunks", "name"},             {"outbound", "outbound_routes", "pattern"},
    {"inbound", "inbound_routes", "did"},    {"group", "ring_groups", "number"},
    {"queue", "call_queues", "number"},      {"menu", "menus", "number"},
    {"schedule", "schedules", "name"},       {"holiday", "holidays", "name"},
};

// The one delete of a removal; the table and column come only from removal_kinds.
constexpr const char* delete_template = "DELETE FROM {} WHERE {} = $1";

constexpr const char* administrators_sql =
    "SELECT (SELECT count(*) FROM users WHERE is_admin) AS administrators,\n"
    "EXISTS (SELECT 1 FROM users WHERE username = $1 AND is_admin) AS this_one";

const RemovalKind* find_removal_kind(std::string_view action) {
    if (!ends_with(action, remove_ending)) return nullptr;
    auto kind = action.substr(0, action.size() - remove_ending.size());
    for (const auto& candidate : removal_kinds) {
        if (candidate.kind == kind) return &candidate;
    }
    return nullptr;
}

// The rows the delete removed, or the database's error.
Task<Result<long long>> delete_row(DbClient& db, const RemovalKind& kind, std::string_view key) {
    auto sql = fmt::format(fmt::runtime(delete_template), kind.table, kind.column);
    co_return co_await db.run([sql, key = std::string(key)](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        return static_cast<long long>(work.exec_params(sql, key).affected_rows());
    });
}

}  // namespace

Task<Result<bool>> is_only_administrator(DbClient& db, std::string_view username) {
    auto counted = co_await db.run([username = std::string(username)](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        auto row = work.exec_params1(administrators_sql, username);
        return row["administrators"].as<long long>() < 2 && row["this_one"].as<bool>();
    });
    if (!counted) co_return Error::sentence("Could not count the administrators: " + counted.error().text());
    co_return *counted;
}

Task<ActionOutcome> confirmed_removal(ActionContext& c) {
    const auto key = c.args.text("key");
    const RemovalKind* kind = find_removal_kind(c.action);
    if (kind == nullptr) co_return c.done("Nothing here does {other}.", {{"other", c.action}});

    // The first press only asks; nothing is read before the person confirms.
    if (!c.args.yes("confirm")) {
        co_return c.refuse(
            "Remove {key} for good? Nothing that pointed at it will point anywhere. Press the red button underneath to "
            "confirm.",
            {{"key", key}});
    }
    DbClient& db = *c.state.db;

    auto used = co_await what_uses(db, kind->kind, key);
    if (!used) co_return refused(used.error());
    if (used->has_value()) {
        co_return c.refuse("{key} cannot be removed: {used_by}.",
                           {{"key", key}, {"used_by", translate(c.language(), **used)}});
    }

    if (kind->kind == "user") {
        auto only = co_await is_only_administrator(db, key);
        if (!only) co_return refused(only.error());
        if (*only) {
            co_return c.refuse(
                "{key} is the only administrator. Make somebody else one first, or nobody could change anything.",
                {{"key", key}});
        }
    }

    if (kind->kind == "outbound") {
        auto lost = co_await emergency_numbers_lost(
            [&key](const asterisk::DialRoute& route) { return route.pattern == key; });
        if (!lost.empty()) {
            co_return c.refuse(
                "{key} stays: without it {numbers} could not be dialled, and that route cannot be the one removed.",
                {{"key", key}, {"numbers", join_with_or(c.language(), lost)}});
        }
    }

    auto deleted = co_await delete_row(db, *kind, key);
    if (!deleted) {
        co_return c.refuse("Could not remove {key}: {error}", {{"key", key}, {"error", deleted.error().text()}});
    }
    if (*deleted != 1) {
        co_return c.refuse("There was no {kind} called {key}.",
                           {{"kind", translate(c.language(), kind->kind)}, {"key", key}});
    }

    if (kind->kind == "endpoint") {
        auto mailbox_gone = co_await run_blocking(
            [root = c.state.voicemail, key] { return asterisk::remove_mailbox(root, key); });
        if (!mailbox_gone) {
            co_return c.done("{key} is removed, but its messages are still on the machine: {error}",
                             {{"key", key}, {"error", mailbox_gone.error().text()}});
        }
    }
    co_return c.done("{key} is removed.", {{"key", key}});
}

void add_removal_actions(ActionTable& table) {
    for (const auto& kind : removal_kinds) {
        table[fmt::format("{}{}", kind.kind, remove_ending)] = confirmed_removal;
    }
}

}  // namespace quolix
