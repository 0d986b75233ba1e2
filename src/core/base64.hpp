#pragma once
// Base64 with the standard alphabet and "=" padding (RFC 4648, section 4): recordings travel in
// it inside action arguments and mail headers.

#include <optional>
#include <string>
#include <string_view>

namespace quolix {

// The bytes as base64 with padding and no line breaks; empty bytes give the empty text.
std::string encode_base64(std::string_view bytes);

// The bytes of standard base64 (A-Z, a-z, 0-9, "+", "/") with canonical "=" padding; none for
// any other character (white space too), a length that is not a multiple of four, misplaced
// padding, or unused bits that are not zero.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace quolix
