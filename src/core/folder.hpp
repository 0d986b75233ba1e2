#pragma once
// A folder somebody else may write (Asterisk's configuration, the spool, the recordings, the
// sounds) held as a handle rather than a name: opened once, each step of its path without
// following a link that another user could have put there, and then worked in relative to that
// handle (openat, renameat, unlinkat, fstatat without following, fchmod and fchown on the
// descriptors). Whatever another user renames or swaps inside the folder or above it afterwards,
// what is read, written, moved and removed is what lies in the folder that was opened, and never
// what a link names. Blocking: call it through run_blocking.

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace quolix {

// An open file descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release();

private:
    int fd_ = -1;
};

// What an entry of a folder is, as it is itself (a link is a link, not what it names).
enum class EntryKind { file, folder, link, other };

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::other;
};

class Folder {
public:
    // Opens the folder at `path` one step at a time, none of them through a link that lies in a
    // folder another user may write (one that only root or this process's user may change, as
    // /var/run → /run, is taken). Such a link, at the folder itself or on its way, is refused with
    // an io Error naming it; so is a step that is not a folder.
    static Result<Folder> open(const std::filesystem::path& path);
    // The same, making the steps that are missing with `mode` (set exactly, whatever the umask).
    static Result<Folder> make(const std::filesystem::path& path, unsigned mode = 0755);

    // A folder in this one, entered without following a link: a link there is refused, naming it.
    Result<Folder> enter(std::string_view name) const;
    // enter, making the folder first with `mode` (set exactly, on the open folder) when nothing is
    // there. `made` runs once the folder is made, before it is opened and given its mode (tests put
    // a link in its place there, as whoever may write this folder could at that moment).
    Result<Folder> enter_or_make(std::string_view name, unsigned mode, const std::function<void()>& made = {}) const;

    // The entry as it is itself, without following a link; none when nothing is there (or it
    // cannot be looked at).
    std::optional<struct stat> look(std::string_view name) const;
    // The folder's own metadata.
    struct stat info() const;

    // Opens a plain file in the folder to read: never through a link, never waiting on a pipe; a
    // link is "Too many levels of symbolic links", a folder "Is a directory", anything else that is
    // no plain file "not a regular file" (open_plain_file_at).
    Result<Descriptor> open_file(std::string_view name) const;
    // The whole content of such a file of at most `limit` bytes ("larger than {limit} bytes").
    Result<std::string> read_file(std::string_view name,
                                  std::size_t limit = std::numeric_limits<std::size_t>::max()) const;
    // Makes a new file exclusively, with `mode` (before the umask): never one that is there
    // already, a link included.
    Result<Descriptor> create_file(std::string_view name, unsigned mode = 0600) const;

    // A file in the folder that has no name, open to read and write: nobody else can open it, and
    // it is gone with its descriptor, also when the process ends abruptly. For scratch data that
    // belongs on this folder's disk rather than in memory. Where the file system cannot make such a
    // file, one is made exclusively under a random hidden name and that name removed at once.
    Result<Descriptor> create_unnamed_file() const;

    // Every entry but "." and "..", in no particular order.
    Result<std::vector<FolderEntry>> entries() const;

    // Renames an entry within the folder or into another folder; a link is moved as the link.
    Status rename(std::string_view from, std::string_view to) const;
    Status rename_into(std::string_view from, const Folder& folder, std::string_view to) const;
    // Removes the entry (a folder with everything below it, never going down a link); an entry
    // that is not there is no error. A folder nested more than 64 deep below the entry is not
    // walked down: the error names it, and what lies above it stays.
    Status remove(std::string_view name) const;

    int fd() const { return fd_.get(); }
    // The path the folder was opened by, for what is said about it.
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    Folder(Descriptor fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
    Descriptor fd_;
    std::filesystem::path path_;
};

}  // namespace quolix
