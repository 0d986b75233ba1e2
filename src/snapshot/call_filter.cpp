/*
 * Turns the call list's arguments into a filter, and the filter into an SQL condition with its
 * parameters. rename_calls_query maps plain query keys to the argument names that
 * read_calls_filter looks up, and build_calls_condition then works from the filter alone. The
 * period and outcome only choose between fixed pieces of SQL, while the typed text and the queue
 * travel as numbered parameters. The pieces expect the calls table under the alias c.
 */
#include "snapshot/call_filter.hpp"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/like_pattern.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

// The trimmed value of the key; empty when the key is absent.
std::string trimmed(const ArgumentMap& arguments, const std::string& key) {
    auto found = arguments.find(key);
    return found == arguments.end() ? std::string() : std::string(trim(found->second));
}

// The word when it is one of the known ones, else the fallback.
template <std::size_t N>
std::string one_of(std::string word, const std::array<std::string_view, N>& known, std::string_view fallback) {
    // The comparison is exact, so a word in other capitals gets the fallback.
    for (auto k : known) {
        if (word == k) return word;
    }
    return std::string(fallback);
}

// "week" is the seven whole days before today, while the last line, for "7" and unknown words,
// runs back from this moment: at 15:00 on the 10th, "week" covers the 3rd to the 9th, and the
// default starts on the 3rd at 15:00.
std::string_view period_part(const std::string& since) {
    if (since == "today") return "c.started_at >= date_trunc('day', now())";
    if (since == "30") return "c.started_at > now() - interval '30 days'";
    if (since == "all") return "true";
    if (since == "yesterday") {
        return "c.started_at >= date_trunc('day', now()) - interval '1 day'\n"
               "                            AND c.started_at < date_trunc('day', now())";
    }
    if (since == "week") {
        return "c.started_at >= date_trunc('day', now()) - interval '7 days'\n"
               "                       AND c.started_at < date_trunc('day', now())";
    }
    return "c.started_at > now() - interval '7 days'";
}

// A call the caller gave up is kept out of "missed", so that it shows only under "abandoned". An
// unknown word selects every outcome.
std::string_view outcome_part(const std::string& only) {
    if (only == "answered") return "c.human_answered_at IS NOT NULL";
    if (only == "missed") return "c.human_answered_at IS NULL AND NOT c.abandoned";
    if (only == "abandoned") return "c.abandoned";
    if (only == "recorded") return "EXISTS (SELECT 1 FROM recordings r WHERE r.call_id = c.id)";
    return "true";
}

}  // namespace

CallsFilter read_calls_filter(const ArgumentMap& arguments) {
    constexpr std::array<std::string_view, 3> periods = {"today", "30", "all"};
    constexpr std::array<std::string_view, 4> outcomes = {"answered", "missed", "abandoned", "recorded"};
    return {
        .filter = trimmed(arguments, "calls_filter"),
        .queue = trimmed(arguments, "calls_queue"),
        .since = one_of(trimmed(arguments, "calls_since"), periods, "7"),
        .only = one_of(trimmed(arguments, "calls_only"), outcomes, "all"),
    };
}

ArgumentMap rename_calls_query(const ArgumentMap& query) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 4> keys = {{
        {"since", "calls_since"},
        {"only", "calls_only"},
        {"queue", "calls_queue"},
        {"filter", "calls_filter"},
    }};
    ArgumentMap arguments;
    for (auto [query_key, argument_key] : keys) {
        auto found = query.find(std::string(query_key));
        // An absent key stays absent, and read_calls_filter then takes its default; keys outside
        // the table are dropped.
        if (found != query.end()) arguments[std::string(argument_key)] = found->second;
    }
    return arguments;
}

CallsCondition build_calls_condition(const CallsFilter& filter) {
    // These two parts are present for every filter, "true" when they select nothing, so the
    // condition is never empty.
    std::vector<std::string> parts = {std::string(period_part(filter.since)), std::string(outcome_part(filter.only))};
    std::vector<std::string> params;
    if (!filter.filter.empty()) {
        // The text is found as typed: a "%" or "_" in it is no wildcard.
        params.push_back(like_anywhere(filter.filter));
        // The number is taken after the push, as parameters count from 1. The one pattern serves
        // all four comparisons.
        std::size_t n = params.size();
        parts.push_back(fmt::format(
            "(c.from_number ILIKE ${0} OR c.dialled ILIKE ${0} OR c.answered_by ILIKE ${0}\n"
            "                  OR EXISTS (SELECT 1 FROM contacts ct WHERE ct.number = c.from_number AND ct.name ILIKE ${0}))",
            n));
    }
    // The placeholder follows from how many parameters came before: the queue is $2 after a search
    // text and $1 without one. Callers that add their own parameters must append them, or these
    // numbers shift.
    if (!filter.queue.empty()) {
        params.push_back(filter.queue);
        // Every queue the call waited in, not only the last; a call written down before calls kept
        // each has its one queue.
        parts.push_back(fmt::format(
            "(c.queue = ${0} OR c.queue_stays @> jsonb_build_array(jsonb_build_object('queue', ${0}::text)))",
            params.size()));
    }
    std::string condition;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) condition += " AND ";
        // AND binds tighter than OR, which is why the parts holding an OR bring their own
        // parentheses.
        condition += parts[i];
    }
    return {std::move(condition), std::move(params)};
}

}  // namespace quolix
