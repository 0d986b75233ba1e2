#pragma once
// Archives made by hand for tests: any member names, types and modes, the hostile ones included,
// and a reader that lists what an archive holds.

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "backup/archive_reader.hpp"

namespace quolix::testing {

struct Member {
    enum class Kind { file, directory, symlink, hardlink, fifo };
    std::string name;
    std::string content;  // the file's bytes, or the target of a link
    Kind kind = Kind::file;
    int mode = 0644;
};

inline Member file_member(std::string name, std::string content, int mode = 0644) {
    return {std::move(name), std::move(content), Member::Kind::file, mode};
}

// Writes a gzip-compressed GNU tar archive with the members as given.
inline void write_archive_by_hand(const std::filesystem::path& path, const std::vector<Member>& members) {
    struct archive* out = archive_write_new();
    archive_write_set_format_gnutar(out);
    archive_write_add_filter_gzip(out);
    if (archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) throw std::runtime_error("cannot write");
    for (const Member& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.c_str());
        archive_entry_set_perm(entry, static_cast<mode_t>(member.mode));
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (member.kind) {
        case Member::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(member.content.size()));
            break;
        case Member::Kind::directory: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case Member::Kind::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, member.content.c_str());
            break;
        case Member::Kind::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, member.content.c_str());
            break;
        case Member::Kind::fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
        }
        archive_write_header(out, entry);
        if (member.kind == Member::Kind::file && !member.content.empty()) {
            archive_write_data(out, member.content.data(), member.content.size());
        }
        archive_entry_free(entry);
    }
    archive_write_close(out);
    archive_write_free(out);
}

// A tar stream written block by block, for headers that no tar writer makes: a GNU sparse member,
// or a size declared far beyond the bytes that follow it. Written out gzip-compressed.
class RawTar {
public:
    // A regular file member with its content.
    RawTar& file(const std::string& name, const std::string& content) {
        add_header(name, content.size(), '0');
        add_content(content);
        return *this;
    }
    // A regular file member that declares `size` bytes (in base-256, as GNU tar writes sizes past
    // 8 GiB) and is followed by none of them.
    RawTar& declared_only(const std::string& name, std::uint64_t size) {
        add_header(name, size, '0');
        return *this;
    }
    // A GNU sparse member of `real_size` bytes whose only data, `data`, stands at its end.
    RawTar& sparse(const std::string& name, std::uint64_t real_size, const std::string& data) {
        std::string header = make_header(name, data.size(), 'S');
        // Twelve digits without an end, as GNU tar writes numbers too large for eleven.
        octal(header, 386, 13, real_size - data.size());  // the region's offset
        octal(header, 398, 13, data.size());              // and its length
        octal(header, 483, 13, real_size);
        seal(header);
        bytes_ += header;
        add_content(data);
        return *this;
    }
    void write_gzip(const std::filesystem::path& path) const {
        const std::string tar = bytes_ + std::string(1024, '\0');
        struct archive* out = archive_write_new();
        archive_write_set_format_raw(out);
        archive_write_add_filter_gzip(out);
        if (archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) throw std::runtime_error("cannot write");
        archive_entry* entry = archive_entry_new();
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_write_header(out, entry);
        archive_write_data(out, tar.data(), tar.size());
        archive_entry_free(entry);
        archive_write_close(out);
        archive_write_free(out);
    }

private:
    static void octal(std::string& header, std::size_t at, std::size_t width, std::uint64_t value) {
        for (std::size_t i = width - 1; i-- > 0; value >>= 3) header[at + i] = static_cast<char>('0' + (value & 7));
    }
    static std::string make_header(const std::string& name, std::uint64_t size, char type) {
        std::string header(512, '\0');
        header.replace(0, std::min<std::size_t>(name.size(), 100), name.substr(0, 100));
        octal(header, 100, 8, 0644);
        octal(header, 108, 8, 0);
        octal(header, 116, 8, 0);
        if (size < (std::uint64_t{1} << 33)) {
            octal(header, 124, 12, size);
        } else {
            header[124] = static_cast<char>(0x80);  // base-256, big-endian in the rest of the field
            for (int i = 11; i >= 1; --i, size >>= 8) header[124 + i] = static_cast<char>(size & 0xff);
        }
        octal(header, 136, 12, 1700000000);
        header[156] = type;
        header.replace(257, 8, std::string("ustar  \0", 8));
        return header;
    }
    static void seal(std::string& header) {
        header.replace(148, 8, std::string(8, ' '));
        unsigned sum = 0;
        for (char c : header) sum += static_cast<unsigned char>(c);
        octal(header, 148, 7, sum);
        header[155] = ' ';
    }
    void add_header(const std::string& name, std::uint64_t size, char type) {
        std::string header = make_header(name, size, type);
        seal(header);
        bytes_ += header;
    }
    void add_content(const std::string& content) {
        bytes_ += content;
        bytes_.append((512 - content.size() % 512) % 512, '\0');
    }
    std::string bytes_;
};

struct Listed {
    std::string name;
    int mode;  // permission bits
    bool directory;
    std::string content;
};

// Every member of an archive with its permission bits and content.
inline std::vector<Listed> list_archive(const std::filesystem::path& path) {
    auto reader = ArchiveReader::open(path.string());
    if (!reader) throw std::runtime_error(reader.error().text());
    std::vector<Listed> listed;
    for (;;) {
        auto entry = (*reader)->next();
        if (!entry) throw std::runtime_error(entry.error().text());
        if (*entry == nullptr) return listed;
        Listed item{archive_entry_pathname(*entry), static_cast<int>(archive_entry_perm(*entry)),
                    archive_entry_filetype(*entry) == AE_IFDIR, ""};
        auto content = (*reader)->read_whole(1 << 20);
        if (!content) throw std::runtime_error(content.error().text());
        item.content = *content;
        listed.push_back(std::move(item));
    }
}

// The members' names alone, whatever the size of their contents.
inline std::vector<std::string> member_names(const std::filesystem::path& path) {
    auto reader = ArchiveReader::open(path.string());
    if (!reader) throw std::runtime_error(reader.error().text());
    std::vector<std::string> names;
    for (;;) {
        auto entry = (*reader)->next();
        if (!entry) throw std::runtime_error(entry.error().text());
        if (*entry == nullptr) return names;
        names.emplace_back(archive_entry_pathname(*entry));
    }
}

}  // namespace quolix::testing
