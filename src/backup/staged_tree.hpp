#pragma once
// A directory restored without a gap: the archive's files are unpacked into a staging directory
// inside it while everything there stays as it is, and swapped in by renames only once the
// database has taken the archive's SQL. A staging directory that is never swapped in is removed
// with what it holds, unless it is kept for a person to see. Members of Asterisk's group may write
// the directories restored into, so each is held as a folder handle (core/folder.hpp): what is
// moved aside, put in and removed is what lies in the directory that was opened, reached through
// that handle and never through a link. Blocking.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/folder.hpp"
#include "core/result.hpp"

namespace quolix {

class StagedTree {
public:
    // Opens the directory, making it and any missing parents, and the staging directory inside it.
    // What is put back is given to `owner` (the user the service's files belong to; none leaves
    // the owner as it is) and the directory's own group, never to the directory's owner.
    static Result<std::unique_ptr<StagedTree>> begin(const std::string& directory, std::optional<uid_t> owner);
    ~StagedTree();
    StagedTree(const StagedTree&) = delete;
    StagedTree& operator=(const StagedTree&) = delete;

    const std::filesystem::path& directory() const { return directory_.path(); }
    std::filesystem::path staging() const { return staging_.path(); }
    // The staging directory, to unpack into.
    const Folder& staging_folder() const { return staging_; }
    // Gives what the descriptor names to the owner and group of what is put back; where this
    // process may not, it stays as it is.
    void settle(int fd) const;

    // Moves everything that is in the directory aside, the staged entries in, and removes what was
    // there before. When a rename fails, every entry is put back where it was (what was there in
    // the directory, the archive's files in the staging directory) and the error is given.
    Status swap_in();
    // The staging directory stays when this tree goes without being swapped in.
    void keep_staging() { kept_ = true; }

private:
    StagedTree(Folder directory, Folder staging, std::string staging_name, uid_t owner, gid_t group)
        : directory_(std::move(directory)),
          staging_(std::move(staging)),
          staging_name_(std::move(staging_name)),
          owner_(owner),
          group_(group) {}
    Folder directory_;
    Folder staging_;
    std::string staging_name_;
    uid_t owner_;
    gid_t group_;
    bool swapped_ = false;
    bool kept_ = false;
};

}  // namespace quolix
