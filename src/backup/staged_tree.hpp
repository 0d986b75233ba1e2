#pragma once
// A directory restored without a gap: the archive's files are unpacked into a staging directory
// inside it while everything there stays as it is, and swapped in by renames only once the
// database has taken the archive's SQL. A staging directory that is never swapped in is removed
// with what it holds. Blocking.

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
    // there before.
    Status swap_in();

private:
    StagedTree(std::filesystem::path directory, std::filesystem::path staging)
        : directory_(std::move(directory)), staging_(std::move(staging)) {}
    std::filesystem::path directory_;
    std::filesystem::path staging_;
    bool swapped_ = false;
};

}  // namespace quolix
