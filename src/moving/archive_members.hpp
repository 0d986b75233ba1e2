#pragma once
// The members of an archive read in memory, never extracted: walk the members in the archive's
// order, see each one's name and declared size, and read a member's content up to a bound. The
// same reader serves a zip (read through its central directory) and a gzip-compressed tar.
// Member names are only texts here: nothing is ever written to a path, and a link is never
// followed. Blocking file reads: call it through the blocking pool.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"

struct archive;

namespace quolix::moving {

enum class ArchiveFormat { zip, tar_gz };

// One member as its header declares it.
struct MemberHeader {
    std::string name;                           // as text: bytes that are not UTF-8 become U+FFFD
    std::optional<std::uint64_t> declared_size;  // the unpacked size the archive states, if any
};

class ArchiveMembers {
public:
    // Reads the archive from an open file, which it then owns and closes. The error is the
    // archive reader's own description of why this is not such an archive.
    static Result<std::unique_ptr<ArchiveMembers>> from_file(int descriptor, ArchiveFormat format);
    ~ArchiveMembers();
    ArchiveMembers(const ArchiveMembers&) = delete;
    ArchiveMembers& operator=(const ArchiveMembers&) = delete;

    // The next member's header; none after the last. The error is the reader's description.
    Result<std::optional<MemberHeader>> next();
    // At most `most` bytes of the current member's unpacked content, read in pieces: a member
    // that is longer gives exactly `most` bytes, whatever its header declared. The error is the
    // reader's description (a damaged stream, an encrypted member, an unknown compression).
    // `expected` (at most `most`) is room made at once, so that growing never copies.
    Result<std::string> read(std::size_t most, std::size_t expected = 0);

private:
    ArchiveMembers(struct archive* handle, int descriptor) : archive_(handle), descriptor_(descriptor) {}
    Error failure(const char* otherwise) const;

    struct archive* archive_;
    int descriptor_;
    // The first header, read when the archive was opened to see that it is one.
    std::optional<MemberHeader> first_;
    bool first_pending_ = false;
};

}  // namespace quolix::moving
