#include "actions/inbound_routes.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "actions/checks.hpp"
#include "actions/steps.hpp"

namespace quolix {
namespace {

// A did that exists already is pointed anew and switched on.
constexpr const char* upsert_route_sql =
    "INSERT INTO inbound_routes (did, target, announcement, priority, schedule)\n"
    "VALUES ($1, $2, $3, $4, $5)\n"
    "ON CONFLICT (did) DO UPDATE SET target = EXCLUDED.target, announcement = EXCLUDED.announcement,\n"
    "priority = EXCLUDED.priority, schedule = EXCLUDED.schedule, is_active = true";

// A null schedule ($5) keeps the stored one.
constexpr const char* update_route_sql =
    "UPDATE inbound_routes SET target = $2, announcement = $3, priority = $4,\n"
    "schedule = COALESCE($5::text, schedule)\n"
    "WHERE did = $1";

constexpr const char* toggle_route_sql =
    "UPDATE inbound_routes SET is_active = NOT is_active WHERE did = $1 RETURNING is_active";

constexpr std::string_view any_other_number = "Any other number";

constexpr std::string_view nothing_answers_sentence = "Nothing answers {target}, so nothing can ring there.";

// The did as the sentences name it: the catch-all's empty did is "Any other number".
std::string did_in_words(Language language, const std::string& did) {
    return did.empty() ? std::string(translate(language, any_other_number)) : did;
}

// The announcement and the priority, the first two things both inbound.add and inbound.update read.
struct SoundAndPriority {
    std::string announcement;
    std::int32_t priority = 0;
};

Task<Result<SoundAndPriority>> read_sound_and_priority(ActionContext& c) {
    auto announcement = co_await read_optional_sound(c.language(), c.args.text("inbound_announcement"), c.state.sounds);
    if (!announcement) co_return announcement.error();
    auto priority = read_priority(c.language(), c.args);
    if (!priority) co_return priority.error();
    co_return SoundAndPriority{std::move(*announcement), *priority};
}

// Accepts a target that something answers.
Task<Status> check_rings(ActionContext& c, std::string target) {
    auto on = co_await what_is_on(*c.state.db, target);
    if (!on) co_return on.error();
    if (!on->has_value()) co_return Error::sentence(c.say(nothing_answers_sentence, {{"target", target}}));
    co_return Ok{};
}

Task<ActionOutcome> add_route(ActionContext& c) {
    const auto did = c.args.text("inbound_did");
    const auto target = c.args.text("inbound_target");
    auto read = co_await read_sound_and_priority(c);
    if (!read) co_return refused(read.error());

    if (target.empty()) co_return c.refuse("A number arriving from outside has to ring something.");
    // The empty did is the catch-all and has no form to check.
    if (!did.empty() && !is_pattern_text(did)) {
        co_return c.refuse(
            "{did} is not a number Asterisk can match. A number arriving from outside is digits, or a pattern made "
            "of digits, X, Z, N and a full stop.",
            {{"did", did}});
    }
    auto rings = co_await check_rings(c, target);
    if (!rings) co_return refused(rings.error());

    DbClient& db = *c.state.db;
    auto schedule = co_await read_inbound_schedule(db, c.language(), c.args);
    if (!schedule) co_return refused(schedule.error());
    const auto was = co_await inbound_target_of(db, did);

    auto stored = co_await db.run([&](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        work.exec_params(upsert_route_sql, did, target, read->announcement, read->priority, *schedule);
    });
    if (!stored) co_return c.refuse("Could not route that number: {error}", {{"error", stored.error().text()}});

    if (was && *was != target) {
        co_return c.done("{did} rang {was} and rings {target} now, once the routing is applied.",
                         {{"did", did_in_words(c.language(), did)}, {"was", *was}, {"target", target}});
    }
    if (did.empty()) co_return c.done("Anything not named elsewhere now rings {target}.", {{"target", target}});
    co_return c.done("{did} rings {target} once the routing is applied.", {{"did", did}, {"target", target}});
}

Task<ActionOutcome> update_route(ActionContext& c) {
    const auto key = c.args.text("key");
    const auto target = c.args.text("inbound_target");
    auto read = co_await read_sound_and_priority(c);
    if (!read) co_return refused(read.error());

    if (target.empty()) co_return c.refuse("Pick where this number rings.");
    auto rings = co_await check_rings(c, target);
    if (!rings) co_return refused(rings.error());

    DbClient& db = *c.state.db;
    // An empty schedule keeps the one the number keeps now.
    std::optional<std::string> schedule;
    if (!c.args.text("inbound_schedule").empty()) {
        auto named = co_await read_inbound_schedule(db, c.language(), c.args);
        if (!named) co_return refused(named.error());
        schedule = std::move(*named);
    }

    auto changed = co_await db.run([&](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        auto result = schedule
                          ? work.exec_params(update_route_sql, key, target, read->announcement, read->priority, *schedule)
                          : work.exec_params(update_route_sql, key, target, read->announcement, read->priority, nullptr);
        return static_cast<long long>(result.affected_rows());
    });
    if (!changed) co_return c.refuse("Could not change {key}: {error}", {{"key", key}, {"error", changed.error().text()}});
    if (*changed == 0) co_return c.refuse("There is no inbound route for {key}.", {{"key", key}});
    co_return c.done("{did} rings {target} now.", {{"did", did_in_words(c.language(), key)}, {"target", target}});
}

Task<ActionOutcome> toggle_route(ActionContext& c) {
    const auto did = c.args.untrimmed("did");
    auto switched = co_await c.state.db->run([&](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        auto rows = work.exec_params(toggle_route_sql, did);
        if (rows.empty()) return std::optional<bool>();
        return std::optional<bool>(rows[0][0].as<bool>());
    });
    if (!switched) co_return c.refuse("Could not change it: {error}", {{"error", switched.error().text()}});
    if (!switched->has_value()) co_return c.refuse("There is no such inbound route.");
    if (**switched) co_return c.done("That number rings again.");
    co_return c.done("That number is switched off. A caller hears the announcement and reaches nobody.");
}

}  // namespace

void add_inbound_route_actions(ActionTable& table) {
    table["inbound.add"] = add_route;
    table["inbound.update"] = update_route;
    table["inbound.toggle"] = toggle_route;
}

}  // namespace quolix
