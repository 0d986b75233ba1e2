// A file answered piece by piece: the pieces of a real file, one that ends before the length it
// was opened with, and the budget that all downloads share.

#include "web/file_body.hpp"

#include <fcntl.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace quolix::web {
namespace {

std::shared_ptr<const FileBody> opened(const std::filesystem::path& path, std::uint64_t size) {
    return std::make_shared<const FileBody>(
        FileBody{.fd = Descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), .size = size});
}

TEST(FileBody, PiecesCarryTheFileInTurnAndAShortFileIsAnError) {
    quolix::testing::TempDir dir;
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
        quolix::testing::run_task([&]() -> Task<void> {
            Result<FilePiece> piece = co_await read_file_piece(opened(path, c.said), c.offset);
            EXPECT_EQ(piece.ok(), c.want.has_value()) << c.name;
            if (piece && c.want) EXPECT_TRUE(piece->bytes == *c.want) << c.name;
            if (!piece) EXPECT_EQ(piece.error().text(), "the file ended before its length") << c.name;
        });
    }
}

// The downloads' budget: each holder (a client, a person) takes at most its share, so that
// another holder still finds room; all together take at most the budget; room goes back with the
// download that held it.
TEST(FileBody, DownloadRoomIsSharedSoThatNoHolderTakesItAll) {
    const std::size_t pieces_in_share = download_share / file_piece_size;
    std::vector<DownloadRoom> held;
    auto take = [&](std::vector<std::string> holders) {
        std::optional<DownloadRoom> room = DownloadRoom::take(file_piece_size, std::move(holders));
        if (room) held.push_back(std::move(*room));
        return room.has_value();
    };
    for (std::size_t i = 0; i < pieces_in_share; ++i) ASSERT_TRUE(take({"client a", "plugin audio"})) << i;
    EXPECT_EQ(download_held_by("client a"), download_share);

    struct Case {
        const char* name;
        std::vector<std::string> holders;
        bool room;
    } cases[] = {
        {"the client at its share", {"client a"}, false},
        {"the client at its share, for another person", {"client a", "person anna"}, false},
        {"the plugin at its share, from another client", {"client b", "plugin audio"}, false},
        {"another client", {"client b"}, true},
        {"another client for a person", {"client c", "person anna"}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(take(c.holders), c.room) << c.name;
    EXPECT_EQ(DownloadRoom::take(0, {"client a"}).has_value(), true) << "an empty file needs no room";

    // Many clients fill the whole budget; then nobody finds room, until a download ends.
    for (int client = 0; downloads_held() + file_piece_size <= downloads_budget; ++client) {
        while (take({"client many-" + std::to_string(client)})) {
        }
    }
    EXPECT_EQ(downloads_held(), downloads_budget);
    EXPECT_FALSE(take({"client z"})) << "the budget is spent";
    held.pop_back();
    EXPECT_TRUE(take({"client z"})) << "room came back with the download that ended";

    held.clear();
    EXPECT_EQ(downloads_held(), 0u);
    EXPECT_EQ(download_held_by("client a"), 0u);
}

}  // namespace
}  // namespace quolix::web
