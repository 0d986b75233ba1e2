#pragma once
// An answer whose body is a file, sent from its open descriptor as the client takes it: over a
// plain connection the kernel hands the file to the socket (send_file_part), over an encrypted one
// it is read one piece at a time into the same storage. An answer of any size holds the room of
// one piece, which comes from the budget the downloads share (core/download_shares.hpp).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/download_shares.hpp"
#include "core/fair_shares.hpp"
#include "core/folder.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix::web {

// The most one piece carries: the room of a download in the downloads' budget.
inline constexpr std::size_t file_piece_size = download_piece_room;
// How long a client told that its download cannot begin now is asked to wait before asking again.
inline constexpr int download_retry_seconds = 5;

// A plain file opened for an answer; `size` is its length when it was opened, and the length
// the answer says and sends. Its pieces are read into `room`, held in the downloads' budget
// (AppState::downloads) while the answer lives.
struct FileBody {
    Descriptor fd;
    std::uint64_t size = 0;
    FairShares::Room room;
};

// One piece of a file. A download reads each of its pieces into the same one, whose storage is
// the room it holds.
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

// Reads the piece of `file` from `offset` on into `bytes` (whose storage it keeps) when the page
// cache holds all of it now, by reads that never wait for the disk; false when it does not (the
// bytes are then unspecified), and the piece is read_file_piece's.
bool read_cached_file_piece(const FileBody& file, std::uint64_t offset, std::string& bytes);

// Reads the piece of `file` from `offset` on, at most file_piece_size bytes, into `piece`: what the
// page cache holds of it at once, by a read that never waits for the disk, and the rest (a file
// not in memory) on the blocking pool. An io Error when the file cannot be read or ends before the
// length it had when it was opened.
Task<Status> read_file_piece(std::shared_ptr<const FileBody> file, std::uint64_t offset,
                             std::shared_ptr<FilePiece> piece);

}  // namespace quolix::web
