#include "actions/checks_stored.hpp"

#include "core/text.hpp"

namespace quolix {
namespace {

constexpr std::string_view too_long_sentence =
    "{field} is at most {most} characters long: Asterisk does not read a longer one as it was stored.";
constexpr std::string_view too_many_bytes_sentence =
    "{field} is at most {most} characters long, and a letter such as ä counts as two: Asterisk does not read a "
    "longer one as it was stored.";

constexpr std::string_view hiding_sentence =
    "{field} holds an invisible character that turns or hides the text around it, such as a right-to-left "
    "override; a name people read does not hold one.";

constexpr std::string_view unseen_sentence =
    "{field} shows as nothing: it holds only characters that are not seen, such as blanks, fillers or a soft hyphen. "
    "Write a name people can read.";

// True for the characters that show nothing where they stand alone: Unicode's white space and
// line and paragraph separators, the characters Unicode lets a display ignore (soft hyphen,
// Hangul fillers, variation selectors, joiners, invisible operators ...), and the blank braille
// pattern.
bool is_unseen(char32_t c) {
    return is_unicode_space(c) || c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 ||
           c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0x2800 || c == 0x3164 ||
           (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) ||
           (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// True when the text is not empty and every character of it is unseen: it would show as nothing.
bool shows_nothing(std::string_view text) {
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = decode_utf8(text, i, c);
        if (length == 0 || !is_unseen(c)) return false;
        i += length;
    }
    return true;
}

// A C1 control in UTF-8: 0xC2 followed by 0x80 to 0x9F.
bool is_c1_control(std::string_view text, std::size_t at) {
    if (static_cast<unsigned char>(text[at]) != 0xC2 || at + 1 >= text.size()) return false;
    auto next = static_cast<unsigned char>(text[at + 1]);
    return next >= 0x80 && next <= 0x9F;
}

// The line separator U+2028 or the paragraph separator U+2029 in UTF-8: E2 80 A8 or E2 80 A9.
// Each ends a line as NEL (a C1 control) does, in whatever reads Unicode's line breaks.
bool is_line_separator(std::string_view text, std::size_t at) {
    return text.substr(at, 2) == "\xE2\x80" && at + 2 < text.size() &&
           (static_cast<unsigned char>(text[at + 2]) == 0xA8 || static_cast<unsigned char>(text[at + 2]) == 0xA9);
}

}  // namespace

bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F || is_c1_control(text, i) || is_line_separator(text, i)) return true;
    }
    return false;
}

std::optional<std::string> first_argument_with_control_character(const Arguments& args) {
    for (const auto& [name, value] : args.all().items()) {
        if (value.is_string() && has_control_character(value.get_ref<const std::string&>())) return name;
    }
    return std::nullopt;
}

bool has_hiding_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = decode_utf8(text, i, c);
        if (length == 0) {
            ++i;
            continue;
        }
        i += length;
        if (c == 0x061C || c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F)) {
            return true;
        }
    }
    return false;
}

std::size_t counted_length(const TextField& field, std::string_view text) {
    if (field.bytes) return text.size();
    // Characters, not bytes: every byte that does not continue a UTF-8 sequence starts one.
    std::size_t characters = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    }
    return characters;
}

Status check_shown_text(Language language, std::string_view label, std::string_view text) {
    if (has_hiding_character(text)) {
        return Error::sentence(say(language, hiding_sentence, {{"field", translate(language, label)}}));
    }
    if (shows_nothing(text)) {
        return Error::sentence(say(language, unseen_sentence, {{"field", translate(language, label)}}));
    }
    return Ok{};
}

Status check_length(Language language, const TextField& field, std::string_view text) {
    if (field.shown) {
        if (auto shown = check_shown_text(language, field.label, text); !shown) return shown;
    }
    if (counted_length(field, text) <= field.most) return Ok{};
    const std::string most = std::to_string(field.most);
    return Error::sentence(say(language, field.bytes ? too_many_bytes_sentence : too_long_sentence,
                               {{"field", translate(language, field.label)}, {"most", most}}));
}

}  // namespace quolix
