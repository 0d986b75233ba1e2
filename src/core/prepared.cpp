#include "core/prepared.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace quolix {

std::string prepared_name(std::string_view sql) {
    // FNV-1a over the text: 64 bits keep the few dozen statements apart.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : sql) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return fmt::format("quolix_{:016x}", hash);
}

}  // namespace quolix
