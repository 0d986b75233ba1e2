#pragma once
// Small questions about folders that several subsystems ask.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quolix {

// The entry of the directory whose name is last in byte order (names as text, bytes that are not
// UTF-8 replaced), as the directory's path joined with that name; files and folders alike. None
// when the directory cannot be read or is empty. Blocking: call it through run_blocking.
std::optional<std::filesystem::path> newest_file(const std::filesystem::path& directory);

// The whole content of a plain file (symbolic links followed) of at most `limit` bytes, or an io
// Error with the operating system's description; anything else (a folder, a pipe, a device) is
// "not a regular file", and a longer file "larger than {limit} bytes". Blocking.
Result<std::string> read_whole_file(const std::filesystem::path& path,
                                    std::size_t limit = std::numeric_limits<std::size_t>::max());

// read_whole_file without following a link at the path itself: a link there is an io Error
// ("Too many levels of symbolic links"). Blocking.
Result<std::string> read_whole_file_here(const std::filesystem::path& path,
                                         std::size_t limit = std::numeric_limits<std::size_t>::max());

// What is left to read from the descriptor, of at most `limit` bytes ("larger than {limit}
// bytes"), or an io Error with the operating system's description. Blocking.
Result<std::string> read_descriptor(int fd, std::size_t limit = std::numeric_limits<std::size_t>::max());

// Copies what is left to read from one descriptor into the other; an io Error with the operating
// system's description when a read or a write fails. Blocking.
Status copy_content(int from, int to);

// Writes the whole text to the descriptor, going on after short and interrupted writes; false
// with errno set when a write fails.
bool write_all(int fd, std::string_view text);

}  // namespace quolix
