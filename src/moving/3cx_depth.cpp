#include "moving/3cx_depth.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace quolix::moving {
namespace {

constexpr auto npos = std::string_view::npos;

// Where the text goes on after the marker that ends what opens at `open`, searched from the
// character after the "<"; npos when the marker never comes.
std::size_t after_marker(std::string_view text, std::size_t open, std::string_view marker) {
    const std::size_t found = text.find(marker, open + 1);
    return found == npos ? npos : found + marker.size();
}

// The ">" that ends the tag opened at `open`, passing over quoted runs; npos when the text ends first.
std::size_t tag_end(std::string_view text, std::size_t open) {
    char quote = 0;
    for (std::size_t at = open + 1; at < text.size(); ++at) {
        const char c = text[at];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return at;
        }
    }
    return npos;
}

}  // namespace

std::size_t deepest_nesting(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = text.find('<', at);
        if (open == npos || open + 1 == text.size()) return deepest;
        const std::string_view rest = text.substr(open);
        if (starts_with(rest, "<!--")) {
            at = after_marker(text, open, "-->");
        } else if (starts_with(rest, "<![CDATA[")) {
            at = after_marker(text, open, "]]>");
        } else if (starts_with(rest, "<!") || starts_with(rest, "<?")) {
            at = after_marker(text, open, ">");
        } else if (starts_with(rest, "</")) {
            depth = depth == 0 ? 0 : depth - 1;
            at = open + 1;
            continue;
        } else {
            const std::size_t end = tag_end(text, open);
            const bool closes_itself = end == npos ? text.back() == '/' : text[end - 1] == '/';
            if (!closes_itself) deepest = std::max(deepest, ++depth);
            at = end == npos ? npos : end + 1;
        }
        if (at == npos) return deepest;
    }
}

}  // namespace quolix::moving
