/*
 * Decodes UTF-8 one character at a time; a malformed byte costs a single step, so decoding resumes
 * at the very next byte.
 */
#include "asterisk/code_points.hpp"

#include "core/text.hpp"

namespace quolix::asterisk {
std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        std::size_t length = decode_utf8(text, pos, cp);
        if (length == 0) {
            // Made unsigned first: 0xFF becomes 0x1100FF, where a signed char would count
            // downwards from the base.
            out.push_back(stray_byte_base + static_cast<unsigned char>(text[pos]));
            pos += 1;
        } else {
            out.push_back(cp);
            pos += length;
        }
    }
    return out;
}

}  // namespace quolix::asterisk
