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

int open_exclusively(const fs::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

Result<NewFile> NewFile::create(const fs::path& target, std::string_view working_name) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!working_name.empty()) {
        const fs::path working = folder / working_name;
        const int fd = open_exclusively(working);
        if (fd < 0) return file_error(working, errno);
        return NewFile(target, working, fd);
    }
    // A name nobody can guess ahead: a name taken by somebody else is passed over, never used.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        const fs::path working =
            folder / fmt::format(".{}.{:08x}{:08x}.new", target.filename().string(), random(), random());
        const int fd = open_exclusively(working);
        if (fd >= 0) return NewFile(target, working, fd);
        if (errno != EEXIST || attempt == 8) return file_error(working, errno);
    }
}

NewFile::NewFile(NewFile&& other) noexcept
    : target_(std::move(other.target_)),
      working_(std::move(other.working_)),
      fd_(std::exchange(other.fd_, -1)),
      placed_(std::exchange(other.placed_, true)) {}

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!placed_) ::unlink(working_.c_str());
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
    if (::rename(working_.c_str(), target_.c_str()) != 0) return os_error(errno);
    placed_ = true;
    return Ok{};
}

Status write_new_file(const fs::path& path, std::string_view text, unsigned mode) {
    Result<NewFile> file = NewFile::create(path);
    if (!file) return file.error();
    if (!write_all(file->fd(), text)) return os_error(errno);
    if (::fchmod(file->fd(), mode) != 0) return os_error(errno);
    return file->finish();
}

}  // namespace quolix
