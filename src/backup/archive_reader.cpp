#include "backup/archive_reader.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "backup/member_sums.hpp"
#include "backup/progress.hpp"
#include "core/files.hpp"

namespace quolix {
namespace {

constexpr std::size_t read_block = 32 * 1024;
constexpr std::size_t out_block = 64 * 1024;
constexpr std::size_t piece_size = 8 * 1024;
constexpr std::size_t sums_limit = 64 * 1024 * 1024;
// zlib reads a gzip header, and only a gzip header, with this window.
constexpr int gzip_window = 15 + 16;

}  // namespace

// The file decompressed through zlib for the tar reader. Several gzip members one after the
// other read as one stream, as gzip itself reads them; anything else after a member is an error.
struct GzipSource {
    int fd = -1;
    z_stream zlib{};
    bool zlib_ready = false;
    bool input_ended = false;
    bool member_ended = false;
    int members = 0;  // the gzip members read to their end before this one
    bool failed = false;  // `error` holds why, for every call from now on
    std::string input = std::string(read_block, '\0');
    std::string output = std::string(out_block, '\0');
    std::string error;
    Progress* progress = nullptr;  // counts the compressed bytes read

    ~GzipSource() {
        if (zlib_ready) inflateEnd(&zlib);
        if (fd >= 0) ::close(fd);
    }

    bool refill() {
        for (;;) {
            ssize_t n = ::read(fd, input.data(), input.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = std::strerror(errno);
                failed = true;
                return false;
            }
            if (n == 0) input_ended = true;
            if (progress != nullptr) progress->add(static_cast<std::uint64_t>(n));
            zlib.next_in = reinterpret_cast<Bytef*>(input.data());
            zlib.avail_in = static_cast<uInt>(n);
            return true;
        }
    }

    // The next decompressed bytes into `output`: their count, 0 at the end, -1 with `error`. Bytes
    // decompressed in the call that met an error (the CRC is checked in the same call as the last
    // bytes it covers) are given first, and the error with the next call: it belongs after them.
    long long produce() {
        if (failed) return -1;
        for (;;) {
            if (zlib.avail_in == 0 && !input_ended && !refill()) return -1;
            if (member_ended) {
                if (zlib.avail_in == 0 && input_ended) return 0;
                // Another gzip member follows, or bytes that are none: the header check says which.
                inflateReset(&zlib);
                member_ended = false;
                ++members;
            }
            zlib.next_out = reinterpret_cast<Bytef*>(output.data());
            zlib.avail_out = static_cast<uInt>(output.size());
            const int status = inflate(&zlib, Z_NO_FLUSH);
            const auto produced = static_cast<long long>(output.size() - zlib.avail_out);
            if (status == Z_STREAM_END) {
                member_ended = true;
            } else if (status == Z_BUF_ERROR && zlib.avail_in == 0 && input_ended) {
                error = "the file ends in the middle of its compressed data";
                failed = true;
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                failed = true;
                const bool no_header = zlib.msg != nullptr && std::strcmp(zlib.msg, "incorrect header check") == 0;
                if (no_header) {
                    error = members == 0 ? "it is not gzip-compressed data" : "other bytes follow its compressed data";
                } else {
                    error = fmt::format("its compressed data is damaged ({})", zlib.msg != nullptr ? zlib.msg : "zlib error");
                }
            }
            if (produced > 0) return produced;
            if (failed) return -1;
        }
    }
};

namespace {

la_ssize_t read_decompressed(struct archive* handle, void* client, const void** buffer) {
    auto* source = static_cast<GzipSource*>(client);
    const long long produced = source->produce();
    if (produced < 0) {
        archive_set_error(handle, EIO, "%s", source->error.c_str());
        return -1;
    }
    *buffer = source->output.data();
    return static_cast<la_ssize_t>(produced);
}

}  // namespace

ArchiveReader::ArchiveReader(struct archive* handle, std::unique_ptr<GzipSource> source)
    : archive_(handle), source_(std::move(source)) {}

Result<std::unique_ptr<ArchiveReader>> ArchiveReader::open(const std::string& path) {
    auto source = std::make_unique<GzipSource>();
    // Only a plain file, opened without waiting: a pipe under an archive's name would hold the
    // reader for as long as nobody writes into it.
    Result<Descriptor> opened = open_plain_file(path);
    if (!opened) return opened.error();
    source->fd = opened->release();
    if (inflateInit2(&source->zlib, gzip_window) != Z_OK) return Error::io("out of memory");
    source->zlib_ready = true;
    struct archive* handle = archive_read_new();
    if (handle == nullptr) return Error::io("out of memory");
    GzipSource* client = source.get();
    std::unique_ptr<ArchiveReader> reader(new ArchiveReader(handle, std::move(source)));
    archive_read_support_format_tar(handle);
    if (archive_read_open(handle, client, nullptr, read_decompressed, nullptr) != ARCHIVE_OK) return reader->failure();
    return reader;
}

ArchiveReader::~ArchiveReader() { archive_read_free(archive_); }

void ArchiveReader::count_on(Progress* progress) { source_->progress = progress; }

std::uint64_t ArchiveReader::file_size() const {
    struct stat info {};
    if (::fstat(source_->fd, &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

Error ArchiveReader::failure() const {
    const char* text = archive_error_string(archive_);
    return Error::io(text != nullptr ? text : "the archive cannot be read");
}

Result<archive_entry*> ArchiveReader::next() {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(archive_, &entry);
    if (status == ARCHIVE_EOF) return static_cast<archive_entry*>(nullptr);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return failure();
    if (archive_entry_sparse_count(entry) > 0) {
        const char* name = archive_entry_pathname(entry);
        return Error::io(fmt::format("{} is a sparse file, which no backup holds", name != nullptr ? name : ""));
    }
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

Status ArchiveReader::finish() {
    for (;;) {
        const long long produced = source_->produce();
        if (produced < 0) return Error::io(source_->error);
        if (produced == 0) return Ok{};
    }
}

Result<MemberDigests> read_archive_through(const std::string& path, const std::function<Status(archive_entry*)>& seen) {
    auto reader = ArchiveReader::open(path);
    if (!reader) return reader.error();
    std::optional<Progress> progress;
    if (progress_wanted()) {
        progress.emplace("checking", (*reader)->file_size());
        (*reader)->count_on(&*progress);
    }
    MemberDigests digests;
    std::map<std::string, std::string> found;  // the last digest of each name
    std::optional<std::map<std::string, std::string>> listed;
    std::string last;  // the member last read, for naming where a failure was met
    Sha256 sha;
    // Where a failure was met: inside a member's content, or in the headers after one.
    auto met = [&last](const Error& error, std::string_view where) {
        if (last.empty()) return error;
        return Error::io(fmt::format("{}, {} {}", error.text(), where, last));
    };
    for (;;) {
        auto entry = (*reader)->next();
        if (!entry) return met(entry.error(), "after");
        if (*entry == nullptr) break;
        if (seen) {
            if (Status taken = seen(*entry); !taken) return taken.error();
        }
        const char* name = archive_entry_pathname(*entry);
        last = name != nullptr ? name : "";
        const bool regular = archive_entry_filetype(*entry) == AE_IFREG && archive_entry_hardlink(*entry) == nullptr;
        if (regular && last == sums_member) {
            auto text = (*reader)->read_whole(sums_limit);
            if (!text) return met(text.error(), "in");
            listed = parse_sums(*text);
            if (!listed) return Error::io(fmt::format("{} is not a list of checksums", sums_member));
            continue;
        }
        if (auto read = (*reader)->read_content([&](const char* data, std::size_t size) { sha.feed(data, size); });
            !read) {
            return met(read.error(), "in");
        }
        std::string digest = sha.finish();
        if (!regular) continue;
        found[last] = digest;
        digests.push_back({last, std::move(digest), static_cast<std::uint64_t>(archive_entry_size(*entry))});
    }
    if (listed) {
        for (const auto& [name, digest] : found) {
            auto want = listed->find(name);
            if (want == listed->end()) return Error::io(fmt::format("{} is not among the archive's checksums", name));
            if (want->second != digest) {
                return Error::io(fmt::format("{} is damaged: its checksum is not the one it was written with", name));
            }
        }
        for (const auto& [name, digest] : *listed) {
            if (!found.contains(name)) return Error::io(fmt::format("{} is missing from the archive", name));
        }
    }
    if (Status ended = (*reader)->finish(); !ended) return Error::io(fmt::format("{}, after the last member", ended.error().text()));
    return digests;
}

Result<Ok> verify_archive(const std::string& path) {
    auto read = read_archive_through(path);
    if (!read) return read.error();
    return Ok{};
}

}  // namespace quolix
