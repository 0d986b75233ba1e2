// A file answered piece by piece: the pieces of a real file, one that ends before the length it
// was opened with, and the budget that all answers' pieces share.

#include "web/file_body.hpp"

#include <fcntl.h>

#include <chrono>
#include <optional>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace quolix::web {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::shared_ptr<const FileBody> opened(const std::filesystem::path& path, std::uint64_t size) {
    return std::make_shared<const FileBody>(
        FileBody{.fd = Descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), .size = size});
}

TEST(FileBody, PiecesCarryTheFileInTurnAndAShortFileIsAnError) {
    testing::TempDir dir;
    std::string bytes(2 * file_piece_size + 3, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 253);
    const auto path = dir.write("audio.wav", bytes);
    struct Case {
        const char* name;
        std::uint64_t said;
        std::uint64_t offset;
        std::optional<std::string> want;  // none: an error
    } cases[] = {
        {"the first piece", bytes.size(), 0, bytes.substr(0, file_piece_size)},
        {"a piece in the middle", bytes.size(), file_piece_size, bytes.substr(file_piece_size, file_piece_size)},
        {"the last piece is what is left", bytes.size(), 2 * file_piece_size, bytes.substr(2 * file_piece_size)},
        {"a file shorter than was said", bytes.size() + 10, 2 * file_piece_size, std::nullopt},
    };
    for (const Case& c : cases) {
        testing::run_task([&]() -> Task<void> {
            Result<FilePiece> piece = co_await read_file_piece(opened(path, c.said), c.offset, Clock::now() + 10s);
            EXPECT_EQ(piece.ok(), c.want.has_value()) << c.name;
            if (piece && c.want) EXPECT_TRUE(piece->bytes == *c.want) << c.name;
            if (!piece) EXPECT_EQ(piece.error().text(), "the file ended before its length") << c.name;
        });
        EXPECT_EQ(file_pieces_held(), 0u) << c.name << ": a piece gives its room back when it goes";
    }
}

// With the budget spent by pieces on their way out, a piece waits, and is read once room comes
// back; when none comes in time, it is an error.
TEST(FileBody, PiecesWaitForRoomInTheBudget) {
    testing::TempDir dir;
    const auto file = opened(dir.write("audio.wav", std::string(100, 'a')), 100);
    std::vector<PieceRoom> on_their_way;
    while (std::optional<PieceRoom> room = PieceRoom::take(file_piece_size)) on_their_way.push_back(std::move(*room));
    EXPECT_EQ(on_their_way.size(), file_pieces_budget / file_piece_size);
    EXPECT_FALSE(PieceRoom::take(100)) << "the budget is spent";

    testing::run_task([&]() -> Task<void> {
        Result<FilePiece> late = co_await read_file_piece(file, 0, Clock::now() + 100ms);
        EXPECT_FALSE(late.ok());
        if (!late) EXPECT_EQ(late.error().text(), "no room to read the file in time");
    });

    std::optional<Result<FilePiece>> read;
    testing::run_task([&]() -> Task<void> {
        boost::asio::steady_timer later(co_await boost::asio::this_coro::executor, 50ms);
        later.async_wait([&](boost::system::error_code) { on_their_way.pop_back(); });
        read.emplace(co_await read_file_piece(file, 0, Clock::now() + 10s));
    });
    ASSERT_TRUE(read && read->ok()) << "one piece went, and the waiting one was read";
    EXPECT_EQ((*read)->bytes, std::string(100, 'a'));
    read.reset();
    on_their_way.clear();
    EXPECT_EQ(file_pieces_held(), 0u);
}

}  // namespace
}  // namespace quolix::web
