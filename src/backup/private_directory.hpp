#pragma once
// A directory of this process's own in the temporary directory (TMPDIR, else /tmp), made with
// mkdtemp so that nobody else can have put a link where its files go; removed with what it holds.

#include <filesystem>

#include "core/result.hpp"

namespace quolix {

class PrivateDirectory {
public:
    static Result<PrivateDirectory> make();
    PrivateDirectory(PrivateDirectory&& other) noexcept;
    PrivateDirectory& operator=(PrivateDirectory&&) = delete;
    ~PrivateDirectory();
    const std::filesystem::path& path() const { return path_; }

private:
    explicit PrivateDirectory(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace quolix
