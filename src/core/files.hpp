#pragma once
// Small questions about folders that several subsystems ask.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/folder.hpp"
#include "core/result.hpp"

namespace quolix {

// Whether a link at a path's own name is followed when the file is opened.
enum class AtLink { follow, refuse };

// Opens a plain file to read, never waiting: a pipe or a device put where a file belongs (which
// would hold the reading thread for as long as nobody writes to it) is "not a regular file", a
// folder "Is a directory". An io Error with the operating system's description when it cannot be opened (with
// AtLink::refuse, a link at the name is "Too many levels of symbolic links"). Blocking.
Result<Descriptor> open_plain_file(const std::filesystem::path& path, AtLink at_link = AtLink::follow);
// The same for `name` relative to the open folder `folder` (openat).
Result<Descriptor> open_plain_file_at(int folder, const char* name, AtLink at_link);

// The entry of the directory whose name is last in byte order (names as text, bytes that are not
// UTF-8 replaced), as the directory's path joined with that name; files and folders alike. None
// when the directory cannot be read or is empty. Blocking: call it through run_blocking.
std::optional<std::filesystem::path> newest_file(const std::filesystem::path& directory);

// The whole content of a plain file (symbolic links followed) of at most `limit` bytes, or an io
// Error with the operating system's description; anything else (a folder, a pipe, a device) is
// "not a regular file" (a folder "Is a directory"), and a longer file "larger than {limit} bytes". Blocking.
Result<std::string> read_whole_file(const std::filesystem::path& path,
                                    std::size_t limit = std::numeric_limits<std::size_t>::max());

// read_whole_file without following a link at the path itself: a link there is an io Error
// ("Too many levels of symbolic links"). Blocking.
Result<std::string> read_whole_file_here(const std::filesystem::path& path,
                                         std::size_t limit = std::numeric_limits<std::size_t>::max());

// What is left to read from the descriptor, of at most `limit` bytes ("larger than {limit}
// bytes"), or an io Error with the operating system's description. Blocking.
Result<std::string> read_descriptor(int fd, std::size_t limit = std::numeric_limits<std::size_t>::max());

// Copies the whole content of the plain file `from`, as large as it is when the copy begins, into
// the new, empty file `to`, leaving each hole of `from` a hole of `to`: a file with gigabytes of
// holes (truncate -s 2G) costs the copy nothing, neither in reading nor on the disk. Each piece
// copied is counted through `counted`. An io Error with the operating system's description when a
// read or a write fails. Blocking.
Status copy_file_content(int from, int to, const std::function<void(std::uint64_t)>& counted = {});

// The bytes of the plain file that lie in its data rather than in its holes, as the file system
// tells them (SEEK_DATA, SEEK_HOLE); its whole size where the file system keeps no holes. The
// file's offset is at its start afterwards. Blocking.
std::uint64_t data_bytes(int fd);

// Writes the whole text to the descriptor, going on after short and interrupted writes; false
// with errno set when a write fails.
bool write_all(int fd, std::string_view text);

// Writes the bytes at `offset` of the file, leaving unwritten each whole block of 4 KiB (counted
// from the file's start) that holds nothing but zero bytes, so that it stays a hole of a new file;
// the file's size is the caller's to set (ftruncate) where zeros reach its end. False with errno
// set when a write fails.
bool write_at_leaving_holes(int fd, std::string_view bytes, std::uint64_t offset);

// The text as the whole content of the new, empty file: write_at_leaving_holes from its start,
// then the file cut to the text's size. False with errno set when a write fails.
bool write_all_leaving_holes(int fd, std::string_view text);

}  // namespace quolix
