#include "core/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix {
namespace {

// What one read of a copy takes.
constexpr std::size_t copy_piece = 256 * 1024;
// The block a run of zeros must fill to be left a hole.
constexpr std::uint64_t hole_block = 4096;

bool only_zeros(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

bool write_all_at(int fd, std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace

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

Result<Descriptor> open_plain_file(const std::filesystem::path& path, AtLink at_link) {
    return open_plain_file_at(AT_FDCWD, path.c_str(), at_link);
}

Result<Descriptor> open_plain_file_at(int folder, const char* name, AtLink at_link) {
    // Opened without waiting, and taken only when it is a plain file: O_NONBLOCK changes nothing
    // for the reads of a plain file.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (at_link == AtLink::refuse ? O_NOFOLLOW : 0);
    Descriptor fd(::openat(folder, name, flags));
    if (!fd) return Error::io(std::error_code(errno, std::generic_category()).message());
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return Error::io(std::error_code(errno, std::generic_category()).message());
    if (S_ISDIR(info.st_mode)) return Error::io(std::error_code(EISDIR, std::generic_category()).message());
    if (!S_ISREG(info.st_mode)) return Error::io("not a regular file");
    return fd;
}

namespace {

Result<std::string> read_whole(const std::filesystem::path& path, std::size_t limit, AtLink at_link) {
    Result<Descriptor> fd = open_plain_file(path, at_link);
    if (!fd) return fd.error();
    return read_descriptor(fd->get(), limit);
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t limit) {
    return read_whole(path, limit, AtLink::follow);
}

Result<std::string> read_whole_file_here(const std::filesystem::path& path, std::size_t limit) {
    return read_whole(path, limit, AtLink::refuse);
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

Status copy_file_content(int from, int to, const std::function<void(std::uint64_t)>& counted) {
    auto failed = [] { return Error::io(std::error_code(errno, std::generic_category()).message()); };
    struct stat info {};
    if (::fstat(from, &info) != 0) return failed();
    const off_t size = info.st_size;
    std::string buffer(copy_piece, '\0');
    for (off_t at = 0; at < size;) {
        // The next stretch of data and where it ends; a file system that keeps no holes answers
        // with the whole file as one stretch.
        off_t data = ::lseek(from, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // holes up to the end
        if (data < 0) data = at;
        off_t end = ::lseek(from, data, SEEK_HOLE);
        if (end < 0 || end > size) end = size;
        while (data < end) {
            const auto want = static_cast<std::size_t>(std::min<off_t>(end - data, static_cast<off_t>(buffer.size())));
            const ssize_t got = ::pread(from, buffer.data(), want, data);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return failed();
            if (got == 0) break;  // shorter than it was: the end is made up below
            for (ssize_t written = 0; written < got;) {
                const ssize_t n = ::pwrite(to, buffer.data() + written, static_cast<std::size_t>(got - written),
                                           data + written);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return failed();
                written += n;
            }
            if (counted) counted(static_cast<std::uint64_t>(got));
            data += got;
        }
        at = std::max(end, at + 1);
    }
    // The holes at the end, and a file that shrank while it was copied, as the size it had.
    if (::ftruncate(to, size) != 0) return failed();
    return Ok{};
}

std::uint64_t data_bytes(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return 0;
    std::uint64_t data = 0;
    for (off_t at = 0; at < info.st_size;) {
        off_t begins = ::lseek(fd, at, SEEK_DATA);
        if (begins < 0 && errno == ENXIO) break;  // holes up to the end
        if (begins < 0) {
            data = static_cast<std::uint64_t>(info.st_size);
            break;
        }
        off_t ends = ::lseek(fd, begins, SEEK_HOLE);
        if (ends < 0 || ends > info.st_size) ends = info.st_size;
        data += static_cast<std::uint64_t>(ends - begins);
        at = std::max(ends, begins + 1);
    }
    // The reads that follow begin at the start, where the file's offset was.
    (void)::lseek(fd, 0, SEEK_SET);
    return data;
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

bool write_at_leaving_holes(int fd, std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        // Up to the next block boundary of the file, so that whole blocks are judged whole.
        const std::uint64_t room = hole_block - offset % hole_block;
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes.size()));
        const std::string_view piece = bytes.substr(0, length);
        if (piece.size() != hole_block || !only_zeros(piece)) {
            if (!write_all_at(fd, piece, offset)) return false;
        }
        bytes.remove_prefix(piece.size());
        offset += piece.size();
    }
    return true;
}

bool write_all_leaving_holes(int fd, std::string_view text) {
    return write_at_leaving_holes(fd, text, 0) && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

}  // namespace quolix
