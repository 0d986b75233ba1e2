#pragma once
// A folder nested thousands deep, as mkdir and cd in a loop make it: no path to it is ever long,
// but the whole path is longer than any the system takes, so it is made and taken away step by
// step through descriptors (the folder above reached by ".."), with two of them open at a time.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace quolix::testing {

// Makes `depth` folders, each named `name`, one inside the other, the first in `folder`.
inline void nest_folders(const std::filesystem::path& folder, const std::string& name, std::size_t depth) {
    int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t level = 0; at >= 0 && level < depth; ++level) {
        const int next = ::mkdirat(at, name.c_str(), 0755) == 0
                             ? ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                             : -1;
        ::close(at);
        at = next;
    }
    if (at < 0) throw std::runtime_error("cannot nest folders in " + folder.string());
    ::close(at);
}

// Takes away what nest_folders made, and the files in its folders, from the deepest up.
inline void remove_nested_folders(const std::filesystem::path& folder, const std::string& name) {
    int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t depth = 0;
    for (int next; at >= 0 && (next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0;
         ++depth) {
        ::close(at);
        at = next;
    }
    for (; at >= 0 && depth > 0; --depth) {
        if (DIR* listing = ::fdopendir(::dup(at))) {
            while (const dirent* entry = ::readdir(listing)) ::unlinkat(at, entry->d_name, 0);
            ::closedir(listing);
        }
        const int up = ::openat(at, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = up;
        if (at >= 0) ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
    }
    if (at >= 0) ::close(at);
}

// nest_folders for the life of the object, taken away again at its end.
class NestedFolders {
public:
    NestedFolders(std::filesystem::path folder, std::string name, std::size_t depth)
        : folder_(std::move(folder)), name_(std::move(name)) {
        nest_folders(folder_, name_, depth);
    }
    ~NestedFolders() { remove_nested_folders(folder_, name_); }
    NestedFolders(const NestedFolders&) = delete;
    NestedFolders& operator=(const NestedFolders&) = delete;

private:
    std::filesystem::path folder_;
    std::string name_;
};

}  // namespace quolix::testing
