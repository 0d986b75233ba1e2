#pragma once
// Reading a backup archive: a gzip stream of a tar archive, walked member by member.
// Blocking: call it through run_blocking.

#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"

struct archive;
struct archive_entry;

namespace quolix {

// One pass over an archive, from its first member to its end.
class ArchiveReader {
public:
    // Opens the file and its reading chain (a 32 KiB buffer, the gzip reader, the tar reader).
    static Result<std::unique_ptr<ArchiveReader>> open(const std::string& path);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // The next member's header; nullptr at the end of the archive. Valid until the next call.
    Result<archive_entry*> next();
    // Reads the current member's content to its end in pieces of 8 KiB, handing each to `piece`
    // (or discarding them).
    Result<Ok> read_content(const std::function<void(const char*, std::size_t)>& piece = {});
    // The current member's content whole; an error when it is longer than `limit` bytes.
    Result<std::string> read_whole(std::size_t limit);
    // The next piece of the current member's content (at most 8 KiB); empty at its end.
    Result<std::string> read_piece();

    struct archive* handle() { return archive_; }

private:
    explicit ArchiveReader(struct archive* handle) : archive_(handle) {}
    Error failure() const;
    struct archive* archive_;
};

// Reads the whole archive back to its end, every member's content included; the first error of
// opening, decompressing or of the tar structure.
Result<Ok> verify_archive(const std::string& path);

}  // namespace quolix
