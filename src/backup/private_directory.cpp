/*
 * Ties a temporary directory to the life of one object: make creates it, moving hands it on, and
 * the destructor removes it, with an empty path_ meaning that there is nothing to remove.
 */
#include "backup/private_directory.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace quolix {

Result<PrivateDirectory> PrivateDirectory::make() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quolix-XXXXXX";
    // mkdtemp writes the chosen name over the six X in place, so `pattern` holds the real path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return Error::sentence(fmt::format("{}: {}", pattern, std::strerror(errno)));
    }
    return PrivateDirectory(pattern);
}

// The source must end up empty, which a plain move of a path does not promise; otherwise its
// destructor would remove the directory that now belongs here.
PrivateDirectory::PrivateDirectory(PrivateDirectory&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PrivateDirectory::~PrivateDirectory() {
    if (path_.empty()) return;
    std::error_code ignored;
    // A destructor has no way to return a failure, so a directory that cannot be removed stays
    // without a word.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace quolix
