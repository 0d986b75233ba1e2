#include "core/folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <random>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/files.hpp"
#include "core/tree_walk.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A step on the way is only passed through, which wants no right to read it (as a path needs none).
constexpr int passing_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// As many links as the kernel itself follows on one path.
constexpr int most_links = 40;
// How deep a folder removed may go: far deeper than any folder of Asterisk's or of this program,
// and shallow enough that the open folders of the way down stay few.
constexpr std::size_t most_removed_depth = 64;

std::string reason(int code) { return std::system_category().message(code); }

Error named(const fs::path& path, int code) { return Error::io(fmt::format("{}: {}", path.string(), reason(code))); }

// A link refused is a refusal of this program's, said as a sentence.
Error link_refused(const fs::path& path) {
    return Error::sentence(fmt::format("{} is a symbolic link in a folder other users may write, so it is not followed",
                                 path.string()));
}

bool root_or_me(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

// Whether the entry can have been put in the folder only by root or this process's user: the
// folder is theirs and nobody else may write it, or (as /tmp) it is theirs and sticky and the
// entry is theirs too.
bool only_ours(int folder, const struct stat& entry) {
    struct stat info {};
    if (::fstat(folder, &info) != 0 || !root_or_me(info.st_uid)) return false;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    return (info.st_mode & S_ISVTX) != 0 && root_or_me(entry.st_uid);
}

std::optional<std::string> read_link(int folder, const char* name) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder, name, target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// The names of a path's steps, the root and "." left out.
std::deque<std::string> steps_of(const fs::path& path) {
    std::deque<std::string> steps;
    for (const fs::path& step : path.relative_path()) {
        if (!step.empty() && step != ".") steps.push_back(step.string());
    }
    return steps;
}

// Why a folder could not be entered, naming it: a link there is said to be one.
Error not_entered(int at, const char* name, const fs::path& path, int code) {
    struct stat entry {};
    if (::fstatat(at, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) {
        return Error::sentence(fmt::format("{} is a symbolic link, which is not followed here", path.string()));
    }
    return named(path, code);
}

// Opens the folder `name` in `at` without following a link: to read and list, or only to pass
// through where this process may not read it.
int open_folder(int at, const char* name) {
    const int fd = ::openat(at, name, folder_flags);
    if (fd >= 0 || errno != EACCES) return fd;
    return ::openat(at, name, passing_flags);
}

// Opens (or makes, with `mode`) the folder `name` in `at`; -1 with errno when that fails. The mode
// is set on the folder opened without following a link, never by its name: a link put in its
// place meanwhile is refused, and what it names keeps its mode.
int open_or_make(int at, const char* name, std::optional<unsigned> mode, const std::function<void()>& made_hook) {
    const int fd = open_folder(at, name);
    if (fd >= 0 || errno != ENOENT || !mode) return fd;
    if (::mkdirat(at, name, 0700) != 0 && errno != EEXIST) return -1;
    if (made_hook) made_hook();
    const int made = ::openat(at, name, folder_flags);
    if (made >= 0 && ::fchmod(made, *mode) != 0) {
        const int code = errno;
        ::close(made);
        errno = code;
        return -1;
    }
    return made;
}

}  // namespace

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

int Descriptor::release() { return std::exchange(fd_, -1); }

Result<Folder> Folder::open(const fs::path& path) {
    if (path.empty()) return Error::io("no folder was named");
    std::deque<std::string> steps = steps_of(path);
    Descriptor at(::open(path.is_absolute() ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at) return named(path, errno);
    fs::path walked = path.is_absolute() ? fs::path("/") : fs::path();
    int links = 0;
    while (!steps.empty()) {
        const std::string name = std::move(steps.front());
        steps.pop_front();
        const fs::path here = walked / name;
        const int next =
            steps.empty() ? open_folder(at.get(), name.c_str()) : ::openat(at.get(), name.c_str(), passing_flags);
        if (next >= 0) {
            at = Descriptor(next);
            walked = here;
            continue;
        }
        const int code = errno;
        struct stat entry {};
        if (::fstatat(at.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(entry.st_mode)) {
            return named(here, code);
        }
        if (!only_ours(at.get(), entry)) return link_refused(here);
        if (++links > most_links) return named(here, ELOOP);
        const std::optional<std::string> target = read_link(at.get(), name.c_str());
        if (!target) return named(here, EINVAL);
        const fs::path followed(*target);
        std::deque<std::string> more = steps_of(followed);
        steps.insert(steps.begin(), more.begin(), more.end());
        if (followed.is_absolute()) {
            at = Descriptor(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!at) return named(path, errno);
            walked = "/";
        }
    }
    return Folder(std::move(at), path);
}

Result<Folder> Folder::make(const fs::path& path, unsigned mode) {
    // The steps that are there are opened as open opens them; only what is missing is made.
    std::error_code ignored;
    fs::path there = path;
    std::vector<std::string> missing;
    while (!there.empty() && there != there.root_path() && !fs::exists(fs::symlink_status(there, ignored))) {
        missing.push_back(there.filename().string());
        there = there.parent_path();
    }
    Result<Folder> folder = open(there.empty() ? fs::path(".") : there);
    if (!folder) return folder.error();
    for (auto step = missing.rbegin(); step != missing.rend(); ++step) {
        if (step->empty() || *step == ".") continue;
        Result<Folder> next = folder->enter_or_make(*step, mode);
        if (!next) return next.error();
        folder = std::move(next);
    }
    folder->path_ = path;
    return folder;
}

Result<Folder> Folder::enter(std::string_view name) const {
    const std::string step(name);
    const int fd = open_folder(fd_.get(), step.c_str());
    if (fd < 0) return not_entered(fd_.get(), step.c_str(), path_ / step, errno);
    return Folder(Descriptor(fd), path_ / step);
}

Result<Folder> Folder::enter_or_make(std::string_view name, unsigned mode, const std::function<void()>& made) const {
    const std::string step(name);
    const int fd = open_or_make(fd_.get(), step.c_str(), mode, made);
    if (fd < 0) return not_entered(fd_.get(), step.c_str(), path_ / step, errno);
    return Folder(Descriptor(fd), path_ / step);
}

std::optional<struct stat> Folder::look(std::string_view name) const {
    struct stat entry {};
    if (::fstatat(fd_.get(), std::string(name).c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return entry;
}

struct stat Folder::info() const {
    struct stat own {};
    (void)::fstat(fd_.get(), &own);
    return own;
}

Result<Descriptor> Folder::open_file(std::string_view name) const {
    return open_plain_file_at(fd_.get(), std::string(name).c_str(), AtLink::refuse);
}

Result<std::string> Folder::read_file(std::string_view name, std::size_t limit) const {
    Result<Descriptor> fd = open_file(name);
    if (!fd) return fd.error();
    return read_descriptor(fd->get(), limit);
}

Result<Descriptor> Folder::create_file(std::string_view name, unsigned mode) const {
    Descriptor fd(::openat(fd_.get(), std::string(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           mode));
    if (!fd) return named(path_ / name, errno);
    return fd;
}

Result<Descriptor> Folder::create_unnamed_file() const {
    Descriptor fd(::openat(fd_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd) return fd;
    // File systems without unnamed files answer one of these; anything else is the folder's trouble.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return named(path_, errno);
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        const std::string name = fmt::format(".scratch.{:08x}{:08x}", random(), random());
        Descriptor made(::openat(fd_.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (made) {
            ::unlinkat(fd_.get(), name.c_str(), 0);
            return made;
        }
        if (errno != EEXIST || attempt == 8) return named(path_ / name, errno);
    }
}

Result<std::vector<FolderEntry>> Folder::entries() const {
    // A descriptor of its own: the listing's position must not be shared with the handle.
    const int listing = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return named(path_, errno);
    std::unique_ptr<DIR, decltype(&::closedir)> dir(::fdopendir(listing), &::closedir);
    if (!dir) {
        const int code = errno;
        ::close(listing);
        return named(path_, code);
    }
    std::vector<FolderEntry> found;
    errno = 0;
    while (const dirent* item = ::readdir(dir.get())) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry entry{.name = std::string(name)};
        unsigned char type = item->d_type;
        if (type == DT_UNKNOWN) {
            if (auto seen = look(name)) type = IFTODT(seen->st_mode);
        }
        entry.kind = type == DT_REG   ? EntryKind::file
                     : type == DT_DIR ? EntryKind::folder
                     : type == DT_LNK ? EntryKind::link
                                      : EntryKind::other;
        found.push_back(std::move(entry));
        errno = 0;
    }
    if (errno != 0) return named(path_, errno);
    return found;
}

Status Folder::rename(std::string_view from, std::string_view to) const { return rename_into(from, *this, to); }

Status Folder::rename_into(std::string_view from, const Folder& folder, std::string_view to) const {
    if (::renameat(fd_.get(), std::string(from).c_str(), folder.fd(), std::string(to).c_str()) != 0) {
        return named(path_ / from, errno);
    }
    return Ok{};
}

Status Folder::remove(std::string_view name) const {
    const std::string entry(name);
    if (::unlinkat(fd_.get(), entry.c_str(), 0) == 0 || errno == ENOENT) return Ok{};
    if (errno != EISDIR && errno != EPERM) return named(path_ / entry, errno);
    // A folder: what is in it goes first, each entry through the handle of the folder it lies in,
    // the deepest first.
    Result<Folder> inside = enter(entry);
    if (!inside) return inside.error();
    const auto gone = [](const TreeEntry& item, int flags) -> Status {
        if (::unlinkat(item.folder.fd(), std::string(item.name).c_str(), flags) == 0 || errno == ENOENT) return Ok{};
        const int code = errno;
        if (item.kind == EntryKind::folder && flags == 0) {
            return Error::io(fmt::format("{} lies more than {} folders deep, so it was not removed",
                                         (item.folder / item.name).string(), most_removed_depth));
        }
        return named(item.folder / item.name, code);
    };
    Status emptied = walk_tree(*inside, TreeWalk{
        .most_depth = most_removed_depth,
        .met = [&](const TreeEntry& item) { return gone(item, 0); },
        .left = [&](const TreeEntry& item) { return gone(item, AT_REMOVEDIR); }});
    if (!emptied) return emptied;
    if (::unlinkat(fd_.get(), entry.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return named(path_ / entry, errno);
    return Ok{};
}

}  // namespace quolix
