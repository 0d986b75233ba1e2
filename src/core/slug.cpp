#include "core/slug.hpp"

#include "core/text.hpp"

namespace quolix {

std::string make_slug(std::string_view text) {
    std::string slug;
    bool separated = false;
    // Byte by byte: every byte of a character beyond ASCII is a separator, and a run of
    // separators writes one dash at most.
    for (char c : trim(text)) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            separated = true;
            continue;
        }
        if (separated && !slug.empty()) slug += '-';
        separated = false;
        slug += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return slug;
}

}  // namespace quolix
