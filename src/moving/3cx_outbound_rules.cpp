/*
 * Turns the XML of outbound rules into the sorted lists, texts and numbers from which `carry_rule`
 * builds its steps and notes. The rules are gathered and sorted once; then each rule's scope is
 * read before its routes, since a scoped rule is noted and goes no further. The trunk names come
 * from the plan's steps, not from the XML, so the gateways must have been read into the plan by
 * then.
 */
#include "moving/3cx_outbound_rules.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/text.hpp"
#include "moving/3cx_lookups.hpp"
#include "moving/xml_ledger.hpp"

namespace quolix::moving {

std::vector<XmlElement> outbound_rule_elements(XmlElement parent) { return named_children(parent, "OutboundRule"); }

std::int32_t rule_priority(XmlElement rule) {
    return parse_whole_number(child_text(rule, "Priority")).value_or(std::numeric_limits<std::int32_t>::max());
}

void order_by_priority(std::vector<XmlElement>& rules) {
    if (rules.size() < 2) return;
    // Stable, so rules of equal priority, among them those without a readable one, stay in
    // document order: "2", "", "1" becomes "1", "2", "".
    std::stable_sort(rules.begin(), rules.end(),
                     [](XmlElement a, XmlElement b) { return rule_priority(a) < rule_priority(b); });
}

std::vector<std::string> dn_range_texts(XmlElement parent) {
    std::vector<std::string> texts;
    for (XmlElement range : named_children(parent, "DNRange")) {
        const std::string_view from = child_text(range, "From");
        const std::string_view to = child_text(range, "To");
        // A range with neither end still adds an empty text, and that alone makes `carry_rule`
        // treat the rule as limited.
        texts.push_back(to.empty() ? std::string(from) : fmt::format("{} to {}", from, to));
    }
    return texts;
}

std::vector<std::string_view> department_names(XmlElement parent) {
    std::vector<std::string_view> names;
    for (XmlElement group : named_children(parent, "Group")) {
        const auto text = element_text(group);
        // A rule that names only the default group thus has no limits and is carried over.
        if (text && *text != "__DEFAULT__") names.push_back(*text);
    }
    return names;
}

std::vector<std::string> rule_scope_texts(const std::vector<std::string>& ranges,
                                          const std::vector<std::string_view>& names) {
    std::vector<std::string> texts;
    texts.reserve(ranges.size() + names.size());
    for (const std::string& range : ranges) texts.push_back(fmt::format("extension {}", range));
    for (std::string_view name : names) texts.push_back(fmt::format("the department {}", name));
    return texts;
}

std::vector<XmlElement> gateway_routes(XmlElement parent) {
    std::vector<XmlElement> routes;
    // When no route is left, `carry_rule` takes the rule as one that blocks its numbers.
    for (XmlElement route : named_children(parent, "OutboundRoute")) {
        if (!child_text(route, "Gateway").empty()) {
            routes.push_back(route);
        } else {
            account_for(route);  // an empty slot: whatever it says goes nowhere
        }
    }
    return routes;
}

std::vector<std::uint64_t> parse_lengths(std::string_view text) {
    std::vector<std::uint64_t> lengths;
    for (const std::string& piece : split(text, ',')) {
        unsigned long long length = 0;
        // "7, x,11" gives 7 and 11; an empty result means any length to `dial_patterns`.
        if (parse_unsigned(trim(piece), std::numeric_limits<std::uint64_t>::max(), length)) lengths.push_back(length);
    }
    return lengths;
}

std::vector<std::string> owned_texts(const std::vector<std::string_view>& texts) {
    return std::vector<std::string>(texts.begin(), texts.end());
}

std::set<std::string, std::less<>> planned_trunk_names(const std::vector<Step>& steps) {
    std::set<std::string, std::less<>> names;
    for (const Step& step : steps) {
        if (step.action != "trunk.add" || !step.arguments.is_object()) continue;
        const auto name = step.arguments.find("trunk_name");
        // The type is checked first because `get` throws on a value that is not a string.
        if (name != step.arguments.end() && name->is_string()) names.insert(name->get<std::string>());
    }
    return names;
}

}  // namespace quolix::moving
