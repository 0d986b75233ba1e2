/*
 * Reduces a written caller id to the digits to dial: dial_digits cuts out the part in angle
 * brackets, checks that it is written like a number and strips the punctuation, and caller_digits
 * turns a refusal into an empty id plus a note in the plan.
 */
#include "moving/dial_digits.hpp"

#include <fmt/format.h>

#include "core/phone_numbers.hpp"
#include "core/result.hpp"
#include "core/text.hpp"

namespace quolix::moving {
namespace {

// Digits and what people write between them.
bool written_as_number(std::string_view text) {
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit && c != ' ' && c != '-' && c != '/' && c != '.' && c != '(' && c != ')') return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> dial_digits(std::string_view text) {
    if (std::size_t open = text.rfind('<'); open != std::string_view::npos) {
        text.remove_prefix(open + 1);
        if (std::size_t close = text.find('>'); close != std::string_view::npos) {
            if (!trim(text.substr(close + 1)).empty()) return std::nullopt;
            text = text.substr(0, close);
        }
    }
    text = trim(text);
    const bool plus = starts_with(text, "+");
    // Taken off before the check, since written_as_number accepts no plus; a second one is
    // therefore refused.
    if (plus) text.remove_prefix(1);
    if (!written_as_number(text)) return std::nullopt;
    std::string digits = keep_digits(text);
    // Blank text or bare punctuation counts as an empty id and not as a refusal, so caller_digits
    // adds no note for it; a lone "+" is refused.
    if (digits.empty()) return plus ? std::nullopt : std::optional<std::string>(std::string());
    return plus ? "00" + digits : digits;
}

std::string caller_digits(std::string_view text, std::string_view whose, Plan& plan) {
    std::optional<std::string> digits = dial_digits(text);
    if (digits) return std::move(*digits);
    plan.skipped.push_back(fmt::format("{} showed {} as its caller id, which is not a number, so it shows none here",
                                       whose, debug_quote(std::string(text))));
    return {};
}

}  // namespace quolix::moving
