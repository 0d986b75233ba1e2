// A file answered over a plain connection, where the kernel hands it to the socket: a large file
// arrives byte for byte and the connection goes on with the next request; a file that turns out
// shorter than its header said ends the connection; a reader that stops taking it is cut at the
// write limit and its room in the downloads' budget goes back.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/http_client.hpp"
#include "support/patterned_bytes.hpp"
#include "support/temp_dir.hpp"
#include "web/file_body.hpp"

#include "served.hpp"

namespace quolix::web {
namespace {

using namespace std::chrono_literals;
using testing::Client;
using testing::Served;

// Larger than what a loopback socket holds, so that the answer waits for room on the way.
constexpr std::size_t file_size = 24 * 1'048'576 + 17;


// The downloads' budget of these answers.
FairShares& downloads() {
    static FairShares budget(download_share_rules());
    return budget;
}
std::size_t downloads_held() { return downloads().held(); }

// /file answers the file at `path`, saying `said` bytes (its size unless told), within a room of
// the downloads' budget.
Router file_router(std::filesystem::path path, std::optional<std::uint64_t> said = std::nullopt) {
    Router router;
    router.group().get("/file", [path, said](Request&) -> Task<Response> {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const std::uint64_t size = said.value_or(std::filesystem::file_size(path));
        auto room = downloads().take(file_piece_size, {{.name = "file answers test"}});
        if (fd < 0 || !std::holds_alternative<FairShares::Room>(room)) co_return Response::text(503, "no file");
        co_return Response::from_file(
            200, "application/octet-stream",
            FileBody{.fd = Descriptor(fd), .size = size, .room = std::move(std::get<FairShares::Room>(room))});
    });
    return router;
}

TEST(FileAnswers, ALargeFileArrivesWholeAndTheConnectionGoesOn) {
    quolix::testing::TempDir dir;
    const std::string bytes = quolix::testing::patterned_bytes(file_size);
    Served served(file_router(dir.write("large.bin", bytes)));
    Client client(served.port(), "127.0.0.2");
    for (int turn = 0; turn < 2; ++turn) {
        client.send(Client::request_text("GET", "/file", {}, std::nullopt));
        const testing::Reply head = client.receive_head();
        EXPECT_EQ(head.status, 200u) << turn;
        EXPECT_EQ(head.headers.get("content-length"), std::to_string(file_size)) << turn;
        ASSERT_TRUE(client.receive_stream_end()) << turn;
        const std::string body = client.receive_stream_until("");
        EXPECT_EQ(body.size(), bytes.size()) << turn;
        EXPECT_TRUE(body == bytes) << turn << ": the file arrived changed";
    }
    EXPECT_EQ(downloads_held(), 0u);
}

TEST(FileAnswers, AFileShorterThanItsHeaderSaidEndsTheConnection) {
    quolix::testing::TempDir dir;
    const std::string bytes = quolix::testing::patterned_bytes(3 * 1'048'576);
    Served served(file_router(dir.write("short.bin", bytes), bytes.size() + 10));
    quolix::testing::RawConnection connection(served.port(), "127.0.0.2");
    ASSERT_TRUE(connection.send("GET /file HTTP/1.1\r\nhost: t\r\n\r\n"));
    EXPECT_TRUE(connection.closed_within(10s)) << "the connection waits for bytes that never come";
    const std::size_t header_end = connection.received().find("\r\n\r\n");
    ASSERT_NE(header_end, std::string::npos);
    EXPECT_EQ(connection.received().size() - header_end - 4, bytes.size());
}

TEST(FileAnswers, AReaderThatStopsIsCutAtTheWriteLimitAndItsRoomGoesBack) {
    quolix::testing::TempDir dir;
    const std::string bytes = quolix::testing::patterned_bytes(file_size);
    const std::filesystem::path file = dir.write("large.bin", bytes);
    // A short write limit, so that the stopped reader is cut soon; nothing in this server's part
    // of the case needs a reader to keep pace with it.
    ConnectionTimes short_limit;
    short_limit.write = 300ms;
    Served served(file_router(file), short_limit);
    quolix::testing::RawConnection stopped(served.port(), "127.0.0.2");
    ASSERT_TRUE(stopped.send("GET /file HTTP/1.1\r\nhost: t\r\n\r\n"));
    // The reader takes nothing: once the socket is full, the answer waits, and ends at the limit.
    bool begun = false;
    for (const auto give_up = std::chrono::steady_clock::now() + 30s;
         !begun && std::chrono::steady_clock::now() < give_up;
         std::this_thread::sleep_for(5ms)) {
        begun = downloads_held() > 0;
    }
    ASSERT_TRUE(begun) << "the download never began";
    bool given_back = false;
    for (const auto give_up = std::chrono::steady_clock::now() + 30s;
         !given_back && std::chrono::steady_clock::now() < give_up;
         std::this_thread::sleep_for(20ms)) {
        given_back = downloads_held() == 0;
    }
    EXPECT_TRUE(given_back) << "the stopped download still holds its room";
    EXPECT_TRUE(stopped.closed_within(10s));
    EXPECT_LT(stopped.received().size(), file_size) << "the whole file went to a reader that took nothing";

    // The server goes on: the header of the file, which the socket takes at once, on a new connection.
    Client asking(served.port(), "127.0.0.3");
    const testing::Reply head = asking.request("HEAD", "/file");
    EXPECT_EQ(head.status, 200u);
    EXPECT_EQ(head.headers.get("content-length"), std::to_string(file_size));

    // The room that came back serves a reader beside it that takes the whole file, under the
    // everyday write limit: a busy machine may keep any reader from its socket for a while.
    Served everyday(file_router(file));
    Client reader(everyday.port(), "127.0.0.3");
    reader.send(Client::request_text("GET", "/file", {}, std::nullopt));
    EXPECT_EQ(reader.receive_head().status, 200u);
    ASSERT_TRUE(reader.receive_stream_end());
    EXPECT_TRUE(reader.receive_stream_until("") == bytes);
}

}  // namespace
}  // namespace quolix::web
