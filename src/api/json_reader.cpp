/*
 * Walks a JSON text forward from one position, `at_`, and hands each value straight to the
 * caller's variables. The typed reads look at the byte ahead, take the value, and on a mismatch
 * work out what stands there instead, so that the complaint can name it. Lists and objects run
 * through the header's loops, which call back for each item. Failure travels up as false while the
 * first complaint stays in the cursor, so a caller has to stop at false. Complaints take their
 * path from the stack of entered fields and indexes, which must match the value being read at that
 * moment.
 */
#include "api/json_reader.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "actions/checks_stored.hpp"
#include "core/language.hpp"
#include "core/result.hpp"
#include "core/text.hpp"

namespace quolix::api {
namespace {

// Deeper than this, a skipped value is refused: reading it would only spend the stack.
constexpr std::size_t deepest_value = 128;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is no hex digit, which the caller must rule out before it adds the
// digit to an unsigned number.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A number with a fraction or an exponent, the way the complaints write it: always with a point.
std::string floating_text(std::string_view literal) {
    double value = 0;
    const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    // A literal too large for a double, such as 1e999, is quoted as it was sent.
    if (error != std::errc() || !std::isfinite(value)) return std::string(literal);
    std::string text = fmt::format("{}", value);
    // A whole value is formatted without a point: 1e2 becomes "100", and ".0" keeps it from
    // reading like an integer. 1e30 becomes "1e+30", which already shows what it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string Complaint::text() const {
    std::string out = path.empty() ? std::string() : path + ": ";
    return out + fmt::format("{} at line {} column {}", message, line, column);
}

void JsonCursor::skip_blanks() {
    while (!at_end() && is_blank(text_[at_])) ++at_;
}

bool JsonCursor::fail(ComplaintKind kind, std::string message, bool at_peek) {
    // Callers may fail again on the way out; the complaint nearest the cause is kept.
    if (complaint_) return false;
    Complaint complaint{.kind = kind, .message = std::move(message)};
    std::size_t line_start = 0;
    // Lines are counted only here, by going over the read bytes again, so the reading itself keeps
    // no counters. The check above makes this happen once at most.
    for (std::size_t i = 0; i < at_; ++i) {
        if (text_[i] == '\n') {
            ++complaint.line;
            line_start = i + 1;
        }
    }
    // In {"a":x} the reader stands at offset 5 when it meets the x: `at_peek` gives column 6, the
    // x itself, and without it column 5, the colon. At the end there is no byte ahead to point at,
    // so nothing is added.
    complaint.column = at_ - line_start + (at_peek && !at_end() ? 1 : 0);
    complaint.path = path_text();
    complaint_ = std::move(complaint);
    return false;
}

std::string JsonCursor::path_text() const {
    std::string path;
    for (const PathPiece& piece : path_) {
        // An index brings its own brackets and takes no point before it: "members", "[2]" and
        // "port" give "members[2].port".
        if (!piece.index && !path.empty()) path += '.';
        path += piece.text;
    }
    return path;
}

// The same sentences decide answers for an argument, here naming the body's field.
void JsonCursor::note_unstorable(std::string_view text) {
    if (!judge_texts_ || unstorable_ || !has_control_character(text)) return;
    const std::string path = path_text();
    const bool line_break = text.find_first_of("\r\n") != std::string_view::npos;
    const std::string_view english =
        line_break ? "{name} is one line, and this is more than one."
                   : "{name} holds a control character such as NUL or escape, which no stored text holds: Asterisk "
                     "would not read it as it was sent.";
    // Line and column keep their defaults, since this complaint is answered by its message alone,
    // which already names the path.
    unstorable_ = Complaint{.kind = ComplaintKind::unstorable,
                            .message = say(Language::english, english, {{"name", path}}),
                            .path = path};
}

bool JsonCursor::fail_value_start() {
    if (at_end()) return fail(ComplaintKind::syntax, "EOF while parsing a value");
    return fail(ComplaintKind::syntax, "expected value", true);
}

void JsonCursor::enter_field(std::string_view name) { path_.push_back({std::string(name), false}); }

void JsonCursor::enter_index(std::size_t index) { path_.push_back({fmt::format("[{}]", index), true}); }

bool JsonCursor::read_literal(std::string_view word) {
    // Only the word itself is compared. "nul" ends too early and "nulx" fails at the x, but
    // "nullx" passes here and leaves the x to whoever checks what follows the value.
    for (char expected : word) {
        if (at_end()) return fail(ComplaintKind::syntax, "EOF while parsing a value");
        if (peek() != expected) return fail(ComplaintKind::syntax, "expected ident", true);
        advance();
    }
    return true;
}

bool JsonCursor::take_null(bool& was_null) {
    skip_blanks();
    // True means only that nothing failed; whether a null was read is in `was_null`. At the end of
    // the text `peek` gives '\0', so this succeeds and the next read reports the end.
    was_null = peek() == 'n';
    return !was_null || read_literal("null");
}

bool JsonCursor::read_hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        if (at_end()) return fail(ComplaintKind::syntax, "unexpected end of hex escape");
        const int digit = hex_value(peek());
        if (digit < 0) return fail(ComplaintKind::syntax, "invalid escape", true);
        // Each digit moves the earlier ones up four bits: 00E9 goes 0, 0, 14, then 14 * 16 + 9 =
        // 233.
        out = out * 16 + static_cast<std::uint32_t>(digit);
        advance();
    }
    return true;
}

bool JsonCursor::read_string(std::string& out) {
    advance();  // the opening quote
    out.clear();
    // The UTF-8 check at the end takes the bytes from here up to the closing quote: for "ab" at
    // the start of the text, 4 - 1 - 1 = 2 bytes.
    const std::size_t start = at_;
    for (;;) {
        if (at_end()) return fail(ComplaintKind::syntax, "EOF while parsing a string");
        const char c = peek();
        if (c == '"') {
            advance();
            break;
        }
        // Without the cast, a platform with signed char would see the bytes of any non-ASCII
        // letter as negative and refuse them as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            return fail(ComplaintKind::syntax, "control character (\\u0000-\\u001F) found while parsing a string", true);
        }
        advance();
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (at_end()) return fail(ComplaintKind::syntax, "EOF while parsing a string");
        const char escaped = peek();
        advance();
        switch (escaped) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            std::uint32_t code = 0;
            if (!read_hex4(code)) return false;
            // A low surrogate means something only after a high one, so one that comes first is
            // refused.
            if (code >= 0xDC00 && code <= 0xDFFF) return fail(ComplaintKind::syntax, "invalid unicode code point");
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (peek() != '\\' || at_ + 1 >= text_.size() || text_[at_ + 1] != 'u') {
                    return fail(ComplaintKind::syntax, "lone leading surrogate in hex escape");
                }
                advance();
                advance();
                std::uint32_t low = 0;
                if (!read_hex4(low)) return false;
                if (low < 0xDC00 || low > 0xDFFF) return fail(ComplaintKind::syntax, "invalid unicode code point");
                // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            append_utf8(out, static_cast<char32_t>(code));
            break;
        }
        default:
            // The escaped byte has been passed already; stepping back puts the column on it and
            // not on the byte after.
            --at_;
            return fail(ComplaintKind::syntax, "invalid escape", true);
        }
    }
    // The raw bytes between the quotes must be UTF-8; escapes always give UTF-8.
    if (!is_valid_utf8(text_.substr(start, at_ - start - 1))) {
        return fail(ComplaintKind::syntax, "invalid unicode code point");
    }
    return true;
}

// Checks the number against JSON's grammar and keeps its text unconverted, so the caller can apply
// its own range and quote the number as sent.
bool JsonCursor::read_number(Number& out) {
    const std::size_t start = at_;
    if (peek() == '-') advance();
    if (at_end()) return fail(ComplaintKind::syntax, "EOF while parsing a value");
    if (!is_digit(peek())) return fail(ComplaintKind::syntax, "invalid number", true);
    if (peek() == '0') {
        advance();
        // JSON allows no digit after a leading zero: 0 and 0.5 pass, 01 does not.
        if (is_digit(peek())) return fail(ComplaintKind::syntax, "invalid number", true);
    } else {
        while (is_digit(peek())) advance();
    }
    // The spelling decides, not the value: 1.0 and 1e2 count as floating point and are refused
    // where an integer is expected.
    out.integral = true;
    if (peek() == '.') {
        out.integral = false;
        advance();
        if (at_end()) return fail(ComplaintKind::syntax, "EOF while parsing a value");
        if (!is_digit(peek())) return fail(ComplaintKind::syntax, "invalid number", true);
        while (is_digit(peek())) advance();
    }
    if (peek() == 'e' || peek() == 'E') {
        out.integral = false;
        advance();
        if (peek() == '+' || peek() == '-') advance();
        if (at_end()) return fail(ComplaintKind::syntax, "EOF while parsing a value");
        if (!is_digit(peek())) return fail(ComplaintKind::syntax, "invalid number", true);
        while (is_digit(peek())) advance();
    }
    out.text = std::string(text_.substr(start, at_ - start));
    return true;
}

// Scalars are read to their end so that a broken one, such as "tru", is reported as bad syntax and
// not as a wrong type. For a list or an object the opening byte is enough, as the reading ends
// with the complaint anyway.
bool JsonCursor::describe_found(std::string& found) {
    skip_blanks();
    switch (peek()) {
    case 'n':
        found = "null";
        return read_literal("null");
    case 't':
        found = "boolean `true`";
        return read_literal("true");
    case 'f':
        found = "boolean `false`";
        return read_literal("false");
    case '"': {
        std::string text;
        if (!read_string(text)) return false;
        found = "string " + debug_quote(text);
        return true;
    }
    case '[':
        found = "sequence";
        return true;
    case '{':
        found = "map";
        return true;
    default:
        if (peek() == '-' || is_digit(peek())) {
            Number number;
            if (!read_number(number)) return false;
            found = number.integral ? fmt::format("integer `{}`", number.text)
                                    : fmt::format("floating point `{}`", floating_text(number.text));
            return true;
        }
        return fail_value_start();
    }
}

bool JsonCursor::invalid_type(std::string_view expected) {
    std::string found;
    if (!describe_found(found)) return false;
    return fail(ComplaintKind::shape, fmt::format("invalid type: {}, expected {}", found, expected));
}

bool JsonCursor::read_text(std::string& out) {
    skip_blanks();
    if (peek() != '"') return invalid_type("a string");
    // The judging needs the decoded text: a line break written as \n shows only after decoding,
    // while a raw one has already failed as syntax.
    if (!read_string(out)) return false;
    note_unstorable(out);
    return true;
}

bool JsonCursor::read_boolean(bool& out) {
    skip_blanks();
    if (peek() == 't') {
        out = true;
        return read_literal("true");
    }
    if (peek() == 'f') {
        out = false;
        return read_literal("false");
    }
    return invalid_type("a boolean");
}

// Fills both outputs, and the caller takes the one that fits its type. A negative number leaves
// `unsigned_out` at 0, and a number above the signed 64-bit range is right only in `unsigned_out`.
bool JsonCursor::read_integer(std::int64_t min, std::uint64_t max, std::string_view word, std::int64_t& signed_out,
                              std::uint64_t& unsigned_out) {
    skip_blanks();
    if (peek() != '-' && !is_digit(peek())) return invalid_type(word);
    Number number;
    if (!read_number(number)) return false;
    if (!number.integral) {
        return fail(ComplaintKind::shape, fmt::format("invalid type: floating point `{}`, expected {}",
                                                      floating_text(number.text), word));
    }
    const bool negative = number.text.front() == '-';
    const std::string_view digits = std::string_view(number.text).substr(negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // The size of `min` without its sign: -128 gives 127 + 1 = 128. Adding one before negating
    // avoids an overflow at the lowest 64-bit value. With `min` at 0, -0 is still accepted and -1
    // is not.
    const std::uint64_t most_negative = min < 0 ? static_cast<std::uint64_t>(-(min + 1)) + 1 : 0;
    // The error covers digits that do not fit in 64 bits, where `magnitude` cannot be relied on.
    if (error != std::errc() || magnitude > (negative ? most_negative : max)) {
        return fail(ComplaintKind::shape,
                    fmt::format("invalid value: integer `{}`, expected {}", number.text, word));
    }
    unsigned_out = negative ? 0 : magnitude;
    signed_out = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

bool JsonCursor::skip_value() { return skip_value(0); }

bool JsonCursor::skip_value(std::size_t depth) {
    skip_blanks();
    switch (peek()) {
    case '[':
    case '{': {
        // Depth counts from the skipped value, not from the top of the body: 128 containers inside
        // each other pass, and the next one is refused.
        if (depth >= deepest_value) return fail(ComplaintKind::syntax, "recursion limit exceeded", true);
        // No index or key is entered on the path while skipping, so a complaint from deep inside
        // names the skipped value as a whole.
        if (peek() == '[') return read_list_items(*this, [&](std::size_t) { return skip_value(depth + 1); });
        return read_object_members(*this, [&](const std::string&) { return skip_value(depth + 1); });
    }
    case '"': {
        // The string is decoded even though it is dropped, so a bad escape still fails.
        // `read_text` is not used, so its control characters are not noted.
        std::string ignored;
        return read_string(ignored);
    }
    case 'n': return read_literal("null");
    case 't': return read_literal("true");
    case 'f': return read_literal("false");
    default:
        if (peek() == '-' || is_digit(peek())) {
            Number ignored;
            return read_number(ignored);
        }
        return fail_value_start();
    }
}

}  // namespace quolix::api
