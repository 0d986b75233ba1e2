#include "backup/staged_tree.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

// A folder of its own inside the directory ("{prefix}" and a name nobody can guess ahead, mode
// 0700): its name and its handle.
Result<std::pair<std::string, Folder>> make_inside(const Folder& directory, std::string_view prefix) {
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        std::string name = fmt::format("{}{:08x}", prefix, random());
        if (::mkdirat(directory.fd(), name.c_str(), 0700) == 0) {
            Result<Folder> made = directory.enter(name);
            if (!made) return made.error();
            return std::pair<std::string, Folder>(std::move(name), std::move(*made));
        }
        if (errno != EEXIST || attempt == 8) {
            return Error::io(fmt::format("{}: {}", (directory / name).string(), std::system_category().message(errno)));
        }
    }
}

// The entries' names of a folder, except those given.
Result<std::vector<std::string>> names_in(const Folder& folder, std::string_view except_a = {},
                                          std::string_view except_b = {}) {
    auto entries = folder.entries();
    if (!entries) return entries.error();
    std::vector<std::string> names;
    for (FolderEntry& entry : *entries) {
        if (entry.name != except_a && entry.name != except_b) names.push_back(std::move(entry.name));
    }
    return names;
}

// Renames each name from one folder into the other. On a failure the names already moved go
// back, and the error names the entry that would not move.
Status move_all(const std::vector<std::string>& names, const Folder& from, const Folder& to) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        Status moved = from.rename_into(names[i], to, names[i]);
        if (moved) continue;
        for (std::size_t j = 0; j < i; ++j) (void)to.rename_into(names[j], from, names[j]);
        return moved;
    }
    return Ok{};
}

}  // namespace

Result<std::unique_ptr<StagedTree>> StagedTree::begin(const std::string& directory, std::optional<uid_t> owner) {
    Result<Folder> folder = Folder::make(directory, 0755);
    if (!folder) return folder.error();
    auto staging = make_inside(*folder, ".quolix-restore-");
    if (!staging) return staging.error();
    const gid_t group = folder->info().st_gid;
    return std::unique_ptr<StagedTree>(new StagedTree(std::move(*folder), std::move(staging->second),
                                                      std::move(staging->first),
                                                      owner.value_or(static_cast<uid_t>(-1)), group));
}

StagedTree::~StagedTree() {
    if (swapped_ || kept_) return;
    (void)directory_.remove(staging_name_);
}

void StagedTree::settle(int fd) const { (void)::fchown(fd, owner_, group_); }

Status StagedTree::swap_in() {
    auto replaced = make_inside(directory_, ".quolix-replaced-");
    if (!replaced) return replaced.error();
    const std::string& replaced_name = replaced->first;
    const Folder& aside = replaced->second;
    auto forget_replaced = [this, &replaced_name] { (void)directory_.remove(replaced_name); };
    // Only what is listed through the directory's handle is moved aside, by renames relative to it.
    auto old_names = names_in(directory_, staging_name_, replaced_name);
    if (!old_names) {
        forget_replaced();
        return old_names.error();
    }
    if (auto moved = move_all(*old_names, directory_, aside); !moved) {
        forget_replaced();
        return moved;
    }
    auto new_names = names_in(staging_);
    Status moved_in = new_names ? move_all(*new_names, staging_, directory_) : Status(new_names.error());
    if (!moved_in) {
        // What was there goes back in; the archive's files are all in the staging directory again.
        for (const std::string& name : *old_names) (void)aside.rename_into(name, directory_, name);
        forget_replaced();
        return moved_in;
    }
    swapped_ = true;
    (void)directory_.remove(staging_name_);
    if (Status removed = directory_.remove(replaced_name); !removed) {
        // The archive's files are in place; only the old ones could not all be removed.
        // The reason may name a path of the tree, whose names may hold a line feed.
        print_err(fmt::format("could not take away the old files of {}: they are in {} ({})",
                              directory_.path().string(), (directory_ / replaced_name).string(),
                              escape_control_characters(removed.error().text())));
    }
    return Ok{};
}

}  // namespace quolix
