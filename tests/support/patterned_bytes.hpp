#pragma once
// Bytes for files that tests send and compare whole.

#include <cstddef>
#include <string>

namespace quolix::testing {

// Bytes that differ from one place of a file to the next, so that a part sent twice, left out or
// out of turn shows.
inline std::string patterned_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4096) % 251);
    return bytes;
}

}  // namespace quolix::testing
