#include "actions/outbound_routes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "actions/checks.hpp"
#include "actions/named_over_stored.hpp"
#include "actions/routing_now.hpp"
#include "actions/steps.hpp"
#include "actions/whole_change.hpp"

namespace quolix {
namespace {

// The outbound as its update's arguments, so that what a change leaves out stays as stored.
constexpr const char* stored_outbound_route_sql =
    "SELECT trunk_name AS route_trunk, caller_id AS route_caller, position::text AS route_position,\n"
    "split_part(fallback_trunks, ',', 1) AS route_fallback_1, split_part(fallback_trunks, ',', 2) AS route_fallback_2,\n"
    "strip::text AS route_strip, prepend AS route_prepend FROM outbound_routes WHERE pattern = $1";

constexpr std::int32_t default_position = 100;

// The patterns a route can be given by its shape instead of a pattern of its own.
struct RouteShape {
    std::string_view shape;
    std::string_view pattern;
};

constexpr RouteShape route_shapes[] = {
    {"outside", "_0X."},
    {"international", "_00X."},
    {"emergency", "_11[02]"},
};

constexpr const char* insert_route_sql =
    "INSERT INTO outbound_routes (pattern, trunk_name, caller_id, position, fallback_trunks, strip, prepend)\n"
    "VALUES ($1, $2, $3, $4, $5, $6, $7)";

constexpr const char* update_outbound_route_sql =
    "UPDATE outbound_routes SET trunk_name = $2, caller_id = $3, position = $4, fallback_trunks = $5,\n"
    "strip = $6, prepend = $7\n"
    "WHERE pattern = $1";

constexpr const char* route_trunk_state_sql = "SELECT is_active FROM trunks WHERE name = $1 LIMIT 1";
constexpr const char* route_state_sql = "SELECT is_active FROM outbound_routes WHERE pattern = $1 LIMIT 1";
constexpr const char* switch_route_sql = "UPDATE outbound_routes SET is_active = $2 WHERE pattern = $1";
// The route's own row without its switch: what it is set to, to tell whether a change changed it.
constexpr const char* outbound_route_settings_image_sql =
    "SELECT (to_jsonb(r) - 'is_active')::text FROM outbound_routes r WHERE pattern = $1 FOR UPDATE";

constexpr std::string_view order_sentence =
    "The order is a whole number. Routes are tried from the lowest up, and the first whose pattern matches carries "
    "the call.";
constexpr std::string_view pick_calls_sentence =
    "Pick which calls this route carries, and the trunk that carries them.";

std::optional<std::string_view> shape_pattern(std::string_view shape) {
    for (const auto& candidate : route_shapes) {
        if (candidate.shape == shape) return candidate.pattern;
    }
    return std::nullopt;
}

// The one boolean of the row that the statement finds for the key: none for no row.
std::optional<bool> read_switch(Reader& reader, const char* sql, const std::string& key) {
    auto rows = reader.exec_params(sql, key);
    if (rows.empty()) return std::nullopt;
    return rows[0][0].as<bool>();
}

// The route's values after its pattern, as both the insert and the update write them.
struct RouteValues {
    std::string trunk;
    std::string caller;
    std::int32_t position = default_position;
    std::string fallbacks;
    StripPrepend strip_prepend;
};

// Writes the route with the statement (insert or update); the rows it changed, or the database's
// text for a failed write.
Result<long long> write_route(Reader& reader, const char* sql, const std::string& pattern, const RouteValues& route) {
    return try_statement([&] {
        auto result = reader.exec_params(sql, pattern, route.trunk, route.caller, route.position, route.fallbacks,
                                         route.strip_prepend.strip, route.strip_prepend.prepend);
        return static_cast<long long>(result.affected_rows());
    });
}

// Reads the fallback trunks (locked until the route is stored) and the digits taken off and put
// in front into the route; the first refusal.
std::optional<ActionOutcome> read_fallbacks_and_digits(const ActionContext& c, Reader& reader, const std::string& pattern,
                                                       RouteValues& route) {
    auto fallbacks = read_route_fallbacks(reader, c.language(), c.args, route.trunk);
    if (!fallbacks) return refused(fallbacks.error());
    route.fallbacks = std::move(*fallbacks);
    auto strip_prepend = read_strip_prepend(c.language(), c.args);
    if (!strip_prepend) return refused(strip_prepend.error());
    if (auto left = check_leaves_a_number(c.language(), pattern, *strip_prepend); !left) return refused(left.error());
    route.strip_prepend = std::move(*strip_prepend);
    return std::nullopt;
}

// Switches the route `pattern` on or off in `work`, under the emergency routes' guard: switching
// off is refused when it would leave an emergency number with no way out. The sentence of the
// switch, or the refusal; none when it already was so.
// What a route switched off says: live now when the press applies the routing right after, or
// stored for the routing a move applies at its end.
std::string switched_off_sentence(const ActionContext& c, const std::string& pattern) {
    return routing_left_to_caller(c)
               ? c.say("{pattern} is switched off. Applying the routing makes that real.", {{"pattern", pattern}})
               : c.say("{pattern} is switched off and carries no calls now.", {{"pattern", pattern}});
}

std::variant<std::optional<std::string>, ActionOutcome> switch_route(const ActionContext& c, pqxx::work& work,
                                                                     const std::string& pattern, bool on) {
    auto stored = read_switch(work, route_state_sql, pattern);
    if (!stored) return c.refuse("There is no route {pattern}.", {{"pattern", pattern}});
    if (*stored == on) return std::optional<std::string>();
    if (!on) {
        auto lost =
            emergency_numbers_lost(work, [&pattern](const asterisk::DialRoute& route) { return route.pattern == pattern; });
        if (!lost.empty()) {
            return c.refuse("{pattern} stays on: switching it off would leave {numbers} with no way out of this system.",
                            {{"pattern", pattern}, {"numbers", join_with_or(c.language(), lost)}});
        }
    }
    work.exec_params(switch_route_sql, pattern, on);
    if (on) return std::optional<std::string>(c.say("{pattern} carries calls again.", {{"pattern", pattern}}));
    return std::optional<std::string>(switched_off_sentence(c, pattern));
}

Task<ActionOutcome> add_outbound_route(ActionContext& c) {
    auto pattern = c.args.text("route_pattern");
    RouteValues route{.trunk = c.args.text("route_trunk")};
    auto caller = check_caller_number(c.language(), c.args.text("route_caller"));
    if (!caller) co_return refused(caller.error());
    route.caller = std::move(*caller);

    if (auto position = c.args.text("route_position"); !position.empty()) {
        auto parsed = parse_whole_number(position);
        if (!parsed) co_return c.refuse(order_sentence);
        route.position = *parsed;
    }

    // A pattern of its own wins over the shape.
    if (pattern.empty()) {
        auto from_shape = shape_pattern(c.args.text("route_shape"));
        if (!from_shape) co_return c.refuse(pick_calls_sentence);
        pattern = *from_shape;
    }
    if (route.trunk.empty()) co_return c.refuse(pick_calls_sentence);

    if (!is_pattern_text(pattern)) {
        co_return c.refuse(
            "{pattern} is not something Asterisk can match. A pattern starts with an underscore and is made of digits, "
            "X, Z, N and a full stop.",
            {{"pattern", pattern}});
    }
    if (is_catch_all_pattern(pattern)) {
        co_return c.refuse(
            "{pattern} matches every number there is, and this system already sends anything dialled at the phone "
            "that carries it. A route says what leaves the building: _0X. for an outside line, _00X. for "
            "international.",
            {{"pattern", pattern}});
    }
    if (auto form = check_outbound_pattern(c.language(), pattern); !form) co_return refused(form.error());
    const std::optional<bool> active = wanted_switch(c.args, "route_active");

    // The fallback trunks found stay locked until the route is stored, so they cannot be removed
    // in between and leave the route naming a trunk that is gone.
    auto either = [&] {
        return c.refuse("Either {pattern} already exists, or there is no trunk called {trunk}.",
                        {{"pattern", pattern}, {"trunk", route.trunk}});
    };
    co_return co_await in_transaction(
        *c.state.db, {},
        [&](pqxx::work& work) {
            if (auto same = same_pattern_stored(work, "outbound_routes", "pattern", pattern)) {
                return c.refuse(
                    "{pattern} is the same pattern to Asterisk as the route {other}, so one of the two would never be "
                    "used.",
                    {{"pattern", pattern}, {"other", *same}});
            }
            auto carried = find_carried_number(work, pattern);
            if (!carried) return refused(carried.error());
            if (carried->has_value()) {
                const auto& [number, what] = **carried;
                return c.refuse(
                    "{pattern} would carry {number} out over {trunk}, and {number} is {what} here. Asterisk takes the "
                    "closest matching pattern, so this route beats the one that rings the phone and nobody in the "
                    "building could dial {number} again.",
                    {{"pattern", pattern},
                     {"number", number},
                     {"trunk", route.trunk},
                     {"what", translate(c.language(), what)}});
            }

            if (auto refusal = read_fallbacks_and_digits(c, work, pattern, route)) return std::move(*refusal);

            if (!write_route(work, insert_route_sql, pattern, route)) return either();
            const auto position = std::to_string(route.position);
            // The press applies the routing right after: the route is live when it is answered,
            // unless a move leaves that to its end.
            ActionOutcome made = c.done(routing_left_to_caller(c)
                                            ? "{pattern} goes out over {trunk} at position {position}. It only rings "
                                              "after the routing is applied."
                                            : "{pattern} goes out over {trunk} at position {position} now.",
                                        {{"pattern", pattern}, {"trunk", route.trunk}, {"position", position}});
            // A new route is on; one asked for off is stored off in the same transaction. It was no
            // number's way out before, so none loses one.
            if (active == false) {
                work.exec_params(switch_route_sql, pattern, false);
                made.sentence += ' ';
                made.sentence += switched_off_sentence(c, pattern);
            }
            return made;
        },
        [&](const std::string&) { return either(); });
}

Task<ActionOutcome> update_outbound_route(ActionContext& c) {
    const auto key = c.args.text("key");
    RouteValues route{.trunk = c.args.text("route_trunk")};
    auto caller = check_caller_number(c.language(), c.args.text("route_caller"));
    if (!caller) co_return refused(caller.error());
    route.caller = std::move(*caller);

    const auto position = c.args.text("route_position");
    if (route.trunk.empty()) co_return c.refuse("Pick the trunk that carries these calls.");
    // Unlike a new route, a route that is changed names its position.
    auto parsed = parse_whole_number(position);
    if (!parsed) co_return c.refuse(order_sentence);
    route.position = *parsed;
    // The switch a change names is stored with the rest of it, in one transaction.
    const std::optional<bool> active = wanted_switch(c.args, "route_active");

    // Under the emergency routes' guard: a route moved onto a trunk that is off while another
    // emergency route changes is checked after that change, not beside it.
    co_return co_await in_transaction(
        *c.state.db, {Guard::emergency_routes},
        [&](pqxx::work& work) {
            const std::string before = read_image(work, outbound_route_settings_image_sql, key);
            if (auto refusal = read_fallbacks_and_digits(c, work, key, route)) return std::move(*refusal);

            // A route moved onto a trunk that is off leaves the dial plan. A trunk that is missing
            // is left to the update to meet; a trunk that cannot be read refuses, since nothing
            // then shows that the emergency numbers keep a way out.
            auto trunk_on = try_statement([&] { return read_switch(work, route_trunk_state_sql, route.trunk); });
            if (!trunk_on) {
                return c.refuse("Could not change {key}: {error}", {{"key", key}, {"error", trunk_on.error().text()}});
            }
            if (trunk_on->has_value() && !**trunk_on) {
                auto lost =
                    emergency_numbers_lost(work, [&key](const asterisk::DialRoute& live) { return live.pattern == key; });
                if (!lost.empty()) {
                    return c.refuse(
                        "{key} stays as it is: {trunk} is switched off, and a route over a trunk that is off is no way "
                        "out, so this would leave {numbers} with no way out of this system.",
                        {{"key", key}, {"trunk", route.trunk}, {"numbers", join_with_or(c.language(), lost)}});
                }
            }

            auto changed = write_route(work, update_outbound_route_sql, key, route);
            if (!changed) return c.refuse("There is no trunk called {trunk}.", {{"trunk", route.trunk}});
            if (*changed == 0) return c.refuse("There is no route {key}.", {{"key", key}});
            const auto written_position = std::to_string(route.position);
            ChangeTold told;
            told.add_if(read_image(work, outbound_route_settings_image_sql, key) != before,
                        c.say("{key} goes out over {trunk} at position {position} now.",
                              {{"key", key}, {"trunk", route.trunk}, {"position", written_position}}));
            if (active) {
                auto switched = switch_route(c, work, key, *active);
                if (ActionOutcome* refusal = std::get_if<ActionOutcome>(&switched)) return std::move(*refusal);
                if (auto said = std::get<std::optional<std::string>>(switched)) told.add(std::move(*said));
            }
            return told.outcome(c, key);
        },
        [&](const std::string& error) {
            return c.refuse("Could not change {key}: {error}", {{"key", key}, {"error", error}});
        });
}

Task<ActionOutcome> toggle_outbound_route(ActionContext& c) {
    const auto pattern = c.args.untrimmed("pattern");
    co_return co_await in_transaction(
        *c.state.db, {Guard::emergency_routes},
        [&](pqxx::work& work) {
            auto stored = read_switch(work, route_state_sql, pattern);
            if (!stored) return c.refuse("There is no route {pattern}.", {{"pattern", pattern}});
            auto switched = switch_route(c, work, pattern, !*stored);
            if (ActionOutcome* refusal = std::get_if<ActionOutcome>(&switched)) return std::move(*refusal);
            return ActionOutcome::done(std::get<std::optional<std::string>>(switched).value_or(std::string()));
        },
        [&](const std::string& error) {
            return c.refuse("Could not change {pattern}: {error}", {{"pattern", pattern}, {"error", error}});
        });
}

}  // namespace

void add_outbound_route_actions(ActionTable& table) {
    table["outbound.add"] = {add_outbound_route,
                             {"route_pattern", "route_shape", "route_trunk", "route_fallback_1", "route_fallback_2",
                              "route_caller", "route_position", "route_strip", "route_prepend", "route_active"}};
    // The switch is not read with the stored route: left out, it stays as it is.
    table["outbound.update"] = {named_over_stored(stored_outbound_route_sql, update_outbound_route),
                                {"key", "route_trunk", "route_fallback_1", "route_fallback_2", "route_caller",
                                 "route_position", "route_strip", "route_prepend", "route_active"}};
    table["outbound.toggle"] = {toggle_outbound_route, {"pattern"}};
}

}  // namespace quolix
