#include "backup/staged_tree.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/log.hpp"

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

// Renames each name from one directory into the other. On a failure the names already moved go
// back, and the error names the entry that would not move.
Status move_all(const std::vector<fs::path>& names, const fs::path& from, const fs::path& to) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::error_code error;
        fs::rename(from / names[i], to / names[i], error);
        if (!error) continue;
        for (std::size_t j = 0; j < i; ++j) {
            std::error_code ignored;
            fs::rename(to / names[j], from / names[j], ignored);
        }
        return Error::io(fmt::format("{}: {}", (from / names[i]).string(), error.message()));
    }
    return Ok{};
}

}  // namespace

Result<std::unique_ptr<StagedTree>> StagedTree::begin(const std::string& directory) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) return Error::io(error.message());
    // Without links on its way, so that the unpacker's guard against links in a target's path
    // looks only at what the archive makes, and so that the staging directory met in a listing
    // of the directory is recognised as itself.
    const fs::path settled = fs::canonical(directory, error);
    if (error) return Error::io(error.message());
    Result<fs::path> staging = make_inside(settled, ".quolix-restore-");
    if (!staging) return staging.error();
    return std::unique_ptr<StagedTree>(new StagedTree(settled, *staging));
}

StagedTree::~StagedTree() {
    if (swapped_ || kept_) return;
    std::error_code ignored;
    fs::remove_all(staging_, ignored);
}

Status StagedTree::swap_in() {
    Result<fs::path> replaced = make_inside(directory_, ".quolix-replaced-");
    if (!replaced) return replaced.error();
    auto forget_replaced = [&replaced] {
        std::error_code ignored;
        fs::remove(*replaced, ignored);
    };
    auto old_names = names_in(directory_, staging_, *replaced);
    if (!old_names) {
        forget_replaced();
        return old_names.error();
    }
    if (auto moved = move_all(*old_names, directory_, *replaced); !moved) {
        forget_replaced();
        return moved;
    }
    auto new_names = names_in(staging_, {}, {});
    Status moved_in = new_names ? move_all(*new_names, staging_, directory_) : Status(new_names.error());
    if (!moved_in) {
        // What was there goes back in; the archive's files are all in the staging directory again.
        std::error_code ignored;
        for (const fs::path& name : *old_names) fs::rename(*replaced / name, directory_ / name, ignored);
        forget_replaced();
        return moved_in;
    }
    swapped_ = true;
    std::error_code error;
    fs::remove(staging_, error);
    fs::remove_all(*replaced, error);
    if (error) {
        // The archive's files are in place; only the old ones could not all be removed.
        print_err(fmt::format("could not take away the old files of {}: they are in {} ({})", directory_.string(),
                              replaced->string(), error.message()));
    }
    return Ok{};
}

}  // namespace quolix
