// The outbound rules of a 3CX configuration: each becomes one route out per dial pattern that its
// prefixes and number lengths give, over the trunk of its first route with up to two fallbacks.
// A rule for some extensions only, or over a gateway that is no trunk here, is noted instead.

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "asterisk/code_points.hpp"
#include "moving/3cx_outbound_rules.hpp"
#include "moving/3cx_sections.hpp"
#include "moving/blocked_numbers.hpp"
#include "moving/dial_digits.hpp"
#include "moving/plan.hpp"
#include "moving/xml_ledger.hpp"

namespace quolix::moving {
namespace {

// A route here falls back to at most this many trunks.
constexpr std::size_t most_fallbacks = 2;

// No dialled number is longer; a longer length would only build an absurdly long pattern.
constexpr std::uint64_t longest_number = 64;

using TrunkNames = std::set<std::string, std::less<>>;

// The fallbacks that can be taken after the route `first`, with a note for every route that
// cannot or that changes the number otherwise than the first.
std::vector<std::string_view> take_fallbacks(std::string_view name, const std::vector<XmlElement>& routes,
                                             std::vector<XmlElement>::const_iterator first_route,
                                             const TrunkNames& trunks, Plan& plan) {
    const XmlElement first = *first_route;
    const std::string_view first_trunk = child_text(first, "Gateway");
    std::vector<std::string_view> fallbacks;
    for (auto route = first_route + 1; route != routes.end(); ++route) {
        const std::string_view trunk = child_text(*route, "Gateway");
        if (!trunks.contains(trunk)) {
            plan.skipped.push_back(fmt::format("outbound rule {} fell back to {}, which was not carried over", name, trunk));
            account_for(*route);
        } else if (fallbacks.size() == most_fallbacks) {
            plan.skipped.push_back(
                fmt::format("outbound rule {} fell back to {} as well; here a route falls back twice", name, trunk));
            account_for(*route);
        } else {
            if (child_text(*route, "StripDigits") != child_text(first, "StripDigits") ||
                child_text(*route, "Prepend") != child_text(first, "Prepend")) {
                plan.skipped.push_back(fmt::format(
                    "outbound rule {} changed the number differently over {}; here a route changes it once, as it does over {}",
                    name, trunk, first_trunk));
            }
            fallbacks.push_back(trunk);
        }
    }
    return fallbacks;
}

// The pattern bases of the prefixes: one character class for single-character prefixes, else
// each prefix on its own; one empty base without prefixes.
std::vector<std::string> pattern_bases(std::string_view prefix_text) {
    const std::vector<std::string> prefixes = owned_texts(split_list(prefix_text));
    if (prefixes.empty()) return {""};
    const bool single_characters =
        prefixes.size() >= 2 && std::all_of(prefixes.begin(), prefixes.end(), [](const std::string& p) { return p.size() == 1; });
    if (single_characters) return {fmt::format("[{}]", fmt::join(prefixes, ""))};
    return prefixes;
}

std::vector<std::string> dial_patterns(XmlElement rule) {
    std::vector<std::uint64_t> lengths = parse_lengths(child_text(rule, "NumberLengths"));
    std::erase_if(lengths, [](std::uint64_t length) { return length > longest_number; });
    std::vector<std::string> patterns;
    for (const std::string& base : pattern_bases(child_text(rule, "Prefix"))) {
        if (lengths.empty()) {
            // Without lengths any number that begins with the prefix went out, the prefix alone
            // too: 110 and 112 are prefixes that are whole numbers. "X." wants at least two more
            // digits, so the prefix with one more digit has a pattern of its own: 112 is among the
            // numbers of a prefix 11.
            if (!base.empty()) {
                patterns.push_back("_" + base);
                patterns.push_back(fmt::format("_{}X", base));
            }
            patterns.push_back(fmt::format("_{}X.", base));
            continue;
        }
        const std::uint64_t base_length = base.starts_with('[') ? 1 : asterisk::code_points(base).size();
        for (std::uint64_t length : lengths) {
            const std::size_t wildcards = length > base_length ? static_cast<std::size_t>(length - base_length) : 0;
            patterns.push_back("_" + base + std::string(wildcards, 'X'));
        }
    }
    return patterns;
}

bool matches_everything(std::string_view pattern) {
    return pattern == "_X." || pattern == "_X!" || pattern == "_." || pattern == "_!";
}

// A rule as the notes name it: by its name, or by its priority where it has none.
std::string outbound_rule_name(XmlElement rule) {
    const std::string_view name = child_text(rule, "Name");
    if (!name.empty()) return std::string(name);
    const std::string_view priority = child_text(rule, "Priority");
    return priority.empty() ? std::string("without a name") : fmt::format("without a name, of priority {}", priority);
}

void carry_rule(XmlElement rule, const TrunkNames& trunks, std::vector<BlockedNumbers>& blocked, Plan& plan) {
    const std::string name = outbound_rule_name(rule);
    const std::vector<std::string> limits =
        rule_scope_texts(dn_range_texts(child_element(rule, "DNRanges")), department_names(child_element(rule, "DNGroups")));
    if (!limits.empty()) {
        plan.skipped.push_back(fmt::format(
            "outbound rule {} applied only to {}; here a route is for every extension, so it was not carried over", name,
            fmt::join(limits, ", ")));
        account_for(rule);
        return;
    }
    const std::vector<XmlElement> routes = gateway_routes(child_element(rule, "OutboundRoutes"));
    if (routes.empty()) {
        // A rule without a gateway kept its numbers from going out: the rules after it never
        // carried them.
        blocked.push_back({.rule = fmt::format("outbound rule {}", name),
                           .prefixes = owned_texts(split_list(child_text(rule, "Prefix"))),
                           .patterns = dial_patterns(rule),
                           .steps_before = plan.steps.size()});
        account_for(rule);
        return;
    }
    // A route over a gateway that is no trunk here is passed over, as 3CX went on to the next
    // route when one could not carry the call: the first over a trunk is the route's own.
    const auto first_route = std::find_if(routes.begin(), routes.end(), [&](XmlElement route) {
        return trunks.contains(child_text(route, "Gateway"));
    });
    std::vector<std::string_view> passed;
    for (auto route = routes.begin(); route != first_route; ++route) {
        passed.push_back(child_text(*route, "Gateway"));
        account_for(*route);
    }
    if (first_route == routes.end()) {
        plan.skipped.push_back(fmt::format("outbound rule {} went out over {}, which {} not carried over", name,
                                           fmt::join(passed, ", then "), passed.size() == 1 ? "was" : "were"));
        account_for(rule);
        return;
    }
    const XmlElement first = *first_route;
    const std::string_view trunk = child_text(first, "Gateway");
    if (!passed.empty()) {
        plan.skipped.push_back(fmt::format(
            "outbound rule {} went out over {} first, which {} not carried over; 3CX went on to the next route when "
            "one could not carry the call, and here the rule goes out over {}",
            name, fmt::join(passed, ", then "), passed.size() == 1 ? "was" : "were", trunk));
    }
    const std::vector<std::string_view> fallbacks = take_fallbacks(name, routes, first_route, trunks, plan);
    const std::string over =
        fallbacks.empty() ? std::string(trunk) : fmt::format("{}, else {}", trunk, fmt::join(fallbacks, ", "));
    const std::string caller = caller_digits(child_text(first, "CallerID"), fmt::format("outbound rule {}", name), plan);

    for (const std::string& pattern : dial_patterns(rule)) {
        if (matches_everything(pattern)) {
            plan.skipped.push_back(
                fmt::format("outbound rule {}: {} is every number there is{}", name, pattern, catch_all_route_words));
            continue;
        }
        add_step(plan, fmt::format("outbound rule {}: {} over {}", name, pattern, over), "outbound.add",
                 {{"route_pattern", pattern},
                  {"route_trunk", trunk},
                  {"route_fallback_1", fallbacks.size() > 0 ? fallbacks[0] : ""},
                  {"route_fallback_2", fallbacks.size() > 1 ? fallbacks[1] : ""},
                  {"route_caller", caller},
                  {"route_position", child_text(rule, "Priority")},
                  {"route_strip", child_text(first, "StripDigits")},
                  {"route_prepend", child_text(first, "Prepend")}});
    }
}

}  // namespace

void read_3cx_outbound_rules(const TenantContext& context, Plan& plan) {
    std::vector<XmlElement> rules = outbound_rule_elements(child_element(context.tenant, "OutboundRules"));
    order_by_priority(rules);
    const TrunkNames trunks = planned_trunk_names(plan.steps);
    std::vector<BlockedNumbers> blocked;
    for (XmlElement rule : rules) carry_rule(rule, trunks, blocked, plan);
    note_blocked_numbers(blocked, plan);
    // The old system dialled out: once the plan is fitted, an emergency number that no route of it
    // carries must not go unnoticed.
    if (!rules.empty()) plan.dials_out = true;
}

}  // namespace quolix::moving
