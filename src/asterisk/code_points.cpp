#include "asterisk/code_points.hpp"

namespace quolix::asterisk {
namespace {

// The length of the well-formed sequence at `pos` with its code point, or 0.
std::size_t decode(std::string_view s, std::size_t pos, char32_t& cp) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char first = byte(pos);
    if (first < 0x80) {
        cp = first;
        return 1;
    }
    std::size_t length;
    char32_t least;
    if ((first & 0xE0) == 0xC0) {
        length = 2, cp = first & 0x1F, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, cp = first & 0x0F, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, cp = first & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        std::size_t length = decode(text, pos, cp);
        if (length == 0) {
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
