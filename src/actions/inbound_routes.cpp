#include "actions/inbound_routes.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "actions/checks.hpp"
#include "actions/named_over_stored.hpp"
#include "actions/steps.hpp"
#include "actions/transaction.hpp"
#include "actions/whole_change.hpp"

namespace quolix {
namespace {

constexpr const char* schedule_hours_sql = "SELECT hours FROM schedules WHERE name = $1";

// The inbound as its update's arguments, so that what a change leaves out stays as stored.
constexpr const char* stored_route_sql =
    "SELECT target AS inbound_target, announcement AS inbound_announcement, priority::text AS inbound_priority\n"
    "FROM inbound_routes WHERE did = $1";

// A did that exists already is pointed anew and switched on.
constexpr const char* upsert_route_sql =
    "INSERT INTO inbound_routes (did, target, announcement, priority, schedule)\n"
    "VALUES ($1, $2, $3, $4, $5)\n"
    "ON CONFLICT (did) DO UPDATE SET target = EXCLUDED.target, announcement = EXCLUDED.announcement,\n"
    "priority = EXCLUDED.priority, schedule = EXCLUDED.schedule, is_active = true";

// A null schedule ($5) keeps the stored one.
// For a number that must be new: a did that exists already changes nothing. Two of these at once
// on one did wait for each other at the table's key, so only one of them inserts.
constexpr const char* insert_new_route_sql =
    "INSERT INTO inbound_routes (did, target, announcement, priority, schedule)\n"
    "VALUES ($1, $2, $3, $4, $5)\n"
    "ON CONFLICT (did) DO NOTHING";

constexpr const char* update_route_sql =
    "UPDATE inbound_routes SET target = $2, announcement = $3, priority = $4,\n"
    "schedule = COALESCE($5::text, schedule)\n"
    "WHERE did = $1";

constexpr const char* toggle_route_sql =
    "UPDATE inbound_routes SET is_active = NOT is_active WHERE did = $1 RETURNING is_active";
// The state before ($2 the one wanted), read in the statement that writes it.
constexpr const char* set_route_switch_sql =
    "UPDATE inbound_routes n SET is_active = $2 FROM inbound_routes o WHERE n.did = o.did AND n.did = $1\n"
    "RETURNING o.is_active";
// The number's own row without its switch: what it is set to, to tell whether a change changed it.
constexpr const char* route_settings_image_sql =
    "SELECT (to_jsonb(r) - 'is_active')::text FROM inbound_routes r WHERE did = $1 FOR UPDATE";

constexpr std::string_view rings_again = "That number rings again.";
constexpr std::string_view switched_off = "That number is switched off. A caller hears the announcement and reaches nobody.";

const SwitchWords number_switch_words{
    .set_sql = set_route_switch_sql,
    .placeholder = "did",
    .now_on = rings_again,
    .now_off = switched_off,
    .no_such = "There is no inbound route for {key}.",
};

constexpr std::string_view any_other_number = "Any other number";

// How the API writes the catch-all's empty did.
constexpr std::string_view catch_all_key = "any";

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
    auto announcement = co_await read_optional_sound(c.language(), c.args.text("inbound_announcement"), sound_places(c.state));
    if (!announcement) co_return announcement.error();
    auto priority = read_priority(c.language(), c.args);
    if (!priority) co_return priority.error();
    co_return SoundAndPriority{std::move(*announcement), *priority};
}

// Accepts a target that something answers. The thing found stays locked until the route is
// stored, so it cannot be removed in between and leave the number ringing nothing.
Status check_rings(const ActionContext& c, Reader& reader, const std::string& target) {
    auto on = what_is_on(reader, target);
    if (!on) return on.error();
    if (!on->has_value()) return Error::sentence(c.say(nothing_answers_sentence, {{"target", target}}));
    return Ok{};
}

// Whether the change reaches Asterisk only after the action has answered: a move's steps are
// brought in once, at the end of the move. A press applies the routing before it answers, and its
// answer says so itself when that failed, so the action speaks of the change as made.
bool applied_later(const ActionContext& c) { return c.request.routing == RoutingApply::by_caller; }

Task<ActionOutcome> add_route(ActionContext& c) {
    const auto did = c.args.text("inbound_did");
    const auto target = c.args.text("inbound_target");
    // The API adds only numbers that are not there yet; a screen points an existing one anew.
    const bool only_new = c.args.yes("inbound_new");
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
    if (!did.empty()) {
        if (auto form = check_inbound_did(c.language(), did); !form) co_return refused(form.error());
    }
    const std::optional<bool> active = wanted_switch(c.args, "inbound_active");
    co_return co_await in_transaction(
        *c.state.db, {},
        [&](pqxx::work& work) {
            if (auto same = same_pattern_stored(work, "inbound_routes", "did", did)) {
                return c.refuse("{did} is the same number to Asterisk as {other}, which is routed already.",
                                {{"did", did}, {"other", *same}});
            }
            if (auto rings = check_rings(c, work, target); !rings) return refused(rings.error());
            auto schedule = read_inbound_schedule(work, c.language(), c.args);
            if (!schedule) return refused(schedule.error());
            if (only_new) {
                const auto added =
                    work.exec_params(insert_new_route_sql, did, target, read->announcement, read->priority, *schedule);
                if (added.affected_rows() == 0 && applied_later(c)) {
                    // A move's number that the office routes already: the office's calls keep
                    // going where they went.
                    return c.refuse("{did} is routed in this office already and keeps ringing {target}.",
                                    {{"did", did_in_words(c.language(), did)},
                                     {"target", inbound_target_of(work, did).value_or(std::string())}});
                }
                if (added.affected_rows() == 0) {
                    return c.refuse("There is already a number {did}. Change it with PUT, or remove it first.",
                                    {{"did", did.empty() ? std::string(catch_all_key) : did}});
                }
            }
            std::optional<std::string> was;
            if (!only_new) {
                was = inbound_target_of(work, did);
                work.exec_params(upsert_route_sql, did, target, read->announcement, read->priority, *schedule);
            }
            ActionOutcome outcome;
            const bool later = applied_later(c);
            if (was && *was != target) {
                outcome = c.done(later ? "{did} rang {was} and rings {target} now, once the routing is applied."
                                       : "{did} rang {was} and rings {target} now.",
                                 {{"did", did_in_words(c.language(), did)}, {"was", *was}, {"target", target}});
            } else if (did.empty()) {
                outcome = c.done(later ? "Anything not named elsewhere rings {target} once the routing is applied."
                                       : "Anything not named elsewhere rings {target} now.",
                                 {{"target", target}});
            } else {
                outcome = c.done(later ? "{did} rings {target} once the routing is applied." : "{did} rings {target} now.",
                                 {{"did", did}, {"target", target}});
            }
            // A schedule nobody picked is still kept: the answer says whose hours, so that closed
            // hours never come as a surprise.
            if (c.args.text("inbound_schedule").empty()) {
                const auto hours = work.exec_params1(schedule_hours_sql, *schedule)[0].as<std::string>();
                outcome.sentence += " " + c.say("It keeps the hours of {schedule}, {hours}; outside them a caller "
                                                "hears the closed announcement. Pick another schedule to change that.",
                                                {{"schedule", *schedule}, {"hours", hours}});
            }
            // A number routed here rings; one asked for off is stored off in the same transaction.
            if (active == false && set_switch(work, set_route_switch_sql, did, false) == true) {
                outcome.sentence += " " + c.say(switched_off);
            }
            return outcome;
        },
        [&](const std::string& error) {
            return c.refuse("Could not route that number: {error}", {{"error", error}});
        });
}

Task<ActionOutcome> update_route(ActionContext& c) {
    const auto key = c.args.text("key");
    const auto target = c.args.text("inbound_target");
    auto read = co_await read_sound_and_priority(c);
    if (!read) co_return refused(read.error());

    if (target.empty()) co_return c.refuse("Pick where this number rings.");
    // The switch a change names is stored with the rest of it, in one transaction.
    const std::optional<bool> active = wanted_switch(c.args, "inbound_active");
    co_return co_await in_transaction(
        *c.state.db, {},
        [&](pqxx::work& work) {
            const std::string before = read_image(work, route_settings_image_sql, key);
            if (auto rings = check_rings(c, work, target); !rings) return refused(rings.error());
            // An empty schedule keeps the one the number keeps now.
            std::optional<std::string> schedule;
            if (!c.args.text("inbound_schedule").empty()) {
                auto named = read_inbound_schedule(work, c.language(), c.args);
                if (!named) return refused(named.error());
                schedule = std::move(*named);
            }
            auto result =
                schedule ? work.exec_params(update_route_sql, key, target, read->announcement, read->priority, *schedule)
                         : work.exec_params(update_route_sql, key, target, read->announcement, read->priority, nullptr);
            if (result.affected_rows() == 0) return c.refuse("There is no inbound route for {key}.", {{"key", key}});
            ChangeTold told;
            told.add_if(read_image(work, route_settings_image_sql, key) != before,
                        c.say(applied_later(c) ? "{did} rings {target} once the routing is applied."
                                               : "{did} rings {target} now.",
                              {{"did", did_in_words(c.language(), key)}, {"target", target}}));
            if (active) {
                if (auto refusal = switch_within(c, work, number_switch_words, key, *active, told)) return std::move(*refusal);
            }
            return told.outcome(c, did_in_words(c.language(), key));
        },
        [&](const std::string& error) {
            return c.refuse("Could not change {key}: {error}", {{"key", key}, {"error", error}});
        });
}

Task<ActionOutcome> toggle_route(ActionContext& c) {
    const auto did = c.args.untrimmed("did");
    auto switched = co_await run_lone_write(*c.state.db, [&](pqxx::nontransaction& work) {
        auto rows = work.exec_params(toggle_route_sql, did);
        if (rows.empty()) return std::optional<bool>();
        return std::optional<bool>(rows[0][0].as<bool>());
    });
    if (!switched) {
        co_return lone_write_failed(switched.error(), [&](const std::string& error) {
            return c.refuse("Could not change it: {error}", {{"error", error}});
        });
    }
    if (!switched->has_value()) co_return c.refuse("There is no such inbound route.");
    co_return c.done(**switched ? rings_again : switched_off);
}

}  // namespace

void add_inbound_route_actions(ActionTable& table) {
    table["inbound.add"] = {add_route,
                            {"inbound_did", "inbound_target", "inbound_announcement", "inbound_schedule",
                             "inbound_priority", "inbound_new", "inbound_active"}};
    // The switch is not read with the stored number: left out, it stays as it is.
    table["inbound.update"] = {
        named_over_stored(stored_route_sql, "There is no inbound route for {key}.", update_route),
        {"key", "inbound_target", "inbound_announcement", "inbound_schedule", "inbound_priority", "inbound_active"}};
    table["inbound.toggle"] = {toggle_route, {"did"}};
}

}  // namespace quolix
