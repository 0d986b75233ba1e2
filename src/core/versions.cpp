#include "core/versions.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/text.hpp"

namespace quolix {
namespace {

// The pieces without their leading zeros ("007" is "7", "0" is ""), or none when the text is not
// a version. Kept as digit texts, so that no piece is too long to compare.
std::optional<std::vector<std::string>> version_pieces(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::vector<std::string> pieces;
    for (std::string piece : split(text, '.')) {
        if (!is_ascii_digits(piece)) return std::nullopt;
        piece.erase(0, piece.find_first_not_of('0') == std::string::npos ? piece.size() : piece.find_first_not_of('0'));
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// Compares two pieces without leading zeros as numbers: negative, zero or positive.
int compare_piece(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

}  // namespace

bool is_newer_version(std::string_view candidate, std::string_view own) {
    const auto newer = version_pieces(candidate);
    const auto current = version_pieces(own);
    if (!newer || !current) return false;
    const std::size_t length = std::max(newer->size(), current->size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::string_view a = i < newer->size() ? (*newer)[i] : std::string_view();
        const std::string_view b = i < current->size() ? (*current)[i] : std::string_view();
        if (const int order = compare_piece(a, b); order != 0) return order > 0;
    }
    return false;
}

}  // namespace quolix
