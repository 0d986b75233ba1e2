#include "actions/removal.hpp"

#include <fmt/format.h>

#include "actions/checks.hpp"
#include "asterisk/removed_mailboxes.hpp"
#include "calls/left_mailboxes.hpp"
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

// The lock and the delete of a removal; the table and column come only from removal_kinds.
constexpr const char* lock_template = "SELECT 1 FROM {} WHERE {} = $1 FOR UPDATE";
constexpr const char* delete_template = "DELETE FROM {} WHERE {} = $1";

// The address an extension's messages are mailed to, read before its row goes: what callers
// still leave for it is mailed there.
constexpr const char* extension_mail_sql = "SELECT mail FROM endpoints WHERE extension = $1";
// The contacts Asterisk stored for a removed extension's phones. Left behind, the number added
// again would be dialled at the old phone's address until they expire, and its new phone would
// not ring.
constexpr const char* extension_contacts_sql = "DELETE FROM ps_contacts WHERE endpoint = $1";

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

// The checks and the delete, in the removal's transaction; an extension's mail address into
// `mail`.
ActionOutcome remove_checked(const ActionContext& c, pqxx::work& work, const RemovalKind& kind,
                             const std::string& key, std::string& mail) {
    // Whether the row is there or not is the delete's to say, after the checks.
    work.exec_params(fmt::format(fmt::runtime(lock_template), kind.table, kind.column), key);

    auto used = what_uses(work, kind.kind, key);
    if (!used) return refused(used.error());
    if (used->has_value()) {
        return c.refuse("{key} cannot be removed: {used_by}.", {{"key", key}, {"used_by", translate(c.language(), **used)}});
    }

    if (kind.kind == "user") {
        auto only = is_only_administrator(work, key);
        if (!only) return refused(only.error());
        if (*only) {
            return c.refuse(
                "{key} is the only administrator. Make somebody else one first, or nobody could change anything.",
                {{"key", key}});
        }
    }

    if (kind.kind == "outbound") {
        auto lost =
            emergency_numbers_lost(work, [&key](const asterisk::DialRoute& route) { return route.pattern == key; });
        if (!lost.empty()) {
            return c.refuse(
                "{key} stays: without it {numbers} could not be dialled, and that route cannot be the one removed.",
                {{"key", key}, {"numbers", join_with_or(c.language(), lost)}});
        }
    }

    if (kind.kind == "endpoint") {
        auto rows = work.exec_params(extension_mail_sql, key);
        if (!rows.empty()) mail = rows[0][0].as<std::string>();
    }
    auto deleted = work.exec_params(fmt::format(fmt::runtime(delete_template), kind.table, kind.column), key);
    if (deleted.affected_rows() != 1) {
        return c.refuse("There was no {kind} called {key}.", {{"kind", translate(c.language(), kind.kind)}, {"key", key}});
    }
    if (kind.kind == "endpoint") {
        work.exec_params(extension_contacts_sql, key);
        calls::list_leaving_mailbox(work, key, mail);
    }
    return c.done("{key} is removed.", {{"key", key}});
}

// The removal of an extension while a caller is leaving a message for it: where that message is
// kept, and where it is mailed.
ActionOutcome kept_for_caller(const ActionContext& c, const std::string& key, const std::string& mail) {
    const std::string kept = asterisk::kept_mailbox_name(key);
    if (mail.empty()) {
        return c.done(
            "{key} is removed. A caller is still leaving a message for it: once they hang up, it waits under "
            "Messages, for {mailbox}.",
            {{"key", key}, {"mailbox", kept}});
    }
    return c.done(
        "{key} is removed. A caller is still leaving a message for it: once they hang up, it waits under Messages, "
        "for {mailbox}, and is mailed to {mail}.",
        {{"key", key}, {"mailbox", kept}, {"mail", mail}});
}

}  // namespace

Result<bool> is_only_administrator(Reader& reader, std::string_view username) {
    auto counted = try_statement([&] {
        auto row = reader.exec_params1(administrators_sql, std::string(username));
        return row["administrators"].as<long long>() < 2 && row["this_one"].as<bool>();
    });
    if (!counted) return Error::sentence("Could not count the administrators: " + counted.error().text());
    return *counted;
}

Task<ActionOutcome> confirmed_removal(ActionContext& c) {
    const auto key = c.args.text("key");
    const RemovalKind* kind = find_removal_kind(c.action);
    if (kind == nullptr) co_return c.refuse("Nothing here does {other}.", {{"other", c.action}});

    // The first press only asks; nothing is read before the person confirms.
    if (!c.args.yes("confirm")) {
        co_return c.refuse(
            "Remove {key} for good? Nothing that pointed at it will point anywhere. Press the red button underneath to "
            "confirm.",
            {{"key", key}});
    }

    // Removing a person can leave no administrator; removing a route can leave an emergency number
    // without a way out. Both checks read other rows, so they wait for each other's writes.
    std::vector<Guard> guards;
    if (kind->kind == "user") guards.push_back(Guard::administrators);
    if (kind->kind == "outbound") guards.push_back(Guard::emergency_routes);

    std::string mail;
    auto outcome = co_await in_transaction(
        *c.state.db, guards, [&](pqxx::work& work) { return remove_checked(c, work, *kind, key, mail); },
        [&](const std::string& error) {
            return c.refuse("Could not remove {key}: {error}", {{"key", key}, {"error", error}});
        });
    if (outcome.refused) co_return outcome;

    if (kind->kind == "endpoint") {
        const Result<bool> recording = co_await run_blocking([root = c.state.voicemail, &key] {
            return calls::empty_leaving_mailbox(root, key, std::chrono::system_clock::now());
        });
        if (!recording) {
            co_return c.done("{key} is removed, but its messages are still on the machine: {error}",
                             {{"key", key}, {"error", recording.error().text()}});
        }
        if (*recording) co_return kept_for_caller(c, key, mail);
    }
    co_return outcome;
}

void add_removal_actions(ActionTable& table) {
    for (const auto& kind : removal_kinds) {
        table[fmt::format("{}{}", kind.kind, remove_ending)] = {confirmed_removal, {"key", "confirm"}};
    }
}

}  // namespace quolix
