#pragma once
// Copies of Asterisk's files that quolix replaces without having written them: an existing
// extensions.conf, pjsip.conf, manager.conf… of the administrator's own is kept in the folder
// quolix-replaced beside them before it is overwritten.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.hpp"

namespace quolix::asterisk {

// The folder, inside Asterisk's configuration folder, where the copies are kept.
inline constexpr std::string_view kept_copies_folder = "quolix-replaced";

// True for a text quolix wrote: it begins with the line every rendered file begins with.
bool written_by_quolix(std::string_view text);

// When `directory`/`name` is a file with content that quolix did not write, copies it to
// `directory`/quolix-replaced/`name` (or `name`.1, `name`.2 … when an earlier, different copy is
// there; an identical copy is not made twice, its path is given) with its permission bits, and
// gives the copy's path.
// Nothing when there is no such file, it is a link or no regular file (never read through), it is
// empty, or it is quolix's own. An io Error when the
// file cannot be read or the copy cannot be made: the file must then not be replaced. Blocking.
Result<std::optional<std::filesystem::path>> keep_foreign_file(const std::filesystem::path& directory,
                                                               std::string_view name);

// The same for any file with content, whoever wrote it, the copy's permission bits narrowed by
// `mode_mask`: the environment file install writes again is kept this way, 0600, before its new
// text replaces it.
Result<std::optional<std::filesystem::path>> keep_copy(const std::filesystem::path& directory, std::string_view name,
                                                       unsigned mode_mask);

}  // namespace quolix::asterisk
