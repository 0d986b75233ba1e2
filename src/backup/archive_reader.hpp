#pragma once
// Reading a backup archive: a gzip stream of a tar archive, walked member by member. The gzip
// stream is decompressed here with zlib, which checks each gzip member's CRC and length at its
// end, so a flipped byte anywhere in the file is an error and never a quietly different member.
// Blocking: call it through run_blocking.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"

struct archive;
struct archive_entry;

namespace quolix {

struct GzipSource;
class Progress;

// One pass over an archive, from its first member to its end.
class ArchiveReader {
public:
    // Opens the file and its reading chain (a 32 KiB buffer, the gzip reader, the tar reader).
    static Result<std::unique_ptr<ArchiveReader>> open(const std::string& path);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // The next member's header; nullptr at the end of the archive. Valid until the next call. A
    // sparse member is an error before any of its content is read: no backup holds one, and its
    // holes, read as zeros, could be terabytes in a file of kilobytes.
    Result<archive_entry*> next();
    // Reads the current member's content to its end in pieces of 8 KiB, handing each to `piece`
    // (or discarding them).
    Result<Ok> read_content(const std::function<void(const char*, std::size_t)>& piece = {});
    // The current member's content whole; an error when it is longer than `limit` bytes.
    Result<std::string> read_whole(std::size_t limit);
    // The next piece of the current member's content (at most 8 KiB); empty at its end.
    Result<std::string> read_piece();
    // After the last member: the rest of the compressed stream read to its end, so that its
    // CRC and length are checked; an error when they do not match or the file goes on.
    Status finish();

    struct archive* handle() { return archive_; }

    // The progress the compressed bytes read from the file are counted on from now on.
    void count_on(Progress* progress);
    // The size of the file being read, in bytes.
    std::uint64_t file_size() const;

private:
    ArchiveReader(struct archive* handle, std::unique_ptr<GzipSource> source);
    Error failure() const;
    struct archive* archive_;
    std::unique_ptr<GzipSource> source_;
};

// A regular file member's name and the SHA-256 of its content, in lower-case hex.
struct MemberDigest {
    std::string name;
    std::string sha256;
    std::uint64_t size = 0;  // of the content, in bytes
};
// Those of every regular file member but checksums.txt, in the order of the archive.
using MemberDigests = std::vector<MemberDigest>;

// Reads the whole archive back to its end, every member's content included, and checks the gzip
// stream's CRC and, when the archive lists them in its checksums.txt, every member's SHA-256.
// `seen` is shown each member's header before its content is read, and a refusal of its ends the
// reading with that refusal. Gives the digests of the regular file members; the first error of
// opening, decompressing, of the tar structure or of a checksum, naming the member it met it in.
Result<MemberDigests> read_archive_through(const std::string& path,
                                           const std::function<Status(archive_entry*)>& seen = {});

// read_archive_through without the digests.
Result<Ok> verify_archive(const std::string& path);

}  // namespace quolix
