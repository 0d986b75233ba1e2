#pragma once
// Small questions about folders that several subsystems ask.

#include <filesystem>
#include <optional>

namespace quolix {

// The entry of the directory whose name is last in byte order (names as text, bytes that are not
// UTF-8 replaced), as the directory's path joined with that name; files and folders alike. None
// when the directory cannot be read or is empty. Blocking: call it through run_blocking.
std::optional<std::filesystem::path> newest_file(const std::filesystem::path& directory);

}  // namespace quolix
