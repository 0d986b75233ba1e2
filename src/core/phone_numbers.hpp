#pragma once
// Phone numbers in one national dialling form, and caller names fit to show. Numbers arrive as
// +49…, 0049… or 0… from the dial plan, forms, the phone app and Asterisk; stored and compared
// in one form, the same person is found whichever way a call arrives. Pure text functions.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quolix {

// The home country code: its numbers are written nationally, with the trunk prefix "0".
inline constexpr std::string_view home_country_code = "49";
// Characters a caller name keeps at most.
inline constexpr std::size_t caller_name_chars = 80;

// The ASCII digits of the text in their order; everything else (other scripts' digits too) is
// dropped.
std::string keep_digits(std::string_view text);

// The national dialling form: a home-country number as "0" and its national part (one leading
// zero of that part dropped), another international number as "00" and its digits, anything
// else as its digits. "+" counts only before the first digit. Never fails; may be empty.
std::string normalize_number(std::string_view text);

// At most `count` characters of the text that are not control characters (U+0000 to U+001F,
// U+007F to U+009F), in order; skipped characters do not count. Bytes that are not UTF-8
// become U+FFFD.
std::string take_clean_chars(std::string_view text, std::size_t count);

// A name from a plugin or the integration, fit to show on phones and screens: the first 80
// characters that are not control characters, trimmed of white space at both ends.
std::string clean_caller_name(std::string_view text);

// The first of two answers that is there and not blank, as it was given (untrimmed), with true
// when it was the first; nothing when neither is.
std::optional<std::pair<std::string, bool>> pick_nonblank(std::optional<std::string> first,
                                                          std::optional<std::string> second);

// The key by which the push service knows a repeated wake-up for one SIP MESSAGE:
// "msg:{extension}:{call_id}:{cseq}", the parts as given, unescaped.
std::string message_wake_key(std::string_view extension, std::string_view call_id, std::string_view cseq);

}  // namespace quolix
