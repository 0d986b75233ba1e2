#pragma once
// Zip archives made by the tests with libarchive's writer: any member names, links and encrypted
// members, large members written from a repeated block, and a member's declared size changed
// afterwards in both of its headers, so that an archive can lie about what it holds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quolix::testing {

struct ZipMember {
    enum class Kind { file, symlink, directory };
    std::string name;
    std::string content;  // the file's bytes (written `repeat` times), or a link's target
    std::size_t repeat = 1;
    Kind kind = Kind::file;
};

inline ZipMember zip_file(std::string name, std::string content, std::size_t repeat = 1) {
    return {std::move(name), std::move(content), repeat, ZipMember::Kind::file};
}

// Writes a zip with deflated members in the order given, their names UTF-8 and marked so; with a
// passphrase every member is encrypted with it.
void write_zip(const std::filesystem::path& path, const std::vector<ZipMember>& members,
               const std::optional<std::string>& passphrase = std::nullopt);

// Sets the unpacked size that the member of that name declares, in its local header and in the
// central directory.
void patch_declared_size(const std::filesystem::path& path, const std::string& name, std::uint32_t size);

}  // namespace quolix::testing
