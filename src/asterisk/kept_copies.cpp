#include "asterisk/kept_copies.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "asterisk/render_values.hpp"
#include "core/files.hpp"

namespace quolix::asterisk {
namespace {

namespace fs = std::filesystem;

// The largest file kept: Asterisk's own files are a few hundred kilobytes at most.
constexpr std::size_t largest_kept = 64 * 1024 * 1024;

Error copy_error(const fs::path& path, std::string_view what, int code) {
    return Error::io(fmt::format("could not {} {}: {}, so it was not replaced", what, path.string(),
                                 std::system_category().message(code)));
}

// Writes the copy as a new file (never over another one) with the original's bits and, where
// this process may, its owner and group.
Status write_copy(const fs::path& copy, std::string_view text, const struct stat& original, unsigned mode_mask) {
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Error::io(std::system_category().message(errno));
    Status done = Ok{};
    if (!write_all(fd, text)) done = Error::io(std::system_category().message(errno));
    if (done) {
        (void)::fchown(fd, ::geteuid() == 0 ? original.st_uid : static_cast<uid_t>(-1), original.st_gid);
        (void)::fchmod(fd, original.st_mode & 0777 & mode_mask);
    }
    if (::close(fd) != 0 && done) done = Error::io(std::system_category().message(errno));
    return done;
}

// A new folder of copies belongs to the configuration folder's owner and group, who alone may
// enter it: the service's user, in that group, keeps copies there later too.
void give_like_parent(const fs::path& folder, const fs::path& parent) {
    struct stat info {};
    if (::stat(parent.c_str(), &info) != 0) return;
    (void)::chown(folder.c_str(), ::geteuid() == 0 ? info.st_uid : static_cast<uid_t>(-1), info.st_gid);
    (void)::chmod(folder.c_str(), 0770);
}

// Whether the file's first bytes are the line every rendered file begins with: the common case of
// every apply, answered without reading the whole file.
bool opens_with_quolix_line(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    std::string head(written_by_line.size(), '\0');
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == head.size() && head == written_by_line;
}

}  // namespace

bool written_by_quolix(std::string_view text) { return text.starts_with(written_by_line); }

namespace {

enum class Whose { foreign_only, any };

Result<std::optional<fs::path>> keep(const fs::path& directory, std::string_view name, Whose whose,
                                     unsigned mode_mask) {
    const fs::path path = directory / name;
    struct stat info {};
    // A link is never read through: a copy of what it points at would hand that file's text to
    // whoever may read the folder of copies.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return std::optional<fs::path>();
        return copy_error(path, "look at", errno);
    }
    if (!S_ISREG(info.st_mode) || info.st_size == 0) return std::optional<fs::path>();
    if (whose == Whose::foreign_only && opens_with_quolix_line(path)) return std::optional<fs::path>();
    Result<std::string> text = read_whole_file_here(path, largest_kept);
    if (!text) return Error::io(fmt::format("could not read {} to keep a copy: {}, so it was not replaced",
                                            path.string(), text.error().text()));
    if (text->empty() || (whose == Whose::foreign_only && written_by_quolix(*text))) return std::optional<fs::path>();

    const fs::path folder = directory / kept_copies_folder;
    std::error_code error;
    if (fs::create_directories(folder, error)) give_like_parent(folder, directory);
    if (error) return copy_error(folder, "make the folder", error.value());
    for (int number = 0;; ++number) {
        const fs::path copy = folder / (number == 0 ? std::string(name) : fmt::format("{}.{}", name, number));
        if (Result<std::string> earlier = read_whole_file(copy, largest_kept); earlier) {
            if (*earlier == *text) return std::optional<fs::path>(copy);
            continue;
        }
        std::error_code exists;
        if (fs::exists(fs::symlink_status(copy, exists))) continue;
        Status written = write_copy(copy, *text, info, mode_mask);
        if (!written) {
            return Error::io(fmt::format("could not keep a copy of {} as {}: {}, so it was not replaced",
                                         path.string(), copy.string(), written.error().text()));
        }
        return std::optional<fs::path>(copy);
    }
}

}  // namespace

Result<std::optional<fs::path>> keep_foreign_file(const fs::path& directory, std::string_view name) {
    return keep(directory, name, Whose::foreign_only, 0777);
}

Result<std::optional<fs::path>> keep_copy(const fs::path& directory, std::string_view name, unsigned mode_mask) {
    return keep(directory, name, Whose::any, mode_mask);
}

}  // namespace quolix::asterisk
