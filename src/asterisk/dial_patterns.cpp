#include "asterisk/dial_patterns.hpp"

#include <fmt/format.h>

#include "asterisk/code_points.hpp"

namespace quolix::asterisk {
namespace {

bool is_digit_between(char32_t c, char32_t low, char32_t high) { return c >= low && c <= high; }

// Membership of a set written between "[" and "]": "a-c" is a range when a character follows the
// "-"; every other character, a "-" at either end included, stands for itself.
bool in_set(std::span<const char32_t> set, char32_t c) {
    std::size_t i = 0;
    while (i < set.size()) {
        if (i + 2 < set.size() && set[i + 1] == U'-') {
            if (c >= set[i] && c <= set[i + 2]) return true;
            i += 3;
        } else {
            if (c == set[i]) return true;
            i += 1;
        }
    }
    return false;
}

}  // namespace

bool match_dial_pattern(std::string_view pattern, std::string_view number) {
    if (pattern.empty() || pattern.front() != '_') return pattern == number;
    const std::vector<char32_t> wanted = code_points(pattern.substr(1));
    const std::vector<char32_t> given = code_points(number);
    std::size_t at = 0;  // the next character of the number
    std::size_t p = 0;
    while (p < wanted.size()) {
        char32_t rule = wanted[p];
        if (rule == U'-') {
            ++p;
            continue;
        }
        if (rule == U'!') return true;
        if (rule == U'.') return at < given.size();
        if (at == given.size()) return false;
        char32_t c = given[at];
        bool fits;
        if (rule == U'[') {
            std::size_t close = p + 1;
            while (close < wanted.size() && wanted[close] != U']') ++close;
            fits = in_set(std::span(wanted).subspan(p + 1, close - (p + 1)), c);
            p = close < wanted.size() ? close + 1 : close;
        } else {
            switch (rule) {
            case U'X': case U'x': fits = is_digit_between(c, U'0', U'9'); break;
            case U'Z': case U'z': fits = is_digit_between(c, U'1', U'9'); break;
            case U'N': case U'n': fits = is_digit_between(c, U'2', U'9'); break;
            default: fits = c == rule; break;
            }
            ++p;
        }
        if (!fits) return false;
        ++at;
    }
    return at == given.size();
}

std::size_t shortest_dial_number(std::string_view pattern) {
    if (pattern.empty() || pattern.front() != '_') return code_points(pattern).size();
    const std::vector<char32_t> wanted = code_points(pattern.substr(1));
    std::size_t length = 0;
    std::size_t p = 0;
    while (p < wanted.size()) {
        const char32_t rule = wanted[p];
        if (rule == U'-') {
            ++p;
            continue;
        }
        if (rule == U'!') return length;
        if (rule == U'.') return length + 1;
        if (rule == U'[') {
            std::size_t close = p + 1;
            while (close < wanted.size() && wanted[close] != U']') ++close;
            p = close < wanted.size() ? close + 1 : close;
        } else {
            ++p;
        }
        ++length;
    }
    return length;
}

std::vector<std::string> find_uncarried_numbers(std::span<const std::string_view> numbers, const RoutingTables& tables) {
    std::vector<std::string> uncarried;
    for (std::string_view number : numbers) {
        bool carried = false;
        for (const auto& route : tables.routes) {
            if (match_dial_pattern(route.pattern, number)) {
                carried = true;
                break;
            }
        }
        if (!carried) uncarried.emplace_back(number);
    }
    return uncarried;
}

std::vector<std::string> trunk_chain(const DialRoute& route) {
    std::vector<std::string> chain{route.trunk_name};
    chain.insert(chain.end(), route.fallback_trunks.begin(), route.fallback_trunks.end());
    return chain;
}

std::string dial_expression(const DialRoute& route) {
    if (route.strip <= 0) return fmt::format("{}${{EXTEN}}", route.prepend);
    return fmt::format("{}${{EXTEN:{}}}", route.prepend, route.strip);
}

}  // namespace quolix::asterisk
