/*
 * Turns the old system's blocking rules into warnings at the head of the plan's notes. For each
 * rule, note_blocked_numbers has carrying_patterns make one sample number per blocked pattern
 * through sample_number and try it against the planned outbound routes that come after the rule;
 * the route patterns that match are named in the note. The plan's steps are read as they stand, so
 * the routes must have been added before the call, and only plan.skipped is changed.
 */
#include "moving/blocked_numbers.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "asterisk/dial_patterns.hpp"
#include "core/text.hpp"

namespace quolix::moving {
namespace {

std::string pattern_argument(const Step& step) {
    const auto pattern = step.arguments.find("route_pattern");
    if (pattern == step.arguments.end() || !pattern->is_string()) return {};
    return std::string(trim(pattern->get_ref<const std::string&>()));
}

// A route step's position; a missing or unreadable one stands where the action puts it, at 100.
std::int64_t position_argument(const Step& step) {
    const auto position = step.arguments.find("route_position");
    if (position == step.arguments.end() || !position->is_string()) return 100;
    return parse_whole_number(position->get_ref<const std::string&>()).value_or(100);
}

// The patterns of the routes planned after the rule that match one of its numbers, each once.
std::vector<std::string> carrying_patterns(const BlockedNumbers& blocked, const Plan& plan) {
    std::vector<std::string> samples;
    for (const std::string& pattern : blocked.patterns) samples.push_back(sample_number(pattern));
    std::vector<std::string> carrying;
    // Without a position, the order of the steps stands for the old order: with steps_before 3 the
    // search starts at index 3, the first step added after the rule. With a position, the whole
    // plan is searched and positions are compared instead.
    const std::size_t first = blocked.position ? 0 : blocked.steps_before;
    for (std::size_t index = first; index < plan.steps.size(); ++index) {
        const Step& step = plan.steps[index];
        if (step.action != "outbound.add") continue;
        // Strictly later: for a rule at 50, a route at 50 is passed over and one at 51 is tested.
        if (blocked.position && !(position_argument(step) > *blocked.position)) continue;
        const std::string pattern = pattern_argument(step);
        const bool carries = std::any_of(samples.begin(), samples.end(), [&](const std::string& sample) {
            return asterisk::match_dial_pattern(pattern, sample);
        });
        if (carries && std::find(carrying.begin(), carrying.end(), pattern) == carrying.end()) {
            carrying.push_back(pattern);
        }
    }
    return carrying;
}

}  // namespace

std::string sample_number(std::string_view pattern) {
    if (!starts_with(pattern, "_")) return std::string(pattern);
    std::string number;
    for (std::size_t at = 1; at < pattern.size(); ++at) {
        const char c = pattern[at];
        if (c == 'X' || c == 'x' || c == 'Z' || c == 'z' || c == 'N' || c == 'n') {
            number += '5';
        } else if (c == '[') {
            // Adds the set's first member and jumps to its closing bracket, so "_0[1-9]X!" gives
            // 015. An empty set adds nothing, and one that is never closed ends the number.
            const std::size_t close = pattern.find(']', at);
            if (at + 1 < pattern.size() && pattern[at + 1] != ']') number += pattern[at + 1];
            if (close == std::string_view::npos) break;
            at = close;
        } else if (c == '.') {
            number += "55555";
            break;
        } else if (c == '!') {
            // "!" also matches when nothing more follows, so the digits collected so far are
            // enough.
            break;
        } else if (c != '-') {
            number += c;
        }
    }
    return number;
}

void note_blocked_numbers(const std::vector<BlockedNumbers>& blocked, Plan& plan) {
    std::vector<std::string> notes;
    for (const BlockedNumbers& rule : blocked) {
        std::string numbers = "every number it was asked to carry";
        if (!rule.prefixes.empty()) {
            numbers = fmt::format("numbers beginning with {}", fmt::join(rule.prefixes, ", "));
        } else if (!rule.patterns.empty()) {
            numbers = fmt::format("the numbers of {}", fmt::join(rule.patterns, ", "));
        }
        const std::vector<std::string> carrying = carrying_patterns(rule, plan);
        const std::string after =
            carrying.empty()
                ? std::string("no route of this plan carries them, but a route this system has already may: look "
                              "under Getting out before the old system is switched off")
                : fmt::format("they will be dialled out over {}: narrow or switch off those routes, or have the "
                              "provider bar the numbers, before the old system is switched off",
                              fmt::join(carrying, ", "));
        notes.push_back(fmt::format(
            "BLOCKED NUMBERS: {} kept {} from going out; a route here cannot turn a number away, so after the move {}",
            rule.rule, numbers, after));
    }
    // One insert for the whole batch keeps the notes in the order of the rules; inserting them
    // singly at the front would reverse them.
    plan.skipped.insert(plan.skipped.begin(), notes.begin(), notes.end());
}

}  // namespace quolix::moving
