/*
 * Answers what already holds an internal number, whether a call target leads anywhere, what an
 * outbound pattern would swallow and which emergency numbers a change would strand. Single numbers
 * go through number_taken, one locking probe per table, and the target checks build on it through
 * what_is_on. The checks that need the whole number space read it with one UNION, which takes no
 * row locks. Failed statements come back as Errors, except in the emergency check, where a failed
 * read counts as unknown routes.
 */
#include "actions/checks_numbers.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "asterisk/dial_patterns.hpp"
#include "core/prepared.hpp"

namespace quolix {
namespace {

// The one probe of a named kind; the table and column come only from the NamedKind constants.
// Prepared: a look-up by key, sent for every number a press or a call back names.
// The row found stays locked until the transaction ends: a removal waits for the write the check
// guards, and then sees it.
constexpr const char* taken_template = "SELECT 1 FROM {} WHERE {} = $1 LIMIT 1 FOR KEY SHARE";

// The labels repeat those of the NamedKind constants, so a new kind of number has to be added both
// here and to number_kinds. There is no ORDER BY: the rows come in whatever order the server gives
// them.
constexpr const char* internal_numbers_sql =
    "SELECT extension AS number, 'an extension' AS what FROM endpoints\n"
    "UNION ALL SELECT number, 'a ring group' FROM ring_groups\n"
    "UNION ALL SELECT number, 'a queue' FROM call_queues\n"
    "UNION ALL SELECT number, 'a menu' FROM menus";

constexpr std::string_view or_word = " or ";

bool is_emergency_number(std::string_view number) {
    return std::find(asterisk::emergency_numbers.begin(), asterisk::emergency_numbers.end(), number) !=
           asterisk::emergency_numbers.end();
}

}  // namespace

// Table and column are pasted into the text because SQL cannot bind identifiers, while the value
// is bound as $1. The outer Result tells whether the probe ran, the inner optional whether a row
// was there.
Result<std::optional<std::string>> number_taken(Reader& reader, const NamedKind& kind, std::string_view value) {
    auto sql = fmt::format(fmt::runtime(taken_template), kind.table, kind.column);
    auto found = try_statement([&] { return !exec_prepared_sql(reader, sql.c_str(), std::string(value)).empty(); });
    if (!found) {
        return Error::sentence(fmt::format("Could not check whether {} is free: {}", value, found.error().text()));
    }
    if (!*found) return std::optional<std::string>();
    return std::optional<std::string>(kind.label);
}

Result<std::optional<std::string>> what_is_on(Reader& reader, std::string_view number) {
    for (const auto& kind : number_kinds) {
        auto taken = number_taken(reader, kind, number);
        // A failed probe ends the search as well: going on could report a number as free although
        // one table was never read.
        if (!taken || taken->has_value()) return taken;
    }
    return std::optional<std::string>();
}

Status check_target(Reader& reader, Language language, std::string_view target) {
    // Empty means that no target is set, so it passes without a query.
    if (target.empty()) return Ok{};
    auto on = what_is_on(reader, target);
    if (!on) return on.error();
    if (!on->has_value()) {
        return Error::sentence(
            say(language, "Nothing answers {target}, so a caller sent there reaches nobody.", {{"target", target}}));
    }
    return Ok{};
}

Result<std::string> read_closed_target(Reader& reader, Language language, const Arguments& args) {
    auto target = args.text("closed_target");
    if (target.empty()) return target;
    auto on = what_is_on(reader, target);
    if (!on) return on.error();
    if (!on->has_value()) {
        return Error::sentence(say(language,
                                   "Nothing answers {target}, so nothing can ring there outside the hours. Leave it "
                                   "empty for the announcement.",
                                   {{"target", target}}));
    }
    return target;
}

Result<std::map<std::string, std::string, std::less<>>> read_office_numbers(Reader& reader) {
    return try_statement([&] {
        std::map<std::string, std::string, std::less<>> found;
        for (const auto& row : reader.exec(internal_numbers_sql)) {
            // emplace keeps the label already there when a number turns up twice.
            found.emplace(row["number"].as<std::string>(), row["what"].as<std::string>());
        }
        return found;
    });
}

// With the pattern _2XX and an extension 201, the result is 201 with "an extension". The rows are
// copied out first, so that only the reading runs inside try_statement.
Result<std::optional<CarriedNumber>> find_carried_number(Reader& reader, std::string_view pattern) {
    auto numbers = try_statement([&] {
        std::vector<CarriedNumber> rows;
        for (const auto& row : reader.exec(internal_numbers_sql)) {
            rows.push_back({row["number"].as<std::string>(), row["what"].as<std::string>()});
        }
        return rows;
    });
    if (!numbers) {
        return Error::sentence(
            fmt::format("Could not check what {} would carry away: {}", pattern, numbers.error().text()));
    }
    for (auto& row : *numbers) {
        // A route may carry an emergency number out even if something internal has the same
        // number.
        if (is_emergency_number(row.number)) continue;
        if (asterisk::match_dial_pattern(pattern, row.number)) return std::optional<CarriedNumber>(std::move(row));
    }
    return std::optional<CarriedNumber>();
}

Status check_two_digits(Language language, std::string_view number) {
    // Characters, not bytes: every byte that does not continue a UTF-8 sequence starts one.
    auto characters = std::count_if(number.begin(), number.end(), [](char c) {
        // An é is the two bytes C3 A9; A9 masked with C0 gives 80 and is not counted, so the
        // letter is one character.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    if (characters >= 2) return Ok{};
    return Error::sentence(say(language,
                               "{number} is one digit. What is dialled in the building is routed by the pattern _X., "
                               "which needs two, so no phone here could ring it. Give it two digits or more.",
                               {{"number", number}}));
}

// If one route carries 112 and another 110 and 112, taking away the second names only 110.
std::vector<std::string> emergency_numbers_lost(const std::optional<asterisk::RoutingTables>& live,
                                                const RouteFilter& taken_away) {
    std::span<const std::string_view> emergency(asterisk::emergency_numbers);
    if (!live) return {asterisk::emergency_numbers.begin(), asterisk::emergency_numbers.end()};

    asterisk::RoutingTables after;
    for (const auto& route : live->routes) {
        if (!taken_away(route)) after.routes.push_back(route);
    }
    auto uncarried_before = asterisk::find_uncarried_numbers(emergency, *live);
    std::vector<std::string> lost;
    for (auto& number : asterisk::find_uncarried_numbers(emergency, after)) {
        auto before = std::find(uncarried_before.begin(), uncarried_before.end(), number);
        // A number that was already uncarried before the change is left out here.
        if (before == uncarried_before.end()) lost.push_back(std::move(number));
    }
    return lost;
}

std::vector<std::string> emergency_numbers_lost(Reader& reader, const RouteFilter& taken_away) {
    auto routes = try_statement([&] { return asterisk::read_live_routes(reader); });
    std::optional<asterisk::RoutingTables> live;
    // emplace comes first so that a successful read of no routes still counts as known; before and
    // after are then equal and nothing is named. Only a failed read leaves `live` empty, which
    // names every emergency number.
    if (routes) live.emplace().routes = std::move(*routes);
    return emergency_numbers_lost(live, taken_away);
}

// Three numbers give "a or b or c", without commas, and an empty list gives an empty text.
std::string join_with_or(Language language, const std::vector<std::string>& numbers) {
    std::string joined;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) joined += translate(language, or_word);
        joined += numbers[i];
    }
    return joined;
}

}  // namespace quolix
