#include "web/url_text.hpp"

#include "core/text.hpp"

namespace quolix::web {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string percent_decode(std::string_view text, PlusSign plus) {
    // A "+" written as "%2B" stays a plus, so blanks are put in before the escapes are decoded.
    if (plus == PlusSign::blank) return decode_hex_escapes(replace_all(std::string(text), "+", " "), '%');
    return decode_hex_escapes(text, '%');
}

NameValues parse_name_values(std::string_view text) {
    NameValues pairs;
    for (const std::string& piece : split(text, '&')) {
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        const std::string_view name = std::string_view(piece).substr(0, equals);
        const std::string_view value =
            equals == std::string::npos ? std::string_view() : std::string_view(piece).substr(equals + 1);
        pairs.emplace_back(to_text_lossy(percent_decode(name, PlusSign::blank)),
                           to_text_lossy(percent_decode(value, PlusSign::blank)));
    }
    return pairs;
}

std::optional<std::string> unreadable_name_values(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && (i + 2 >= text.size() || !is_hex_digit(text[i + 1]) || !is_hex_digit(text[i + 2])))
            return "invalid percent escape";
    }
    for (const std::string& piece : split(text, '&')) {
        if (!is_valid_utf8(percent_decode(piece, PlusSign::blank))) return "invalid UTF-8";
    }
    return std::nullopt;
}

}  // namespace quolix::web
