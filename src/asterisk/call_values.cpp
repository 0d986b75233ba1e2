/*
 * Writes dial-plan expressions for values that arrive during a call, and filters stored values at
 * once in C++. The expression builders return plain text that can be nested in further
 * expressions, with doubled braces in their formats printing as single ones.
 */
#include "asterisk/call_values.hpp"

#include <fmt/format.h>

namespace quolix::asterisk {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string number_in(std::string_view name) {
    // FILTER keeps the characters named in its first argument; the first character alone
    // decides whether a "+" leads.
    return fmt::format("${{FILTER(+,${{{}:0:1}})}}${{FILTER(0-9*#,${{{}}})}}", name, name);
}

std::string number_or_invalid(std::string_view name) {
    const std::string number = number_in(name);
    // The number's text goes in twice, as test and as result: LEN gives 0 for an empty number,
    // which IF takes as false, leaving i.
    return fmt::format("${{IF(${{LEN({})}}?{}:i)}}", number, number);
}

std::string word_in(std::string_view name) { return fmt::format("${{FILTER(a-z-,${{{}}})}}", name); }

std::string length_of(std::string_view name) { return fmt::format("${{LEN(${{{}}})}}", name); }

std::string uri_encoded(std::string_view text) { return fmt::format("${{URIENCODE({})}}", text); }

std::string expression_number(std::string_view stored) {
    std::string out;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        // A plus counts only at index 0, so +12+3 comes out as +123.
        if (is_digit(c) || c == '*' || c == '#' || (c == '+' && i == 0)) out += c;
    }
    return out;
}

std::string stored_target(std::string_view stored) {
    // 12,3 filters to 123, which differs from the stored text, so the answer is i.
    if (stored.empty() || expression_number(stored) != stored) return "i";
    return std::string(stored);
}

std::string expression_word(std::string_view stored) {
    std::string out;
    for (char c : stored) {
        if (is_letter(c) || is_digit(c) || c == '-' || c == '_') out += c;
    }
    return out;
}

}  // namespace quolix::asterisk
