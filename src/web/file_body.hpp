#pragma once
// An answer whose body is a file, sent from its open descriptor as the client takes it: over a
// plain connection the kernel hands the file to the socket (send_file_part), over an encrypted one
// it is read one piece at a time. An answer of any size holds the room of one piece, which comes
// from one budget of the process, shared so that no client and no person holds all of it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/folder.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix::web {

// The most one piece carries.
inline constexpr std::size_t file_piece_size = 65'536;
// What the downloads under way may hold together. Each holds the room of one piece (or of its
// whole file, when that is smaller) from before its answer's header until its end, and reads one
// piece at a time into it: a download that has begun never waits for room.
inline constexpr std::size_t downloads_budget = 16 * 1'048'576;
// What one client, and one person or plugin, may hold of it: 32 downloads of a piece each at once.
inline constexpr std::size_t download_share = downloads_budget / 8;
// How long a client told that its download cannot begin now is asked to wait before asking again.
inline constexpr int download_retry_seconds = 5;

// Room in the downloads' budget, given back when it goes.
class DownloadRoom {
public:
    // No room.
    DownloadRoom() = default;
    // The room for `bytes`, held by each of `holders` (the client, and the person or plugin that
    // asks) as well as by the process; none when the budget or a holder's share does not hold it
    // now.
    static std::optional<DownloadRoom> take(std::size_t bytes, std::vector<std::string> holders);

    DownloadRoom(DownloadRoom&& other) noexcept
        : bytes_(std::exchange(other.bytes_, 0)), holders_(std::move(other.holders_)) {}
    DownloadRoom& operator=(DownloadRoom&& other) noexcept;
    DownloadRoom(const DownloadRoom&) = delete;
    DownloadRoom& operator=(const DownloadRoom&) = delete;
    ~DownloadRoom();

private:
    DownloadRoom(std::size_t bytes, std::vector<std::string> holders) : bytes_(bytes), holders_(std::move(holders)) {}
    void give_back();
    std::size_t bytes_ = 0;
    std::vector<std::string> holders_;
};

// What all downloads hold now, and what one holder holds of it.
std::size_t downloads_held();
std::size_t download_held_by(const std::string& holder);

// A plain file opened for an answer; `size` is its length when it was opened, and the length
// the answer says and sends. Its pieces are read into `room` while the answer lives.
struct FileBody {
    Descriptor fd;
    std::uint64_t size = 0;
    DownloadRoom room;
};

// One piece of a file.
struct FilePiece {
    std::string bytes;
};

// The most one call of send_file_part hands the socket: the call may wait for the disk, and a
// blocking thread is not held longer than that takes.
inline constexpr std::size_t file_send_size = 4 * 1'048'576;

// Hands the part of `file` from `offset` on straight to the connected, non-blocking plain socket
// `socket` (sendfile: no copy passes through this process), on the blocking pool, until the
// socket takes no more now, the file is sent or file_send_size bytes went. How many bytes went,
// 0 when the socket had no room; an io Error when the file cannot be read or ends before the
// length it had when it was opened, or the socket failed.
Task<Result<std::uint64_t>> send_file_part(std::shared_ptr<const FileBody> file, int socket, std::uint64_t offset);

// The piece of `file` from `offset` on, at most file_piece_size bytes, read on the blocking pool.
// An io Error when the file cannot be read or ends before the length it had when it was opened.
Task<Result<FilePiece>> read_file_piece(std::shared_ptr<const FileBody> file, std::uint64_t offset);

}  // namespace quolix::web
