#pragma once
// Archives made by hand for tests: any member names, types and modes, the hostile ones included,
// and a reader that lists what an archive holds.

#include <archive.h>
#include <archive_entry.h>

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

}  // namespace quolix::testing
