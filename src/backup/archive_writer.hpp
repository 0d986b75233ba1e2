#pragma once
// Writing a backup archive: the manifest, the database as pg_dump gives it, the recordings,
// voicemail and sounds trees and the environment file, as one gzip-compressed GNU tar file of
// mode 600 that reaches its name only after it was read back to its end.
// Blocking: call it through run_blocking.

#include <string>
#include <vector>

#include "core/env.hpp"
#include "core/result.hpp"

namespace quolix {

// The member names of the three trees, in the order they are written and restored.
inline constexpr const char* tree_members[] = {"recordings", "voicemail", "sounds"};

// The progress line of a member: its name padded to 11 characters, a blank and the text.
std::string member_line(std::string_view member, std::string_view text);

// Writes the archive at `archive` through the working file "{archive}.part", printing its
// progress on standard output. On any failure the working file is gone and a file already at
// `archive` is untouched. What the trees held and the archive left out (links, folders too deep,
// files with too many holes) is printed on its line as it is met and, when `left_out` is given,
// put there, a sentence each.
Status write_archive(const std::string& archive, const std::string& version, const BackupSources& sources,
                     std::vector<std::string>* left_out = nullptr);

}  // namespace quolix
