#include "asterisk/config_file.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quolix::asterisk {
namespace {

Error os_error(int code) { return Error::io(std::system_category().message(code)); }

// Closes the descriptor on every way out of the write.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() { ::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Gives the open file the owner and group of the folder it is in, each only where it differs and
// this process may change it.
void take_folder_owner(int fd, const std::filesystem::path& path) {
    struct stat folder {};
    struct stat own {};
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (::stat(parent.c_str(), &folder) != 0 || ::fstat(fd, &own) != 0) return;
    const bool root = ::geteuid() == 0;
    const uid_t owner = root && own.st_uid != folder.st_uid ? folder.st_uid : static_cast<uid_t>(-1);
    const gid_t group = own.st_gid != folder.st_gid ? folder.st_gid : static_cast<gid_t>(-1);
    if (owner == static_cast<uid_t>(-1) && group == static_cast<gid_t>(-1)) return;
    if (::fchown(fd, owner, group) != 0 && owner != static_cast<uid_t>(-1)) (void)::fchown(fd, -1, group);
}

}  // namespace

Status write_config_file(const std::filesystem::path& path, std::string_view text) {
    // Not O_TRUNC: the file is emptied only once this writer holds the lock below.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, config_file_mode);
    if (fd < 0) return os_error(errno);
    OpenFile file(fd);

    // The service's apply and the command line may write the same file at the same moment; the
    // lock makes them take turns, so the file never holds a mixture of two renderings. A file
    // system without locks still gets written.
    while (::flock(file.fd(), LOCK_EX) != 0 && errno == EINTR) {
    }
    if (::ftruncate(file.fd(), 0) != 0) return os_error(errno);

    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(file.fd(), text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        written += static_cast<std::size_t>(n);
    }

    // Asterisk reads its configuration as the user that owns its folder, or through the folder's
    // group: the file is given to both where this process may (root gives both, a member of the
    // group gives the group), so a file written by root or by the service's own user stays readable
    // for Asterisk. A file that cannot be given away is still written.
    take_folder_owner(file.fd(), path);

    // A file that existed with other bits, or whose bits the umask narrowed, ends as 0660. A
    // file whose bits cannot be changed is still written.
    (void)::fchmod(file.fd(), config_file_mode);
    return Ok{};
}

}  // namespace quolix::asterisk
