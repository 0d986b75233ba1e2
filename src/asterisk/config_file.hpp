#pragma once
// Writing one of Asterisk's configuration files, so that it belongs to Asterisk's side: the owner
// and group of Asterisk's configuration folder.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace quolix::asterisk {

// The permission bits every written file ends with: read and write for owner and group.
inline constexpr unsigned config_file_mode = 0660;

// Writes the whole text as a new file in the path's folder (made exclusively, never through a
// link), gives it the owner (only when running as root) and the group of its folder and the bits
// 0660 on its open descriptor, and renames it over the path; a failure to change owner, group or
// bits is ignored. A link or anything but a regular file at the path is refused and left as it
// is: "a symbolic link, which is never written through", the system's "Is a directory", "not a
// regular file". Other failures are
// io Errors with the operating system's text; the file at the path is then untouched. Two writers
// of the same file at the same moment each put a whole text in place. Blocking: call it through
// run_blocking.
Status write_config_file(const std::filesystem::path& path, std::string_view text);

// Whether the path already holds what write_config_file would leave there for the text: a regular
// file, not a link, with exactly these bytes, the bits 0660 and the group of its folder (and, when
// running as root, its owner). Whatever cannot be read so counts as different. Reads at most the
// text's length, without waiting on anything but a regular file. Blocking.
bool holds_config_text(const std::filesystem::path& path, std::string_view text);

}  // namespace quolix::asterisk
