#include "core/phone_numbers.hpp"

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_control(char32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::string keep_digits(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (is_digit(c)) digits.push_back(c);
    }
    return digits;
}

std::string normalize_number(std::string_view text) {
    const std::string digits = keep_digits(text);
    // Without any digit the whole text stands before the first digit.
    const std::string_view before_first_digit = text.substr(0, text.find_first_of("0123456789"));
    const bool plus = before_first_digit.find('+') != std::string_view::npos;

    const std::string international_prefix = "00";
    std::string_view national;
    bool home = false;
    if (starts_with(digits, international_prefix + std::string(home_country_code))) {
        national = std::string_view(digits).substr(international_prefix.size() + home_country_code.size());
        home = true;
    } else if (plus && starts_with(digits, home_country_code)) {
        national = std::string_view(digits).substr(home_country_code.size());
        home = true;
    }

    if (home) {
        if (starts_with(national, "0")) national.remove_prefix(1);
        return "0" + std::string(national);
    }
    if (plus) return international_prefix + digits;
    return digits;
}

std::string take_clean_chars(std::string_view text, std::size_t count) {
    std::string kept;
    std::size_t taken = 0;
    std::size_t pos = 0;
    while (pos < text.size() && taken < count) {
        char32_t cp = 0;
        const std::size_t len = decode_utf8(text, pos, cp);
        if (len == 0) {
            kept += replacement_character;
            ++taken;
            ++pos;
            continue;
        }
        if (!is_control(cp)) {
            kept.append(text.substr(pos, len));
            ++taken;
        }
        pos += len;
    }
    return kept;
}

std::string clean_caller_name(std::string_view text) {
    return std::string(trim(take_clean_chars(text, caller_name_chars)));
}

std::optional<std::pair<std::string, bool>> pick_nonblank(std::optional<std::string> first,
                                                          std::optional<std::string> second) {
    if (first && !trim(*first).empty()) return std::pair(std::move(*first), true);
    if (second && !trim(*second).empty()) return std::pair(std::move(*second), false);
    return std::nullopt;
}

std::string message_wake_key(std::string_view extension, std::string_view call_id, std::string_view cseq) {
    return fmt::format("msg:{}:{}:{}", extension, call_id, cseq);
}

}  // namespace quolix
