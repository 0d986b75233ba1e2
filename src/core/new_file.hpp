#pragma once
// The one way a file reaches its place: a working file made exclusively in the target's own folder
// (never through a link, never one somebody else made), written, flushed, then renamed over the
// target. Whatever stood at the target's name, a link included, is replaced and never written
// into. Blocking: call it through run_blocking.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quolix {

class NewFile {
public:
    // Makes the working file with mode 0600: `working_name` in the target's folder, or a hidden
    // name of its own (".{target's name}.{random}.new") when empty. An io Error naming the working
    // file when it cannot be made; a working name that is there already (a file, a link, anything)
    // is refused and left alone.
    static Result<NewFile> create(const std::filesystem::path& target, std::string_view working_name = {});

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
    NewFile(std::filesystem::path target, std::filesystem::path working, int fd)
        : target_(std::move(target)), working_(std::move(working)), fd_(fd) {}

    std::filesystem::path target_;
    std::filesystem::path working_;
    int fd_ = -1;
    bool placed_ = false;
};

// Writes the text to the path through a NewFile, ending with the given permission bits. An io
// Error when it cannot be written.
Status write_new_file(const std::filesystem::path& path, std::string_view text, unsigned mode = 0600);

}  // namespace quolix
