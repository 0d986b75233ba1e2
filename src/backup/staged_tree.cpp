#include "backup/staged_tree.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace quolix {
namespace {

namespace fs = std::filesystem;

Result<fs::path> make_inside(const fs::path& directory, const char* prefix) {
    std::string pattern = (directory / prefix).string() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return Error::io(std::strerror(errno));
    return fs::path(pattern);
}

// The entries' names of a directory, except those given.
Result<std::vector<fs::path>> names_in(const fs::path& directory, const fs::path& except_a,
                                       const fs::path& except_b) {
    std::vector<fs::path> names;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (path != except_a && path != except_b) names.push_back(path.filename());
    }
    if (error) return Error::io(error.message());
    return names;
}

Status move_all(const std::vector<fs::path>& names, const fs::path& from, const fs::path& to) {
    for (const fs::path& name : names) {
        std::error_code error;
        fs::rename(from / name, to / name, error);
        if (error) return Error::io(error.message());
    }
    return Ok{};
}

}  // namespace

Result<std::unique_ptr<StagedTree>> StagedTree::begin(const std::string& directory) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) return Error::io(error.message());
    Result<fs::path> staging = make_inside(directory, ".quolix-restore-");
    if (!staging) return staging.error();
    // Without links on its way, so that the unpacker's guard against links in a target's path
    // looks only at what the archive makes.
    fs::path settled = fs::canonical(*staging, error);
    if (error) {
        std::string why = error.message();
        fs::remove(*staging, error);
        return Error::io(why);
    }
    return std::unique_ptr<StagedTree>(new StagedTree(directory, settled));
}

StagedTree::~StagedTree() {
    if (swapped_) return;
    std::error_code ignored;
    fs::remove_all(staging_, ignored);
}

Status StagedTree::swap_in() {
    Result<fs::path> replaced = make_inside(directory_, ".quolix-replaced-");
    if (!replaced) return replaced.error();
    auto old_names = names_in(directory_, staging_, *replaced);
    if (!old_names) return old_names.error();
    if (auto moved = move_all(*old_names, directory_, *replaced); !moved) {
        // Put back what was moved aside, so the directory stays as it was.
        for (const fs::path& name : *old_names) {
            std::error_code ignored;
            fs::rename(*replaced / name, directory_ / name, ignored);
        }
        std::error_code ignored;
        fs::remove(*replaced, ignored);
        return moved;
    }
    auto new_names = names_in(staging_, {}, {});
    if (!new_names) return new_names.error();
    if (auto moved = move_all(*new_names, staging_, directory_); !moved) return moved;
    swapped_ = true;
    std::error_code error;
    fs::remove(staging_, error);
    fs::remove_all(*replaced, error);
    if (error) return Error::io(error.message());
    return Ok{};
}

}  // namespace quolix
