// A file answered piece by piece: the pieces of a real file, and one that ends before the length
// it was opened with.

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

// Every piece of one download goes into the same storage, the piece before it read over.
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
        {"the first piece again", bytes.size(), 0, bytes.substr(0, file_piece_size)},
    };
    const auto piece = std::make_shared<FilePiece>();
    for (const Case& c : cases) {
        quolix::testing::run_task([&]() -> Task<void> {
            const Status read = co_await read_file_piece(opened(path, c.said), c.offset, piece);
            EXPECT_EQ(read.ok(), c.want.has_value()) << c.name;
            if (read && c.want) EXPECT_TRUE(piece->bytes == *c.want) << c.name;
            if (!read) EXPECT_EQ(read.error().text(), "the file ended before its length") << c.name;
        });
    }
}

}  // namespace
}  // namespace quolix::web
