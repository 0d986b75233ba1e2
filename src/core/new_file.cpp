#include "core/new_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/files.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

Error os_error(int code) { return Error::io(std::system_category().message(code)); }

// The working file is named: which one could not be made is what the reader needs to know.
Error file_error(const fs::path& path, int code) {
    return Error::io(fmt::format("{}: {}", path.string(), std::system_category().message(code)));
}

int open_exclusively(int folder, const std::string& name) {
    return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

Result<NewFile> NewFile::create(const fs::path& target, std::string_view working_name) {
    Result<Folder> folder = Folder::open(target.has_parent_path() ? target.parent_path() : fs::path("."));
    // The file that could not be made is named, and why its folder could not be opened.
    if (!folder) return Error::io(fmt::format("{}: {}", target.string(), folder.error().text()));
    return create(*folder, target.filename().string(), working_name);
}

Result<NewFile> NewFile::create(const Folder& folder, std::string_view name, std::string_view working_name) {
    // A handle of its own, so that the file outlives the Folder it was made in.
    Descriptor held(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
    if (!held) return file_error(folder.path(), errno);
    if (!working_name.empty()) {
        const std::string working(working_name);
        const int fd = open_exclusively(held.get(), working);
        if (fd < 0) return file_error(folder / working, errno);
        return NewFile(std::move(held), std::string(name), working, folder / working, fd);
    }
    // A name nobody can guess ahead: a name taken by somebody else is passed over, never used.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        const std::string working = fmt::format(".{}.{:08x}{:08x}.new", name, random(), random());
        const int fd = open_exclusively(held.get(), working);
        if (fd >= 0) return NewFile(std::move(held), std::string(name), working, folder / working, fd);
        if (errno != EEXIST || attempt == 8) return file_error(folder / working, errno);
    }
}

NewFile::NewFile(NewFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      working_name_(std::move(other.working_name_)),
      working_(std::move(other.working_)),
      fd_(std::exchange(other.fd_, -1)),
      placed_(std::exchange(other.placed_, true)) {}

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!placed_) ::unlinkat(folder_.get(), working_name_.c_str(), 0);
}

Status NewFile::close() {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return Ok{};
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return os_error(code);
    }
    if (::close(fd) != 0) return os_error(errno);
    return Ok{};
}

Status NewFile::finish() {
    if (Status closed = close(); !closed) return closed;
    if (::renameat(folder_.get(), working_name_.c_str(), folder_.get(), name_.c_str()) != 0) return os_error(errno);
    placed_ = true;
    return Ok{};
}

namespace {

Status write_through(Result<NewFile> file, std::string_view text, unsigned mode, std::optional<FileOwnership> owner) {
    if (!file) return file.error();
    if (!write_all(file->fd(), text)) return os_error(errno);
    if (owner && ::fchown(file->fd(), owner->uid, owner->gid) != 0) return os_error(errno);
    if (::fchmod(file->fd(), mode) != 0) return os_error(errno);
    return file->finish();
}

}  // namespace

Status write_new_file(const fs::path& path, std::string_view text, unsigned mode, std::optional<FileOwnership> owner) {
    return write_through(NewFile::create(path), text, mode, owner);
}

Status write_new_file(const Folder& folder, std::string_view name, std::string_view text, unsigned mode,
                      std::optional<FileOwnership> owner) {
    return write_through(NewFile::create(folder, name), text, mode, owner);
}

}  // namespace quolix
