/*
 * Turns the dump's outbound routes into outbound.add steps, one per dial pattern that can be
 * carried, and notes what is lost on the way. Rows are indexed by route id first; then a route's
 * trunks are sorted, reduced to a primary and up to two fallbacks, and combined with its patterns.
 * Which trunks count as carried is read from the trunk.add steps in the plan, so those must be
 * there before the routes are read. Routes without trunk entries are collected and handed on
 * together at the end.
 */
#include "moving/freepbx_outbound_routes.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text.hpp"
#include "moving/blocked_numbers.hpp"
#include "moving/dial_digits.hpp"
#include "moving/freepbx_time_conditions.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

// A missing value and one that does not parse as a whole number both give the fallback, so a
// damaged row still gets a place in the order.
std::int32_t seq_or(std::optional<std::string_view> text, std::int32_t fallback) {
    if (!text) return fallback;
    return parse_whole_number(*text).value_or(fallback);
}

RouteTrunkEntry trunk_entry(const RowMap& row) {
    return {seq_or(row.find("seq"), 0), std::string(row.text("trunk_id"))};
}

// Compares whole patterns, underscore included, so a pattern with something before the wildcard,
// such as "_9.", is not caught and stays an ordinary route.
bool is_catch_all(std::string_view pattern) {
    return pattern == "_X." || pattern == "_X!" || pattern == "_." || pattern == "_!";
}

// The rows of one table by the value of one column, each list in dump order; rows lacking the
// column are left out.
std::unordered_map<std::string_view, std::vector<std::size_t>> rows_by(RowMaps rows, std::string_view column) {
    // The keys are views and the values are positions in `rows`, so the index is usable only while
    // the table's text stays alive and its rows keep their order.
    std::unordered_map<std::string_view, std::vector<std::size_t>> index;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (const std::optional<std::string_view> value = rows[row].find(column)) index[*value].push_back(row);
    }
    return index;
}

const std::vector<std::size_t>& rows_for(const std::unordered_map<std::string_view, std::vector<std::size_t>>& index,
                                         std::string_view key) {
    // The function returns a reference, so a missing key needs a list that outlives the call.
    // Callers can loop over the result without checking whether the route has rows.
    static const std::vector<std::size_t> none;
    auto found = index.find(key);
    return found == index.end() ? none : found->second;
}

// The trunk names that the plan's trunk steps carry over.
std::set<std::string, std::less<>> carried_trunks(const Plan& plan) {
    std::set<std::string, std::less<>> names;
    for (const Step& step : plan.steps) {
        // Steps of other kinds, and trunk steps without a textual name, are passed over, so a
        // trunk missing from this set is treated as not carried.
        if (step.action != "trunk.add" || !step.arguments.is_object()) continue;
        auto name = step.arguments.find("trunk_name");
        if (name != step.arguments.end() && name->is_string()) names.insert(name->get<std::string>());
    }
    return names;
}

// The trunks a route goes out over here, in its order: the first that came over, then at most two
// more to fall back to. A trunk that did not come over is passed over, as the old box passed over
// a trunk it could not use (a switched-off one among them), with a note.
struct RouteTrunks {
    std::string primary;
    // Never more than two, to match the two fallback arguments of the outbound.add step.
    std::vector<std::string> fallbacks;
};

// Walks the entries once, in the order given, so the caller must sort them first. It must also not
// pass an empty list, since the last note names the trunks that were tried. With A switched off
// and B, C, D and E carried over, B becomes the primary, C and D the fallbacks, and A and E each
// end up in a note.
std::optional<RouteTrunks> route_trunks(const DumpContext& context, const std::set<std::string, std::less<>>& carried,
                                        std::string_view route, const std::vector<RouteTrunkEntry>& entries,
                                        Plan& plan) {
    std::optional<RouteTrunks> trunks;
    std::vector<std::string> passed;  // the trunks before the first that came over
    for (const auto& [seq, trunk_id] : entries) {
        const std::optional<RowMap> row = find_trunk_row(context, trunk_id);
        const std::optional<std::string> trunk = trunk_name_by_id(context, trunk_id);
        if (!trunk || !carried.contains(*trunk)) {
            const bool off = row && row->text("disabled") == "on";
            const std::string why = !trunk ? fmt::format("the trunk {}, which the dump does not have", trunk_id)
                                    : off  ? fmt::format("{}, which was switched off", *trunk)
                                           : fmt::format("{}, which was not carried over", *trunk);
            // Once there is a primary, a lost trunk was a fallback and gets its own note. Before
            // that its reason is held back, because the wording depends on whether a later trunk
            // takes its place.
            if (trunks) {
                plan.skipped.push_back(fmt::format("outbound route {} fell back to {}", route, why));
            } else {
                passed.push_back(why);
            }
        } else if (!trunks) {
            trunks = RouteTrunks{.primary = *trunk, .fallbacks = {}};
            if (!passed.empty()) {
                plan.skipped.push_back(fmt::format(
                    "outbound route {} went out first over {}; the old box passed over a trunk it could not use, and "
                    "here the route goes out over {}",
                    route, fmt::join(passed, ", then "), *trunk));
            }
        } else if (trunks->fallbacks.size() == 2) {
            plan.skipped.push_back(
                fmt::format("outbound route {} fell back to {} as well; here a route falls back twice", route, *trunk));
        } else {
            trunks->fallbacks.push_back(*trunk);
        }
    }
    if (trunks) return trunks;
    // Reached when no entry gave a primary, so `passed` holds a reason for every one of them.
    plan.skipped.push_back(fmt::format("outbound route {} went out over {}, and no trunk of it came over, so it was not "
                                       "carried over",
                                       route, fmt::join(passed, ", then ")));
    return std::nullopt;
}

}  // namespace

// Counts how many characters of a dialled number the prefix stands for, which becomes the number
// of digits to strip. A bracketed set matches one character, so it counts once whatever it holds:
// "9[1-3]X" gives 3. A character of several bytes also counts once.
std::size_t pattern_elements(std::string_view prefix) {
    std::size_t count = 0;
    bool in_set = false;
    for (std::size_t at = 0; at < prefix.size();) {
        char32_t character = 0;
        // At least one byte is stepped over even when the decoder reports a length of 0, otherwise
        // the loop would not end.
        const std::size_t length = std::max<std::size_t>(decode_utf8(prefix, at, character), 1);
        const char byte = prefix[at];
        at += length;
        if (byte == '[') {
            ++count;
            in_set = true;
        } else if (byte == ']') {
            in_set = false;
        } else if (!in_set) {
            ++count;
        }
    }
    return count;
}

std::optional<RowMap> find_trunk_row(const DumpContext& context, std::string_view id) {
    return context.rows.find("trunks", "trunkid", id);
}

// None means either that no trunk has this id or that its row lacks the name column; a name that
// is present but empty comes back as an empty string.
std::optional<std::string> trunk_name_by_id(const DumpContext& context, std::string_view id) {
    const std::optional<RowMap> row = find_trunk_row(context, id);
    if (!row) return std::nullopt;
    const std::optional<std::string_view> name = row->find("name");
    if (!name) return std::nullopt;
    return std::string(*name);
}

// A row with prefix 9, pass pattern XXX and prepended digits 0 reads "9XXX becomes 0XXX". The
// prefix is dropped and the pass part appears on both sides.
std::vector<std::string> describe_trunk_dial_patterns(RowMaps patterns, std::string_view trunk_id) {
    std::vector<std::string> texts;
    for (const RowMap row : patterns) {
        // The column lookup gives an optional, so a row without a trunkid compares unequal and is
        // left out.
        if (row.find("trunkid") != trunk_id) continue;
        const std::string_view pass = row.text("match_pattern_pass");
        texts.push_back(fmt::format("{}{} becomes {}{}", row.text("match_pattern_prefix"), pass,
                                    row.text("prepend_digits"), pass));
    }
    return texts;
}

// Gives the entries in dump order, not by seq; a caller that needs the dialling order has to sort
// them.
std::vector<RouteTrunkEntry> route_trunk_entries(RowMaps trunks, std::string_view route_id) {
    std::vector<RouteTrunkEntry> entries;
    for (const RowMap row : trunks) {
        if (row.find("route_id") != route_id) continue;
        entries.push_back(trunk_entry(row));
    }
    return entries;
}

RouteOrder route_order(RowMaps sequence) {
    RouteOrder order;
    // When a route id occurs twice, the later row wins. A sequence that cannot be read becomes
    // 100.
    for (const RowMap row : sequence) order.insert_or_assign(std::string(row.text("route_id")), seq_or(row.find("seq"), 100));
    return order;
}

// A number that dial_digits gives no result for counts like an empty one, and the first user with
// digits ends the search.
bool any_user_caller(RowMaps users) {
    for (const RowMap row : users) {
        if (!dial_digits(row.text("outboundcid")).value_or("").empty()) return true;
    }
    return false;
}

// For each route the notes on caller, PIN and hours come first, so they are written even when the
// route then turns out to have no usable trunk. After that its rows are taken, its trunks chosen
// and its patterns turned into steps.
void read_outbound_routes(const DumpContext& context, Plan& plan) {
    const RowMaps sequence_rows = table_rows(context.tables, "outbound_route_sequence");
    const RouteOrder order = route_order(sequence_rows);
    const auto sequence_of_route = rows_by(sequence_rows, "route_id");
    const RowMaps trunk_rows = table_rows(context.tables, "outbound_route_trunks");
    const RowMaps pattern_rows = table_rows(context.tables, "outbound_route_patterns");
    const auto trunks_of_route = rows_by(trunk_rows, "route_id");
    const auto patterns_of_route = rows_by(pattern_rows, "route_id");
    // Steps added below are outbound routes, so the trunks carried over stay what they are now.
    const std::set<std::string, std::less<>> carried = carried_trunks(plan);
    // Filled in when the first route that forces its caller number needs it, so the users are
    // searched at most once.
    std::optional<bool> users_have_callers;
    std::vector<BlockedNumbers> blocked;

    for (const RowMap route : table_rows(context.tables, "outbound_routes")) {
        context.take(route);
        const std::string_view route_id = route.text("route_id");
        const std::string_view name = route.text("name");
        const std::string caller = caller_digits(route.text("outcid"), fmt::format("outbound route {}", name), plan);

        // Forcing a number matters only when the route has one and some extension has its own to
        // show instead; in other cases nothing changes and no note is written.
        if (to_lower_ascii(route.text("outcid_mode")) == "on" && !caller.empty()) {
            if (!users_have_callers) users_have_callers = any_user_caller(table_rows(context.tables, "users"));
            if (*users_have_callers) {
                plan.skipped.push_back(fmt::format(
                    "outbound route {} forced {} on every call, whatever the extension shows; here an extension that "
                    "has a number of its own shows it, so those numbers go out over this route",
                    name, caller));
            }
        }
        if (!trim(route.text("password")).empty()) {
            plan.skipped.push_back(fmt::format(
                "outbound route {} asked for a PIN before it dialled out; here a route has none, so anybody who can "
                "dial can dial over it",
                name));
        }
        if (const std::string_view group = trim(route.text("time_group_id")); !group.empty()) {
            // The group's entries are the route's hours, which the note names whole.
            context.ledger.take_where(context.tables, "timegroups_details", "timegroupid", group);
            context.ledger.take_where(context.tables, "timegroups_groups", "id", group);
            plan.skipped.push_back(fmt::format(
                "outbound route {} only carried calls during {}; here a route carries them at every hour, so this one "
                "is on around the clock",
                name, time_group_label(context, group)));
        }

        std::vector<RouteTrunkEntry> entries;
        // The route's trunk, sequence and pattern rows are taken before the exits below, so they
        // are accounted for even when the route is blocked or left out.
        for (std::size_t row : rows_for(trunks_of_route, route_id)) {
            context.take(trunk_rows[row]);
            entries.push_back(trunk_entry(trunk_rows[row]));
        }
        for (std::size_t row : rows_for(sequence_of_route, route_id)) context.take(sequence_rows[row]);
        for (std::size_t row : rows_for(patterns_of_route, route_id)) context.take(pattern_rows[row]);
        // The first carried trunk in this order becomes the primary. Entries that compare equal
        // keep their dump order.
        std::stable_sort(entries.begin(), entries.end());
        // A route at sequence 0 gets position 10 and one at 5 gets 15. A route without a sequence
        // row gets 110, the same as one whose sequence is unreadable and was read as 100.
        auto sequence = order.find(std::string(route_id));
        // Wider than the sequence number, so that the largest one still comes after the others.
        const std::int64_t position = sequence == order.end() ? 110 : std::int64_t{sequence->second} + 10;
        if (entries.empty()) {
            // A route without a trunk turned its numbers away, and the routes after it never
            // carried them.
            std::vector<std::string> patterns;
            for (std::size_t row : rows_for(patterns_of_route, route_id)) {
                const RowMap pattern_row = pattern_rows[row];
                patterns.push_back(fmt::format("_{}{}", pattern_row.text("match_pattern_prefix"),
                                               pattern_row.text("match_pattern_pass")));
            }
            // The position goes along because the block has to keep the route's place: it concerns
            // the routes after it, not those before.
            blocked.push_back({.rule = fmt::format("outbound route {}", name),
                               .prefixes = {},
                               .patterns = std::move(patterns),
                               .position = position});
            continue;
        }
        const std::optional<RouteTrunks> trunks = route_trunks(context, carried, name, entries, plan);
        // route_trunks has already written the note that explains why the route is missing.
        if (!trunks) continue;
        const std::string* primary = &trunks->primary;
        const std::vector<std::string>& fallbacks = trunks->fallbacks;

        for (std::size_t row : rows_for(patterns_of_route, route_id)) {
            const RowMap pattern_row = pattern_rows[row];
            const std::string_view prefix = pattern_row.text("match_pattern_prefix");
            const std::string pattern = fmt::format("_{}{}", prefix, pattern_row.text("match_pattern_pass"));
            // Tested before the catch-all check, so a pattern that is both gets this note alone.
            // Leaving the pattern out avoids opening it to callers it was not meant for.
            if (const std::string_view cid = pattern_row.text("match_cid"); !cid.empty()) {
                plan.skipped.push_back(fmt::format(
                    "outbound route {}: {} only applied to calls from {}; this system routes by the number dialled, "
                    "so it was not carried over and a number it took goes out only where another route takes it",
                    name, pattern, cid));
                continue;
            }
            // The pattern is prefix and pass part joined, so an empty prefix with "X." is caught
            // here, while prefix 9 with the same pass part gives "_9X." and goes on.
            if (is_catch_all(pattern)) {
                plan.skipped.push_back(
                    fmt::format("outbound route {}: {} is every number there is{}", name, pattern, catch_all_route_words));
                continue;
            }
            std::string what = fallbacks.empty()
                                   ? fmt::format("outbound route {}: {} over {}", name, pattern, *primary)
                                   : fmt::format("outbound route {}: {} over {}, else {}", name, pattern, *primary,
                                                 fmt::join(fallbacks, ", "));
            // Prefix 9, pass part XXXXXX and prepended digits 0 give the pattern "_9XXXXXX" with a
            // strip of 1 and a prepend of 0, so 9234567 goes out as 0234567. The strip is counted
            // from the prefix alone because the pass part has to reach the trunk. Fallbacks that
            // do not exist are sent as empty strings.
            add_step(plan, std::move(what), "outbound.add",
                     {{"route_pattern", pattern},
                      {"route_trunk", *primary},
                      {"route_fallback_1", fallbacks.size() > 0 ? fallbacks[0] : std::string()},
                      {"route_fallback_2", fallbacks.size() > 1 ? fallbacks[1] : std::string()},
                      {"route_caller", caller},
                      {"route_position", std::to_string(position)},
                      {"route_strip", std::to_string(pattern_elements(prefix))},
                      {"route_prepend", std::string(pattern_row.text("prepend_digits"))}});
        }
    }
    // Runs after the loop, when the plan holds the steps of all the carried routes and the list of
    // blocked ones is complete.
    note_blocked_numbers(blocked, plan);
    // The old system dialled out: once the plan is fitted, an emergency number that no route of
    // it carries (its route limited to some callers, say, or over a trunk that stays behind) must
    // not go unnoticed.
    if (!table_rows(context.tables, "outbound_routes").empty()) plan.dials_out = true;
}

}  // namespace quolix::moving
