#include "web/file_body.hpp"

#include <sys/sendfile.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quolix::web {
namespace {

// Exactly `length` bytes of the descriptor from `offset` on, into `into`.
Status read_exactly(int fd, std::uint64_t offset, char* into, std::size_t length) {
    std::size_t got = 0;
    while (got < length) {
        const ssize_t read = ::pread(fd, into + got, length - got, static_cast<off_t>(offset + got));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return Error::io(std::error_code(errno, std::generic_category()).message());
        if (read == 0) return Error::io("the file ended before its length");
        got += static_cast<std::size_t>(read);
    }
    return Ok{};
}

// As much of `length` bytes of the descriptor from `offset` on as the page cache holds now, read
// into `into` by reads that never wait for the disk (RWF_NOWAIT): how many came. Fewer when the
// rest is not in memory, the file ends there, or its file system cannot read so; what is left is
// then read_exactly's.
std::size_t read_cached(int fd, std::uint64_t offset, char* into, std::size_t length) {
    std::size_t got = 0;
    while (got < length) {
        iovec part{.iov_base = into + got, .iov_len = length - got};
        const ssize_t read = ::preadv2(fd, &part, 1, static_cast<off_t>(offset + got), RWF_NOWAIT);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    return got;
}

// The length of the piece of `file` from `offset` on: file_piece_size bytes, or what is left.
std::size_t file_piece_length(const FileBody& file, std::uint64_t offset) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(file_piece_size, file.size - std::min(offset, file.size)));
}

// What sendfile hands `socket` of `fd` from `offset` on, up to `limit` bytes and not past `end`,
// until the socket has no room.
Result<std::uint64_t> send_from(int fd, int socket, std::uint64_t offset, std::uint64_t end, std::size_t limit) {
    std::uint64_t sent = 0;
    while (sent < limit && offset + sent < end) {
        auto at = static_cast<off_t>(offset + sent);
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(limit - sent, end - offset - sent));
        const ssize_t went = ::sendfile(socket, fd, &at, count);
        if (went < 0 && errno == EINTR) continue;
        if (went < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (went < 0) return Error::io(std::error_code(errno, std::generic_category()).message());
        if (went == 0) return Error::io("the file ended before its length");
        sent += static_cast<std::uint64_t>(went);
    }
    return sent;
}

}  // namespace

bool read_cached_file_piece(const FileBody& file, std::uint64_t offset, std::string& bytes) {
    const std::size_t length = file_piece_length(file, offset);
    bytes.resize(length);
    return read_cached(file.fd.get(), offset, bytes.data(), length) == length;
}

Task<Status> read_file_piece(std::shared_ptr<const FileBody> file, std::uint64_t offset,
                             std::shared_ptr<FilePiece> piece) {
    const std::size_t length = file_piece_length(*file, offset);
    // The storage of the piece before is taken again: only the first piece makes it.
    piece->bytes.resize(length);
    // A file that is read is mostly in the page cache: then no thread is woken for it.
    const std::size_t cached = read_cached(file->fd.get(), offset, piece->bytes.data(), length);
    if (cached == length) co_return Ok{};
    co_return co_await run_blocking([file, offset, piece, cached, length] {
        return read_exactly(file->fd.get(), offset + cached, piece->bytes.data() + cached, length - cached);
    });
}

Task<Result<std::uint64_t>> send_file_part(std::shared_ptr<const FileBody> file, int socket, std::uint64_t offset) {
    co_return co_await run_blocking(
        [file, socket, offset] { return send_from(file->fd.get(), socket, offset, file->size, file_send_size); });
}

}  // namespace quolix::web
