#include "web/file_body.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quolix::web {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// How often a piece waiting for room looks again: answers give their room back without a word.
constexpr std::chrono::milliseconds room_poll{20};

std::atomic<std::size_t> held{0};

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

}  // namespace

std::optional<PieceRoom> PieceRoom::take(std::size_t bytes) {
    std::size_t now = held.load(std::memory_order_relaxed);
    do {
        if (bytes > file_pieces_budget - std::min(now, file_pieces_budget)) return std::nullopt;
    } while (!held.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
    return PieceRoom(bytes);
}

PieceRoom& PieceRoom::operator=(PieceRoom&& other) noexcept {
    if (this != &other) {
        held.fetch_sub(bytes_, std::memory_order_relaxed);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

PieceRoom::~PieceRoom() { held.fetch_sub(bytes_, std::memory_order_relaxed); }

std::size_t file_pieces_held() { return held.load(std::memory_order_relaxed); }

Task<Result<FilePiece>> read_file_piece(std::shared_ptr<const FileBody> file, std::uint64_t offset,
                                        Clock::time_point until) {
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(file_piece_size, file->size - std::min(offset, file->size)));
    std::optional<PieceRoom> room = PieceRoom::take(length);
    if (!room) {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        while (!(room = PieceRoom::take(length))) {
            if (Clock::now() >= until) co_return Error::io("no room to read the file in time");
            timer.expires_at(std::min(until, Clock::now() + room_poll));
            co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        }
    }
    Result<std::string> bytes =
        co_await run_blocking([file, offset, length] { return read_exactly(file->fd.get(), offset, length); });
    if (!bytes) co_return bytes.error();
    co_return FilePiece{.bytes = std::move(*bytes), .room = std::move(*room)};
}

}  // namespace quolix::web
