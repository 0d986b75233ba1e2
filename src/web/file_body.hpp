#pragma once
// An answer whose body is a file, sent from its open descriptor one piece at a time as the client
// takes it: an answer of any size holds one piece, and what the pieces of every such answer hold
// together stays within one budget of the process.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/folder.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix::web {

// The most one piece carries.
inline constexpr std::size_t file_piece_size = 65'536;
// What the pieces of all answers may hold together; a piece beyond it waits for room.
inline constexpr std::size_t file_pieces_budget = 16 * 1'048'576;

// A plain file opened for an answer; `size` is its length when it was opened, and the length
// the answer says and sends.
struct FileBody {
    Descriptor fd;
    std::uint64_t size = 0;
};

// Room taken in the pieces' budget, given back when it goes.
class PieceRoom {
public:
    // The room for `bytes`; none when the budget does not hold it now.
    static std::optional<PieceRoom> take(std::size_t bytes);

    PieceRoom(PieceRoom&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}
    PieceRoom& operator=(PieceRoom&& other) noexcept;
    PieceRoom(const PieceRoom&) = delete;
    PieceRoom& operator=(const PieceRoom&) = delete;
    ~PieceRoom();

private:
    explicit PieceRoom(std::size_t bytes) : bytes_(bytes) {}
    std::size_t bytes_ = 0;
};

// One piece of a file, holding its room until it goes.
struct FilePiece {
    std::string bytes;
    PieceRoom room;
};

// The piece of `file` from `offset` on, at most file_piece_size bytes, read on the blocking pool
// once the budget has room for it. An io Error when no room came before `until`, or when the file
// cannot be read or ends before the length it had when it was opened.
Task<Result<FilePiece>> read_file_piece(std::shared_ptr<const FileBody> file, std::uint64_t offset,
                                        std::chrono::steady_clock::time_point until);

// What the pieces of all answers hold now.
std::size_t file_pieces_held();

}  // namespace quolix::web
