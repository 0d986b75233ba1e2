#include "web/file_body.hpp"

#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quolix::web {
namespace {

// Exactly `length` bytes of the descriptor from `offset` on.
Result<std::string> read_exactly(int fd, std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        const ssize_t read = ::pread(fd, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return Error::io(std::error_code(errno, std::generic_category()).message());
        if (read == 0) return Error::io("the file ended before its length");
        got += static_cast<std::size_t>(read);
    }
    return bytes;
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

Task<Result<FilePiece>> read_file_piece(std::shared_ptr<const FileBody> file, std::uint64_t offset) {
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(file_piece_size, file->size - std::min(offset, file->size)));
    Result<std::string> bytes =
        co_await run_blocking([file, offset, length] { return read_exactly(file->fd.get(), offset, length); });
    if (!bytes) co_return bytes.error();
    co_return FilePiece{.bytes = std::move(*bytes)};
}

Task<Result<std::uint64_t>> send_file_part(std::shared_ptr<const FileBody> file, int socket, std::uint64_t offset) {
    co_return co_await run_blocking(
        [file, socket, offset] { return send_from(file->fd.get(), socket, offset, file->size, file_send_size); });
}

}  // namespace quolix::web
