#pragma once
// The one way a file reaches its place: a working file made exclusively in the target's own folder
// (never through a link, never one somebody else made), written, flushed, then renamed over the
// target. Whatever stood at the target's name, a link included, is replaced and never written
// into. The folder is held as a handle (core/folder.hpp): the working file is made, renamed and
// removed relative to it. Blocking: call it through run_blocking.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/folder.hpp"
#include "core/result.hpp"

namespace quolix {

class NewFile {
public:
    // Makes the working file with mode 0600: `working_name` in the target's folder, or a hidden
    // name of its own (".{target's name}.{random}.new") when empty. An io Error naming the working
    // file when it cannot be made; a working name that is there already (a file, a link, anything)
    // is refused and left alone.
    // The target's folder is opened as Folder::open opens it.
    static Result<NewFile> create(const std::filesystem::path& target, std::string_view working_name = {});
    // The same for the file `name` in a folder already open.
    static Result<NewFile> create(const Folder& folder, std::string_view name, std::string_view working_name = {});

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    // Removes the working file unless it was renamed into place.
    ~NewFile();

    // The open working file: owner and mode are set on it, before finish.
    int fd() const { return fd_; }
    const std::filesystem::path& working() const { return working_; }

    // Flushes the file to the disk and closes it, without renaming it yet. Errors here and in
    // finish carry the operating system's text.
    Status close();
    // Closes it when still open, then renames it over the target.
    Status finish();

private:
    NewFile(Descriptor folder, std::string name, std::string working_name, std::filesystem::path working, int fd)
        : folder_(std::move(folder)),
          name_(std::move(name)),
          working_name_(std::move(working_name)),
          working_(std::move(working)),
          fd_(fd) {}

    Descriptor folder_;
    std::string name_;
    std::string working_name_;
    std::filesystem::path working_;
    int fd_ = -1;
    bool placed_ = false;
};

// The owner and group a new file is given; -1 leaves either as it is.
struct FileOwnership {
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
};

// Writes the text to the path through a NewFile, ending with the given permission bits (and the
// owner and group, when given, set on the descriptor before the rename). An io Error when it
// cannot be written.
Status write_new_file(const std::filesystem::path& path, std::string_view text, unsigned mode = 0600,
                      std::optional<FileOwnership> owner = std::nullopt);
// The same for the file `name` in a folder already open.
Status write_new_file(const Folder& folder, std::string_view name, std::string_view text, unsigned mode = 0600,
                      std::optional<FileOwnership> owner = std::nullopt);

}  // namespace quolix
