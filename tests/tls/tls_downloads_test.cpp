// Files sent over TLS, on HTTP/1.1 and HTTP/2: they arrive whole and in order whether the page
// cache holds their pieces or they must be read from the disk, and a reader that stops taking
// them is cut at the write limit, its room in the downloads' budget given back.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "core/download_shares.hpp"
#include "core/fair_shares.hpp"
#include "support/curl_client.hpp"
#include "support/io_threads.hpp"
#include "support/patterned_bytes.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certificates.hpp"
#include "tls/https_serving.hpp"
#include "web/file_body.hpp"

namespace quolix::tls {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::CurlClient;
using testing::CurlReply;
using testing::CurlRequest;
using testing::Offer;

// The downloads' budget of these answers.
FairShares& tls_downloads() {
    static FairShares budget(download_share_rules());
    return budget;
}

// /file answers the file at `path` within a room of the downloads' budget.
std::shared_ptr<const web::Router> tls_file_router(std::filesystem::path path) {
    web::Router router;
    router.group().get("/file", [path](web::Request&) -> Task<web::Response> {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        auto room = tls_downloads().take(web::file_piece_size, {{.name = "tls downloads test"}});
        if (fd < 0 || !std::holds_alternative<FairShares::Room>(room)) co_return web::Response::text(503, "no file");
        co_return web::Response::from_file(200, "application/octet-stream",
                                           web::FileBody{.fd = Descriptor(fd),
                                                         .size = std::filesystem::file_size(path),
                                                         .room = std::move(std::get<FairShares::Room>(room))});
    });
    return std::make_shared<const web::Router>(std::move(router));
}

// HTTPS serving tls_file_router(file) with `times`.
class TlsFileServer {
public:
    TlsFileServer(const std::filesystem::path& file, web::ConnectionTimes times = {})
        : settings_{"127.0.0.1:0", CertificateFiles{dir_.write("cert.pem", made_.cert_pem).string(),
                                                     dir_.write("key.pem", made_.key_pem).string()}} {
        Result<web::HttpServer> bound = bind_https(threads_.executor(), settings_, times);
        if (!bound) throw std::runtime_error("HTTPS could not bind");
        port_ = bound->local_port();
        serving_ = asio::co_spawn(threads_.executor(), serve_https(settings_, std::move(*bound), tls_file_router(file)),
                                  asio::use_future);
    }
    std::uint16_t port() const { return port_; }
    const std::string& cert_pem() const { return made_.cert_pem; }

private:
    testing::TempDir dir_;
    testing::TestCertificate made_ = testing::make_test_certificate("127.0.0.1", 24h);
    testing::IoThreads threads_;
    HttpsSettings settings_;
    std::uint16_t port_ = 0;
    std::future<Status> serving_;
};

// Asks the system to drop from the page cache the pieces of the file whose number `dropped`
// picks (the file written to the disk first): those must be read from the disk again.
template <class Dropped>
void drop_from_cache(const std::filesystem::path& file, std::size_t size, Dropped dropped) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::fdatasync(fd);
    for (std::size_t piece = 0; piece * web::file_piece_size < size; ++piece) {
        if (dropped(piece)) {
            ::posix_fadvise(fd, static_cast<off_t>(piece * web::file_piece_size),
                            static_cast<off_t>(web::file_piece_size), POSIX_FADV_DONTNEED);
        }
    }
    ::close(fd);
}

TEST(TlsDownloads, AFileArrivesWholeWhetherItsPiecesAreInMemoryOrNot) {
    testing::TempDir dir;
    const std::string bytes = testing::patterned_bytes(40 * web::file_piece_size + 123);
    const auto file = dir.write("large.bin", bytes);
    TlsFileServer served(file);
    struct Round {
        const char* name;
        bool (*dropped)(std::size_t piece);
    } rounds[] = {
        {"every piece in memory", [](std::size_t) { return false; }},
        {"every other piece on the disk", [](std::size_t piece) { return piece % 2 == 1; }},
        {"the pieces after the first on the disk", [](std::size_t piece) { return piece > 0; }},
        {"every piece on the disk", [](std::size_t) { return true; }},
    };
    for (const Round& round : rounds) {
        for (const Offer offer : {Offer::http11, Offer::h2_and_http11}) {
            drop_from_cache(file, bytes.size(), round.dropped);
            CurlClient client(served.port(), served.cert_pem(), offer);
            const std::vector<CurlReply> replies = client.one_by_one({CurlRequest{"GET", "/file", {}, ""}});
            ASSERT_EQ(replies.size(), 1u);
            const CurlReply& reply = replies[0];
            const std::string what = std::string(round.name) + " over HTTP/" + reply.version;
            EXPECT_EQ(reply.error, "") << what;
            EXPECT_EQ(reply.status, 200u) << what;
            EXPECT_EQ(reply.version, offer == Offer::http11 ? "1.1" : "2") << what;
            EXPECT_EQ(reply.body.size(), bytes.size()) << what;
            EXPECT_TRUE(reply.body == bytes) << what << ": the pieces did not arrive whole and in turn";
        }
    }
    EXPECT_EQ(tls_downloads().held(), 0u);
}

// Over HTTP/1.1 the reader takes the answer's header and then nothing: once the sockets are full,
// the answer waits, and the connection ends at the write limit.
TEST(TlsDownloads, AReaderThatStopsIsCutAtTheWriteLimitAndItsRoomGoesBack) {
    testing::TempDir dir;
    // More than the two sockets between the server and the reader hold.
    const std::string bytes = testing::patterned_bytes(48 * 1'048'576 + 17);
    web::ConnectionTimes times;
    times.write = 300ms;
    TlsFileServer served(dir.write("large.bin", bytes), times);

    asio::io_context context;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.add_certificate_authority(asio::buffer(served.cert_pem()));
    tls.set_verify_mode(asio::ssl::verify_peer);
    asio::ssl::stream<asio::ip::tcp::socket> stream(context, tls);
    stream.next_layer().connect({asio::ip::make_address("127.0.0.1"), served.port()});
    const timeval limit{10, 0};
    setsockopt(stream.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    stream.handshake(asio::ssl::stream_base::client);
    asio::write(stream, asio::buffer(std::string("GET /file HTTP/1.1\r\nhost: 127.0.0.1\r\n\r\n")));
    std::string received;
    std::array<char, 4096> buffer;
    boost::system::error_code error;
    while (!error && received.find("\r\n\r\n") == std::string::npos) {
        received.append(buffer.data(), stream.read_some(asio::buffer(buffer), error));
    }
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(received.rfind("HTTP/1.1 200", 0), 0u) << received.substr(0, 200);

    // The answer holds its room while it waits on the reader, and gives it back when it is cut.
    EXPECT_GT(tls_downloads().held(), 0u);
    bool given_back = false;
    for (const auto give_up = std::chrono::steady_clock::now() + 30s;
         !given_back && std::chrono::steady_clock::now() < give_up; std::this_thread::sleep_for(20ms)) {
        given_back = tls_downloads().held() == 0;
    }
    EXPECT_TRUE(given_back) << "the stopped download still holds its room";
    // What was on its way arrives, and then the end: never the whole file.
    while (!error) received.append(buffer.data(), stream.read_some(asio::buffer(buffer), error));
    EXPECT_LT(received.size(), bytes.size()) << "the whole file went to a reader that took nothing for a while";
}

}  // namespace
}  // namespace quolix::tls
