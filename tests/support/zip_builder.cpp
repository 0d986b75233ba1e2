#include "support/zip_builder.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/temp_dir.hpp"

namespace quolix::testing {
namespace {

constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::uint32_t local_signature = 0x04034b50;

std::uint32_t read32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

std::uint16_t read16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                      (static_cast<unsigned char>(bytes.at(at + 1)) << 8));
}

void write32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

void write_zip(const std::filesystem::path& path, const std::vector<ZipMember>& members,
               const std::optional<std::string>& passphrase) {
    struct archive* out = archive_write_new();
    archive_write_set_format_zip(out);
    // Names are written as UTF-8 and marked so, as the zip tools of today write them.
    if (archive_write_set_options(out, "zip:hdrcharset=UTF-8") != ARCHIVE_OK) throw std::runtime_error(archive_error_string(out));
    if (passphrase) {
        if (archive_write_set_options(out, "zip:encryption=zipcrypt") != ARCHIVE_OK ||
            archive_write_set_passphrase(out, passphrase->c_str()) != ARCHIVE_OK) {
            throw std::runtime_error(archive_error_string(out));
        }
    }
    if (archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) throw std::runtime_error("cannot write the zip");
    for (const ZipMember& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, member.name.c_str());
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (member.kind) {
        case ZipMember::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, static_cast<la_int64_t>(member.content.size() * member.repeat));
            break;
        case ZipMember::Kind::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, member.content.c_str());
            break;
        case ZipMember::Kind::directory:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        }
        if (archive_write_header(out, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(out));
        if (member.kind == ZipMember::Kind::file && !member.content.empty()) {
            for (std::size_t i = 0; i < member.repeat; ++i) {
                if (archive_write_data(out, member.content.data(), member.content.size()) < 0) {
                    throw std::runtime_error(archive_error_string(out));
                }
            }
        }
        archive_entry_free(entry);
    }
    if (archive_write_close(out) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(out));
    archive_write_free(out);
}

void patch_declared_size(const std::filesystem::path& path, const std::string& name, std::uint32_t size) {
    std::string bytes = read_file(path);
    bool patched = false;
    for (std::size_t at = 0; at + 46 <= bytes.size(); ++at) {
        if (read32(bytes, at) != central_signature) continue;
        const std::uint16_t name_length = read16(bytes, at + 28);
        if (bytes.compare(at + 46, name_length, name) != 0 || name_length != name.size()) continue;
        if (read32(bytes, at + 24) == 0xffffffff) throw std::runtime_error("the member's size is kept as zip64");
        write32(bytes, at + 24, size);
        const std::uint32_t local = read32(bytes, at + 42);
        if (read32(bytes, local) != local_signature) throw std::runtime_error("no local header where the directory says");
        write32(bytes, local + 22, size);
        patched = true;
    }
    if (!patched) throw std::runtime_error("no member called " + name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace quolix::testing
