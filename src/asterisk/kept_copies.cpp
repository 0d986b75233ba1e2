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
#include "core/folder.hpp"

namespace quolix::asterisk {
namespace {

namespace fs = std::filesystem;

// The largest file kept: Asterisk's own files are a few hundred kilobytes at most.
constexpr std::size_t largest_kept = 64 * 1024 * 1024;

Error copy_error(const fs::path& path, std::string_view what, int code) {
    return Error::io(fmt::format("could not {} {}: {}, so it was not replaced", what, path.string(),
                                 std::system_category().message(code)));
}

// Writes the copy as a new file in the folder of copies (never over another one, never through a
// link) with the original's bits and, where this process may, its owner and group.
Status write_copy(const Folder& copies, const std::string& name, std::string_view text, const struct stat& original,
                  unsigned mode_mask) {
    Result<Descriptor> fd = copies.create_file(name, 0600);
    if (!fd) return fd.error();
    // Zeros are left holes: a file grown by truncate to tens of megabytes costs its copy nothing.
    if (!write_all_leaving_holes(fd->get(), text)) return Error::io(std::system_category().message(errno));
    (void)::fchown(fd->get(), ::geteuid() == 0 ? original.st_uid : static_cast<uid_t>(-1), original.st_gid);
    (void)::fchmod(fd->get(), original.st_mode & 0777 & mode_mask);
    if (::close(fd->release()) != 0) return Error::io(std::system_category().message(errno));
    return Ok{};
}

// The folder of copies, made when it is not there: it belongs to the configuration folder's owner
// and group, who alone may enter it (the service's user, in that group, keeps copies there later
// too). A link at its name is refused, never entered.
Result<Folder> open_copies(const Folder& directory) {
    const bool there = directory.look(kept_copies_folder).has_value();
    Result<Folder> copies = directory.enter_or_make(kept_copies_folder, 0770);
    if (!copies || there) return copies;
    const struct stat parent = directory.info();
    (void)::fchown(copies->fd(), ::geteuid() == 0 ? parent.st_uid : static_cast<uid_t>(-1), parent.st_gid);
    (void)::fchmod(copies->fd(), 0770);
    return copies;
}

// Whether the file's first bytes are the line every rendered file begins with: the common case of
// every apply, answered without reading the whole file.
bool opens_with_quolix_line(const Folder& directory, std::string_view name) {
    Result<Descriptor> fd = directory.open_file(name);
    if (!fd) return false;
    std::string head(written_by_line.size(), '\0');
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd->get(), head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got == head.size() && head == written_by_line;
}

}  // namespace

bool written_by_quolix(std::string_view text) { return text.starts_with(written_by_line); }

namespace {

enum class Whose { foreign_only, any };

Result<std::optional<fs::path>> keep(const fs::path& path_of_directory, std::string_view name, Whose whose,
                                     unsigned mode_mask) {
    const fs::path path = path_of_directory / name;
    Result<Folder> directory = Folder::open(path_of_directory);
    if (!directory) {
        return Error::io(fmt::format("could not open {}: {}, so {} was not replaced", path_of_directory.string(),
                                     directory.error().text(), path.string()));
    }
    // A link is never read through: a copy of what it points at would hand that file's text to
    // whoever may read the folder of copies.
    const std::optional<struct stat> info = directory->look(name);
    if (!info) {
        if (errno == ENOENT) return std::optional<fs::path>();
        return copy_error(path, "look at", errno);
    }
    if (!S_ISREG(info->st_mode) || info->st_size == 0) return std::optional<fs::path>();
    if (whose == Whose::foreign_only && opens_with_quolix_line(*directory, name)) return std::optional<fs::path>();
    Result<std::string> text = directory->read_file(name, largest_kept);
    if (!text) return Error::io(fmt::format("could not read {} to keep a copy: {}, so it was not replaced",
                                            path.string(), text.error().text()));
    if (text->empty() || (whose == Whose::foreign_only && written_by_quolix(*text))) return std::optional<fs::path>();

    Result<Folder> copies = open_copies(*directory);
    if (!copies) {
        return Error::io(fmt::format("could not keep a copy of {}: {}, so it was not replaced", path.string(),
                                     copies.error().text()));
    }
    for (int number = 0;; ++number) {
        const std::string copy_name = number == 0 ? std::string(name) : fmt::format("{}.{}", name, number);
        const fs::path copy = copies->path() / copy_name;
        if (Result<std::string> earlier = copies->read_file(copy_name, largest_kept); earlier) {
            if (*earlier == *text) return std::optional<fs::path>(copy);
            continue;
        }
        if (copies->look(copy_name)) continue;
        Status written = write_copy(*copies, copy_name, *text, *info, mode_mask);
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
