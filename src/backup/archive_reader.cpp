#include "backup/archive_reader.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <fmt/format.h>

namespace quolix {
namespace {

constexpr std::size_t read_block = 32 * 1024;
constexpr std::size_t piece_size = 8 * 1024;

}  // namespace

Result<std::unique_ptr<ArchiveReader>> ArchiveReader::open(const std::string& path) {
    struct archive* handle = archive_read_new();
    if (handle == nullptr) return Error::io("out of memory");
    std::unique_ptr<ArchiveReader> reader(new ArchiveReader(handle));
    archive_read_support_filter_gzip(handle);
    archive_read_support_format_tar(handle);
    if (archive_read_open_filename(handle, path.c_str(), read_block) != ARCHIVE_OK) return reader->failure();
    return reader;
}

ArchiveReader::~ArchiveReader() { archive_read_free(archive_); }

Error ArchiveReader::failure() const {
    const char* text = archive_error_string(archive_);
    return Error::io(text != nullptr ? text : "the archive cannot be read");
}

Result<archive_entry*> ArchiveReader::next() {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(archive_, &entry);
    if (status == ARCHIVE_EOF) return static_cast<archive_entry*>(nullptr);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return failure();
    return entry;
}

Result<std::string> ArchiveReader::read_piece() {
    std::string piece(piece_size, '\0');
    la_ssize_t n = archive_read_data(archive_, piece.data(), piece.size());
    if (n < 0) return failure();
    piece.resize(static_cast<std::size_t>(n));
    return piece;
}

Result<Ok> ArchiveReader::read_content(const std::function<void(const char*, std::size_t)>& piece) {
    char buffer[piece_size];
    for (;;) {
        la_ssize_t n = archive_read_data(archive_, buffer, sizeof buffer);
        if (n < 0) return failure();
        if (n == 0) return Ok{};
        if (piece) piece(buffer, static_cast<std::size_t>(n));
    }
}

Result<std::string> ArchiveReader::read_whole(std::size_t limit) {
    std::string content;
    bool too_long = false;
    auto read = read_content([&](const char* data, std::size_t size) {
        if (content.size() + size > limit) too_long = true;
        if (!too_long) content.append(data, size);
    });
    if (!read) return read.error();
    if (too_long) return Error::io(fmt::format("a member is longer than {} bytes", limit));
    return content;
}

Result<Ok> verify_archive(const std::string& path) {
    auto reader = ArchiveReader::open(path);
    if (!reader) return reader.error();
    for (;;) {
        auto entry = (*reader)->next();
        if (!entry) return entry.error();
        if (*entry == nullptr) return Ok{};
        if (auto read = (*reader)->read_content(); !read) return read.error();
    }
}

}  // namespace quolix
