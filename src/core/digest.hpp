#pragma once
// SHA-256 of a text, written in lower-case hexadecimal: a token's fingerprint, a name that stands
// for a text that must not be kept itself.

#include <string>
#include <string_view>

namespace quolix {

// The 64 hexadecimal digits of the text's SHA-256. A digest that cannot be made ends the process:
// nothing that relies on one could go on sensibly without it.
std::string sha256_hex(std::string_view text);

}  // namespace quolix
