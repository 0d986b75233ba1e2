#include "core/versions.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "core/text.hpp"

namespace quolix {

std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text) {
    std::vector<std::uint64_t> numbers;
    for (const std::string& piece : split(trim(text), '.')) {
        unsigned long long number = 0;
        if (!parse_unsigned(piece, std::numeric_limits<std::uint64_t>::max(), number)) return std::nullopt;
        numbers.push_back(number);
    }
    return numbers;
}

bool is_newer_version(std::string_view candidate, std::string_view own) {
    const auto newer = parse_version(candidate);
    const auto current = parse_version(own);
    if (!newer || !current) return false;
    const std::size_t length = std::max(newer->size(), current->size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint64_t a = i < newer->size() ? (*newer)[i] : 0;
        const std::uint64_t b = i < current->size() ? (*current)[i] : 0;
        if (a != b) return a > b;
    }
    return false;
}

}  // namespace quolix
