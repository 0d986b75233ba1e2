/*
 * Asks the database whether the things an action names exist, and whether anything still depends
 * on a thing. The existence checks lock the row they find, so they must run in the same
 * transaction as the write that relies on them. what_uses takes the statements listed for a kind
 * and answers with the reason of the first one that finds a row. A failed statement becomes an
 * error there and in the checks, but the two lookups built on first_text answer it with none.
 */
#include "actions/checks_uses.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include <fmt/format.h>

namespace quolix {
namespace {

// An empty did finds the route that catches every number not listed.
constexpr const char* inbound_target_sql = "SELECT target FROM inbound_routes WHERE did = $1 LIMIT 1";

// The join drops an endpoint that has no user, so such an extension gives no row.
constexpr const char* extension_holder_sql =
    "SELECT u.username FROM endpoints e JOIN users u ON u.id = e.user_id WHERE e.extension = $1 LIMIT 1";

// The row found stays locked until the transaction ends, so the thing cannot be removed before the
// write that names it lands.
constexpr const char* extension_exists_sql = "SELECT 1 FROM endpoints WHERE extension = $1 LIMIT 1 FOR KEY SHARE";
// In PostgreSQL this lock holds off a delete or a change of the row's key, but lets other
// transactions take the same lock. Two numbers can therefore be given one schedule at the same
// time.
constexpr const char* schedule_exists_sql = "SELECT 1 FROM schedules WHERE name = $1 LIMIT 1 FOR KEY SHARE";
constexpr const char* trunk_exists_sql = "SELECT 1 FROM trunks WHERE name = $1 LIMIT 1 FOR KEY SHARE";

// The schedule a number keeps when it names none.
constexpr std::string_view standard_schedule = "Standard";

// One reason a thing is still in use, and the statement that finds it (the key is $1).
struct Use {
    // A clause and not a full sentence; what_uses returns it in these words, untranslated.
    std::string_view reason;
    // It may use $1 more than once but no other parameter, since what_uses binds the key alone.
    const char* sql;
};

// Whether calls are still sent to a number.
constexpr Use target_uses[] = {
    {"a number from outside rings it", "SELECT 1 FROM inbound_routes WHERE target = $1 LIMIT 1"},
    {"a menu key sends callers to it", "SELECT 1 FROM menu_choices WHERE target = $1 LIMIT 1"},
    {"a menu sends callers to it when nothing is pressed",
     "SELECT 1 FROM menus WHERE timeout_target = $1 OR invalid_target = $1 LIMIT 1"},
    {"a schedule rings it outside the hours", "SELECT 1 FROM schedules WHERE closed_target = $1 LIMIT 1"},
    {"a ring group or queue sends the calls nobody took to it",
     "SELECT 1 FROM ring_groups WHERE unanswered = $1\n"
     "UNION ALL SELECT 1 FROM call_queues WHERE unanswered = $1 LIMIT 1"},
    // The setting counts only while no inbound route of the empty did catches every other number.
    {"every other number from outside rings it",
     "SELECT 1 FROM settings WHERE key = 'inbound_target' AND value = $1\n"
     "AND NOT EXISTS (SELECT 1 FROM inbound_routes WHERE did = '') LIMIT 1"},
};

// A mailbox is stored as a target with a prefix: extension 101 is looked for as "mailbox:101"
// here, while target_uses looks for the plain "101". An endpoint needs both lists.
constexpr Use endpoint_member_uses[] = {
    {"it is in a ring group", "SELECT 1 FROM ring_group_members WHERE extension = $1 LIMIT 1"},
    {"it takes calls in a queue", "SELECT 1 FROM call_queue_members WHERE extension = $1 LIMIT 1"},
    {"a ring group or queue sends the calls nobody took to its mailbox",
     "SELECT 1 FROM ring_groups WHERE unanswered = 'mailbox:' || $1\n"
     "UNION ALL SELECT 1 FROM call_queues WHERE unanswered = 'mailbox:' || $1 LIMIT 1"},
};

// A finished call back has done_at set and no longer holds the queue.
constexpr Use queue_callback_use = {"somebody is still waiting for a call back from it",
                                    "SELECT 1 FROM callbacks WHERE queue = $1 AND done_at IS NULL LIMIT 1"};

// fallback_trunks is the comma-separated list read_route_fallbacks builds. It is split before
// comparing so that only whole names match: a route with the fallbacks "north2,south" does not
// hold a trunk called "north".
constexpr Use trunk_uses[] = {
    {"a route still goes out over it",
     "SELECT 1 FROM outbound_routes\n"
     "WHERE trunk_name = $1 OR $1 = ANY (string_to_array(fallback_trunks, ',')) LIMIT 1"},
};

// Whole values are compared, so the key must be the reference exactly as these rows store it.
constexpr Use sound_uses[] = {
    {"a schedule plays it outside the hours", "SELECT 1 FROM schedules WHERE closed_announcement = $1 LIMIT 1"},
    {"a day off plays it", "SELECT 1 FROM holidays WHERE announcement = $1 LIMIT 1"},
    {"a menu plays it", "SELECT 1 FROM menus WHERE announcement = $1 LIMIT 1"},
    {"a number from outside plays it", "SELECT 1 FROM inbound_routes WHERE announcement = $1 LIMIT 1"},
    {"a caller hears it after asking for a call back",
     "SELECT 1 FROM settings WHERE key = 'callback_announcement' AND value = $1 LIMIT 1"},
};

// In the second statement name <> 'Standard' is false for Standard, and PostgreSQL sorts false
// before true, which puts Standard first. Without it, of "Day" and "Night" only "Day" would be
// held by the numbers not listed.
constexpr Use schedule_uses[] = {
    {"a number from outside keeps its hours", "SELECT 1 FROM inbound_routes WHERE schedule = $1 LIMIT 1"},
    // The first schedule (Standard first, then by name) holds every number not listed, while no
    // inbound route of the empty did does.
    {"every other number from outside keeps its hours",
     "SELECT 1 FROM schedules WHERE name = $1\n"
     "AND name = (SELECT name FROM schedules ORDER BY name <> 'Standard', name LIMIT 1)\n"
     "AND NOT EXISTS (SELECT 1 FROM inbound_routes WHERE did = '') LIMIT 1"},
};

// The uses of a kind, in the order they are asked; none for a kind not listed.
std::vector<Use> uses_of(std::string_view kind) {
    std::vector<Use> uses;
    auto add = [&uses](std::span<const Use> more) { uses.insert(uses.end(), more.begin(), more.end()); };
    if (kind == "menu" || kind == "group") {
        add(target_uses);
    } else if (kind == "queue") {
        add(target_uses);
        // Asked last, so a queue that is also a target is reported as a target.
        uses.push_back(queue_callback_use);
    } else if (kind == "endpoint") {
        // The order decides the reason given: an extension that is in a ring group and also rung
        // from outside is reported as being in the group.
        add(endpoint_member_uses);
        add(target_uses);
    } else if (kind == "trunk") {
        add(trunk_uses);
    } else if (kind == "sound") {
        add(sound_uses);
    } else if (kind == "schedule") {
        add(schedule_uses);
    }
    // A kind without a branch above comes out empty, which what_uses reports as not in use. A new
    // kind of thing needs its branch here before its removal can rely on the answer.
    return uses;
}

// Whether the statement finds a row for the value.
Result<bool> has_row(Reader& reader, const char* sql, std::string_view value) {
    // The Result keeps a failed statement apart from one that found no row, and the callers word
    // the two differently.
    return try_statement([&] { return !reader.exec_params(sql, std::string(value)).empty(); });
}

// The first column of the statement's first row for the value; none for no row or a failure.
std::optional<std::string> first_text(Reader& reader, const char* sql, std::string_view value) {
    // Two layers come back: the Result fails when the statement does, and the optional inside it
    // is empty when there is no row. Both returns spell out the optional so that the lambda has
    // one return type.
    auto text = try_statement([&] {
        auto rows = reader.exec_params(sql, std::string(value));
        if (rows.empty()) return std::optional<std::string>();
        return std::optional<std::string>(rows[0][0].as<std::string>());
    });
    // The failure is dropped here, so the callers cannot tell it from a missing row.
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace

std::optional<std::string> inbound_target_of(Reader& reader, std::string_view did) {
    return first_text(reader, inbound_target_sql, did);
}

// None can mean an unknown extension, one without a user, or a failed statement, so it does not
// prove that the extension is free.
std::optional<std::string> extension_holder(Reader& reader, std::string_view extension) {
    return first_text(reader, extension_holder_sql, extension);
}

Status check_extension_exists(Reader& reader, Language language, std::string_view extension) {
    // Empty means that no extension is to be given, so there is nothing to look up.
    if (extension.empty()) return Ok{};
    auto exists = has_row(reader, extension_exists_sql, extension);
    // This tests whether the question could be asked at all; *exists below is the answer to it.
    if (!exists) {
        return Error::sentence(
            say(language, "Could not check the extensions: {error}", {{"error", exists.error().text()}}));
    }
    if (!*exists) {
        return Error::sentence(say(language, "There is no extension {extension}, so nobody can be given it.",
                                   {{"extension", extension}}));
    }
    return Ok{};
}

Result<std::string> read_inbound_schedule(Reader& reader, Language language, const Arguments& args) {
    auto schedule = args.text("inbound_schedule");
    // The standard schedule is looked up like any other, so a number that names none is refused
    // when there is no schedule called Standard.
    if (schedule.empty()) schedule = standard_schedule;
    auto exists = has_row(reader, schedule_exists_sql, schedule);
    if (!exists) return Error::sentence(schedules_error(language, exists.error().text()));
    if (!*exists) {
        return Error::sentence(say(
            language, "There is no schedule called {schedule}. Add it under Schedules first, then route the number.",
            {{"schedule", schedule}}));
    }
    return schedule;
}

Result<std::string> read_route_fallbacks(Reader& reader, Language language, const Arguments& args,
                                         std::string_view trunk) {
    // Starting the list with the route's own trunk lets one search refuse both that trunk as a
    // fallback and the same fallback given twice.
    std::vector<std::string> tried{std::string(trunk)};
    for (std::string_view argument : {"route_fallback_1", "route_fallback_2"}) {
        auto name = args.text(argument);
        // An empty first fallback does not block the second, which then takes its place: the
        // result is "south", with no comma before it.
        if (name.empty()) continue;
        if (std::find(tried.begin(), tried.end(), name) != tried.end()) {
            return Error::sentence(say(language,
                                       "{name} is already tried by this route, so it cannot be tried again. Pick "
                                          "another trunk as the fallback, or none.",
                                          {{"name", name}}));
        }
        auto exists = has_row(reader, trunk_exists_sql, name);
        if (!exists) {
            return Error::sentence(
                say(language, "Could not read the trunks: {error}", {{"error", exists.error().text()}}));
        }
        if (!*exists) {
            return Error::sentence(say(
                language, "There is no trunk called {name} to fall back to. Pick one of the trunks listed, or none.",
                {{"name", name}}));
        }
        tried.push_back(std::move(name));
    }
    std::string fallbacks;
    // Entry 0 is the route's own trunk and is left out: "main", "north" and "south" give
    // "north,south", and no fallbacks give an empty text. trunk_uses splits on the same comma, so
    // the two must change together.
    for (std::size_t i = 1; i < tried.size(); ++i) {
        if (i > 1) fallbacks += ',';
        fallbacks += tried[i];
    }
    return fallbacks;
}

Result<std::optional<std::string>> what_uses(Reader& reader, std::string_view kind, std::string_view key) {
    auto uses = uses_of(kind);
    if (uses.empty()) return std::optional<std::string>();
    auto reason = try_statement([&] {
        for (const auto& use : uses) {
            // The first hit ends the search, so at most one reason is returned even when several
            // hold.
            if (!reader.exec_params(use.sql, std::string(key)).empty()) return std::optional<std::string>(use.reason);
        }
        return std::optional<std::string>();
    });
    // Kept apart from the empty answer, so that a failed check is not read as a thing nobody uses.
    // No language is passed in, so the sentence is English.
    if (!reason) return Error::sentence(fmt::format("Could not check what uses {}: {}", key, reason.error().text()));
    return std::move(*reason);
}

std::string schedules_error(Language language, std::string_view error) {
    return say(language, "Could not check the schedules: {error}", {{"error", error}});
}

}  // namespace quolix
