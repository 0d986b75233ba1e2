#pragma once
// A directory restored without a gap: the archive's files are unpacked into a staging directory
// inside it while everything there stays as it is, and swapped in by renames only once the
// database has taken the archive's SQL. A staging directory that is never swapped in is removed
// with what it holds, unless it is kept for a person to see. The directory is held by its path
// with every link resolved, so that the directory, its staging directory and the entries listed
// in it are always named in one form. Blocking.

#include <filesystem>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace quolix {

class StagedTree {
public:
    // Creates the directory with any missing parents, and the staging directory inside it.
    static Result<std::unique_ptr<StagedTree>> begin(const std::string& directory);
    ~StagedTree();
    StagedTree(const StagedTree&) = delete;
    StagedTree& operator=(const StagedTree&) = delete;

    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& staging() const { return staging_; }

    // Moves everything that is in the directory aside, the staged entries in, and removes what was
    // there before. When a rename fails, every entry is put back where it was (what was there in
    // the directory, the archive's files in the staging directory) and the error is given.
    Status swap_in();
    // The staging directory stays when this tree goes without being swapped in.
    void keep_staging() { kept_ = true; }

private:
    StagedTree(std::filesystem::path directory, std::filesystem::path staging)
        : directory_(std::move(directory)), staging_(std::move(staging)) {}
    std::filesystem::path directory_;
    std::filesystem::path staging_;
    bool swapped_ = false;
    bool kept_ = false;
};

}  // namespace quolix
