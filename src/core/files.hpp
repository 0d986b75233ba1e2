#pragma once
// Small questions about folders that several subsystems ask.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quolix {

// The entry of the directory whose name is last in byte order (names as text, bytes that are not
// UTF-8 replaced), as the directory's path joined with that name; files and folders alike. None
// when the directory cannot be read or is empty. Blocking: call it through run_blocking.
std::optional<std::filesystem::path> newest_file(const std::filesystem::path& directory);

// The whole content of a regular file of at most `limit` bytes; none when it cannot be opened or
// read, is not a regular file, or is larger. Blocking.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit = 1 << 20);

}  // namespace quolix
