#include "core/result.hpp"

#include <fmt/format.h>

namespace quolix {

std::string debug_quote(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += fmt::format("\\u{{{:x}}}", c);
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string Error::debug() const {
    switch (kind_) {
    case Kind::sentence: return debug_quote(text_);
    case Kind::database: return "Database(" + debug_quote(text_) + ")";
    case Kind::io: return "Io(" + debug_quote(text_) + ")";
    }
    return debug_quote(text_);
}

}  // namespace quolix
