#include "core/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix {

std::optional<std::filesystem::path> newest_file(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error) return std::nullopt;
    std::optional<std::string> newest;
    for (auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(error)) {
        if (error) break;
        auto name = to_text_lossy(entries->path().filename().string());
        if (!newest || name > *newest) newest = std::move(name);
    }
    if (!newest) return std::nullopt;
    return directory / *newest;
}

namespace {

Result<std::string> read_whole(const std::filesystem::path& path, std::size_t limit, int flags) {
    // Opened without waiting, and read only when it is a plain file: a pipe or a device put where
    // a file belongs would otherwise hold the reading thread for as long as nobody writes to it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
    if (fd < 0) return Error::io(std::error_code(errno, std::generic_category()).message());
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Error::io("not a regular file");
    }
    Result<std::string> bytes = read_descriptor(fd, limit);
    ::close(fd);
    return bytes;
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t limit) {
    return read_whole(path, limit, 0);
}

Result<std::string> read_whole_file_here(const std::filesystem::path& path, std::size_t limit) {
    return read_whole(path, limit, O_NOFOLLOW);
}

Result<std::string> read_descriptor(int fd, std::size_t limit) {
    std::string bytes;
    char buffer[64 * 1024];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error::io(std::error_code(errno, std::generic_category()).message());
        }
        if (got == 0) break;
        if (static_cast<std::size_t>(got) > limit - bytes.size()) return Error::io(fmt::format("larger than {} bytes", limit));
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

Status copy_content(int from, int to) {
    char buffer[64 * 1024];
    while (true) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Error::io(std::error_code(errno, std::generic_category()).message());
        if (got == 0) return Ok{};
        if (!write_all(to, std::string_view(buffer, static_cast<std::size_t>(got)))) {
            return Error::io(std::error_code(errno, std::generic_category()).message());
        }
    }
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace quolix
