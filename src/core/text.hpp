#pragma once
// Small text helpers shared by every folder: trimming, UTF-8 checks, replacing and splitting,
// percent-encoding.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quolix {

// Trims Unicode white space (as UTF-8) at both ends.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
// The words of the text (split at any Unicode white space) joined by one blank, none at the ends.
std::string collapse_whitespace(std::string_view text);

// The code point of the well-formed UTF-8 sequence at `pos` and the sequence's length in bytes;
// 0 when the bytes there are not well-formed UTF-8.
std::size_t decode_utf8(std::string_view bytes, std::size_t pos, char32_t& code_point);

// Appends the code point (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// True for the code points of Unicode's White_Space property (the blank among them).
bool is_unicode_space(char32_t code_point);

// The first `count` characters of the text: code points of UTF-8, where a byte that is not part of
// well-formed UTF-8 counts as one character.
std::string_view first_characters(std::string_view text, std::size_t count);

// The bytes as text: every sequence that is not UTF-8 becomes U+FFFD.
std::string to_text_lossy(std::string_view bytes);

// The text with its control characters written out, so that a quoted outside text stays on its
// one log line and shows what it holds: a backslash and n, r or t, or a backslash, x and two
// hexadecimal digits for the other ASCII ones (DEL included); a backslash, u and four
// hexadecimal digits for the C1 controls (NEL among them) and the line and paragraph separators
// U+2028 and U+2029. Everything else stays as it is.
std::string escape_control_characters(std::string_view text);

// An outside text as a refusal names it, so that the person sees what was sent: as it is where
// it holds something, every character of it shows and it neither begins nor ends with a blank;
// otherwise in double quotes, its control characters written out as escape_control_characters
// writes them. The empty text is "".
std::string shown_text(std::string_view text);

// The text without the full stop it ends with, where it ends in one: a reason put into a sentence
// that goes on after it with a full stop of its own does not end in two.
std::string without_closing_stop(std::string_view text);

std::string to_lower_ascii(std::string_view text);

// True when the text is not empty and every byte is an ASCII digit.
bool is_ascii_digits(std::string_view text);

// True when every byte is visible ASCII, a blank or a tab: what HTTP header values may carry.
bool is_visible_ascii(std::string_view text);

// Replaces every occurrence of `from` in `text` with `to`.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

// Decodes every `escape` followed by two hexadecimal digits (either case) into that byte; any
// other `escape` stays as written ("%" for URLs, "^" for Asterisk's realtime values).
std::string decode_hex_escapes(std::string_view text, char escape);

// Splits at every occurrence of `separator`; keeps empty pieces.
std::vector<std::string> split(std::string_view text, char separator);

// Every byte but the unreserved ones (ASCII letters, digits, "-", ".", "_", "~") as "%" and two
// upper-case hexadecimal digits: a query value or a path segment that reads back as the text.
std::string percent_encode(std::string_view text);

// The text without every `c` at its end.
std::string_view trim_trailing(std::string_view text, char c);

bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);

// Reads an unsigned decimal number with at most one leading "+", no blanks, no other sign,
// nothing after it, and no value above `max`.
bool parse_unsigned(std::string_view text, unsigned long long max, unsigned long long& out);

// A signed 32-bit whole number: an optional leading "+" or "-", then ASCII digits only; none for
// anything else or a number out of range.
std::optional<std::int32_t> parse_whole_number(std::string_view text);

}  // namespace quolix
