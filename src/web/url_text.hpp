#pragma once
// Percent-decoding of paths, query strings and urlencoded forms. Decoding is forgiving the way
// browsers are: a "%" that does not start two hexadecimal digits stays as written. Encoding is
// core's percent_encode.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quolix::web {

using NameValues = std::vector<std::pair<std::string, std::string>>;

enum class PlusSign { literal, blank };

// Decodes every %XX escape; with PlusSign::blank a "+" becomes a blank (query strings, forms).
std::string percent_decode(std::string_view text, PlusSign plus);

// The name=value pairs of a query string or an application/x-www-form-urlencoded body, decoded,
// in their order. A piece without "=" has an empty value; empty pieces are skipped. Bytes that
// are not UTF-8 once decoded become U+FFFD.
NameValues parse_name_values(std::string_view text);

// Why a query string cannot be read as names and texts, or none when it can: a "%" that does not
// start two hexadecimal digits, or a name or value that is not UTF-8 once decoded.
std::optional<std::string> unreadable_name_values(std::string_view text);

}  // namespace quolix::web
