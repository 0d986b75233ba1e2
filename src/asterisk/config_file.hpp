#pragma once
// Writing one of Asterisk's configuration files in place, so that it belongs to Asterisk's side:
// the owner and group of Asterisk's configuration folder.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace quolix::asterisk {

// The permission bits every written file ends with: read and write for owner and group.
inline constexpr unsigned config_file_mode = 0660;

// Opens the path for writing (creating it with 0660 before the umask), truncates it, writes
// the whole text, gives the file the owner (only when running as root) and the group of its
// folder, and sets the bits to exactly 0660; a failure to change owner, group or bits is ignored. An io
// Error with the operating system's text when the file cannot be opened or written (it may then
// be left truncated or partly written). Two writers of the same file at the same moment take
// turns, so each file ends as one whole text. Blocking: call it through run_blocking.
Status write_config_file(const std::filesystem::path& path, std::string_view text);

}  // namespace quolix::asterisk
