#include "asterisk/config_file.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files.hpp"
#include "core/new_file.hpp"

namespace quolix::asterisk {
namespace {

Error os_error(int code) { return Error::io(std::system_category().message(code)); }

std::filesystem::path folder_of(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Gives the open file the owner and group of the folder it is in, each only where it differs and
// this process may change it.
void take_folder_owner(int fd, const std::filesystem::path& path) {
    struct stat folder {};
    struct stat own {};
    if (::stat(folder_of(path).c_str(), &folder) != 0 || ::fstat(fd, &own) != 0) return;
    const bool root = ::geteuid() == 0;
    const uid_t owner = root && own.st_uid != folder.st_uid ? folder.st_uid : static_cast<uid_t>(-1);
    const gid_t group = own.st_gid != folder.st_gid ? folder.st_gid : static_cast<gid_t>(-1);
    if (owner == static_cast<uid_t>(-1) && group == static_cast<gid_t>(-1)) return;
    if (::fchown(fd, owner, group) != 0 && owner != static_cast<uid_t>(-1)) (void)::fchown(fd, -1, group);
}

// Whether the open file holds exactly `text`, read in pieces against it.
bool reads_as(int fd, std::string_view text) {
    char piece[64 * 1024];
    std::size_t at = 0;
    while (true) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return at == text.size();
        const auto count = static_cast<std::size_t>(got);
        if (count > text.size() - at || text.compare(at, count, std::string_view(piece, count)) != 0) return false;
        at += count;
    }
}

}  // namespace

bool holds_config_text(const std::filesystem::path& path, std::string_view text) {
    // Opened without following a link and without waiting: a pipe put in its place is never read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat own {};
    struct stat folder {};
    bool same = ::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) && static_cast<std::size_t>(own.st_size) == text.size() &&
                (own.st_mode & 07777) == config_file_mode && ::stat(folder_of(path).c_str(), &folder) == 0 &&
                own.st_gid == folder.st_gid && (::geteuid() != 0 || own.st_uid == folder.st_uid);
    same = same && reads_as(fd, text);
    ::close(fd);
    return same;
}

Status write_config_file(const std::filesystem::path& path, std::string_view text) {
    // Whoever may write the folder could put a link here to a file of the system's: it is
    // refused rather than replaced, as the administrator may have put it there on purpose.
    struct stat old {};
    if (::lstat(path.c_str(), &old) == 0) {
        if (S_ISLNK(old.st_mode)) return Error::io("a symbolic link, which is never written through");
        if (S_ISDIR(old.st_mode)) return os_error(EISDIR);
        if (!S_ISREG(old.st_mode)) return Error::io("not a regular file");
    } else if (errno != ENOENT) {
        return os_error(errno);
    }

    // A new file renamed over the name: nothing outside the folder is ever written, and two
    // writers at the same moment (the service's apply and the command line) each put a whole
    // text in place.
    Result<NewFile> file = NewFile::create(path);
    if (!file) return file.error();
    if (!write_all(file->fd(), text)) return os_error(errno);

    // Asterisk reads its configuration as the user that owns its folder, or through the folder's
    // group: the file is given to both where this process may (root gives both, a member of the
    // group gives the group), so a file written by root or by the service's own user stays readable
    // for Asterisk. A file that cannot be given away is still written.
    take_folder_owner(file->fd(), path);
    (void)::fchmod(file->fd(), config_file_mode);
    return file->finish();
}

}  // namespace quolix::asterisk
