#pragma once
// A text taken apart into code points, for rules that compare characters rather than bytes.

#include <string_view>
#include <vector>

namespace quolix::asterisk {

// Where a byte is not part of well-formed UTF-8 it stands for itself, as this base plus the byte:
// a value above every code point, equal only to the same stray byte.
inline constexpr char32_t stray_byte_base = 0x110000;

std::vector<char32_t> code_points(std::string_view text);

}  // namespace quolix::asterisk
