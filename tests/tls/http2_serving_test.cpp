#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <iostream>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/connection_lanes.hpp"
#include "credentials/tokens.hpp"
#include "support/curl_client.hpp"
#include "support/io_threads.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certificates.hpp"
#include "support/test_state.hpp"
#include "support/tls_client.hpp"
#include "tls/http2_connection.hpp"
#include "tls/https_serving.hpp"
#include "web/guards.hpp"
#include "web/file_body.hpp"
#include "web/live_stream.hpp"

namespace quolix::tls {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::CurlClient;
using testing::CurlReply;
using testing::CurlRequest;
using testing::Offer;

constexpr std::size_t echo_limit = 1'000;
constexpr int headers_frame = 1;
constexpr int reset_frame = 3;
constexpr int settings_frame = 4;
constexpr int goaway_frame = 7;

// Bytes of several pieces of a file answer, each piece different.
const std::string file_answer = [] {
    std::string bytes(2 * web::file_piece_size + 5, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 13 + i / 4'096) % 256);
    return bytes;
}();

// Plain routes, a body limit, a guarded group with the live stream behind the session guard, and
// a file sent piece by piece from `file` (file_answer, when the test wrote it).
std::shared_ptr<const web::Router> test_router(const std::shared_ptr<AppState>& state,
                                               const std::filesystem::path& file = {}) {
    web::Router router;
    router.group().get("/file", [file](web::Request&) -> Task<web::Response> {
        Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) co_return web::Response::empty(404);
        co_return web::Response::from_file(200, "application/octet-stream",
                                           web::FileBody{.fd = std::move(fd), .size = file_answer.size()});
    });
    router.group()
        .body_limit(echo_limit)
        .get("/hello",
             [](web::Request& request) -> Task<web::Response> {
                 co_return web::Response::text(200, request.over_tls() ? "hello over tls" : "hello")
                     .with_header("X-Handler", "hello");
             })
        .post("/echo", [](web::Request& request) -> Task<web::Response> {
            const auto sent = nlohmann::json::parse(request.body(), nullptr, false);
            co_return web::Response::json(201, nlohmann::json{{"got", sent}, {"path", request.query("n").value_or("")}})
                .with_header("X-Length", std::to_string(request.body().size()));
        });
    router.group().post("/size", [](web::Request& request) -> Task<web::Response> {
        co_return web::Response::text(200, std::to_string(request.body().size()));
    });
    router.group()
        .guard(web::session_guard(state))
        .get("/api/surface/live", web::live_stream(state, {.gap = 1ms, .keep_alive = 30s}));
    // The guard reads the database: the body has long arrived when the route decides its limit.
    router.group()
        .guard(web::session_guard(state))
        .body_limit(echo_limit)
        .post("/guarded/size", [](web::Request& request) -> Task<web::Response> {
            co_return web::Response::text(200, std::to_string(request.body().size()));
        });
    return std::make_shared<const web::Router>(std::move(router));
}

// The frame types a server sent on an HTTP/2 connection on which the client sent its preface and
// then `frames`, read until the server closed it (at most ten seconds).
std::vector<int> frames_until_closed(std::uint16_t port, const std::string& trusted_cert_pem,
                                     const std::string& frames = "") {
    asio::io_context context;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.add_certificate_authority(asio::buffer(trusted_cert_pem));
    tls.set_verify_mode(asio::ssl::verify_peer);
    const unsigned char h2[] = {2, 'h', '2'};
    SSL_CTX_set_alpn_protos(tls.native_handle(), h2, sizeof h2);
    asio::ssl::stream<asio::ip::tcp::socket> stream(context, tls);
    stream.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    const timeval limit{10, 0};
    setsockopt(stream.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    stream.handshake(asio::ssl::stream_base::client);
    // The client preface and an empty SETTINGS frame.
    const std::string preface = std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") + std::string("\0\0\0\x04\0\0\0\0\0", 9);
    asio::write(stream, asio::buffer(preface + frames));
    std::string received;
    boost::system::error_code error;
    std::array<char, 4096> buffer;
    while (!error) received.append(buffer.data(), stream.read_some(asio::buffer(buffer), error));
    std::vector<int> types;
    for (std::size_t at = 0; at + 9 <= received.size();) {
        const std::size_t length = (std::size_t(std::uint8_t(received[at])) << 16) |
                                   (std::size_t(std::uint8_t(received[at + 1])) << 8) | std::uint8_t(received[at + 2]);
        types.push_back(std::uint8_t(received[at + 3]));
        at += 9 + length;
    }
    return types;
}

class Http2 : public ::testing::Test {
protected:
    void SetUp() override {
        t.database.execute(
            "INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'x', true);"
            "INSERT INTO sessions (fingerprint, user_id, expires_at) VALUES ('" +
            fingerprint_token("anna-session") + "', (SELECT id FROM users WHERE username = 'anna'), now() + interval '1 day')");
        const HttpsSettings settings{"127.0.0.1:0", CertificateFiles{dir.write("cert.pem", made.cert_pem).string(),
                                                                     dir.write("key.pem", made.key_pem).string()}};
        Result<web::HttpServer> bound = bind_https(threads.executor(), settings);
        ASSERT_TRUE(bound);
        port = bound->local_port();
        const auto file = dir.write("file", file_answer);
        serving = asio::co_spawn(threads.executor(), serve_https(settings, std::move(*bound), test_router(t.state, file)),
                                 asio::use_future);
    }

    testing::TestState t;
    testing::TempDir dir;
    testing::TestCertificate made = testing::make_test_certificate("127.0.0.1", 24h);
    testing::IoThreads threads;
    std::uint16_t port = 0;
    std::future<Status> serving;
};

CurlRequest echo(std::size_t n, std::size_t bytes = 0) {
    std::string body = bytes == 0 ? R"({"n":)" + std::to_string(n) + "}" : R"({"pad":")" + std::string(bytes, 'x') + R"("})";
    return CurlRequest{"POST", "/echo?n=" + std::to_string(n), {"Content-Type: application/json"}, std::move(body)};
}

TEST_F(Http2, AnswersAreTheSameOverHttp11AndHttp2) {
    const std::vector<CurlRequest> requests = {
        {"GET", "/hello", {}, ""},
        echo(7),
        {"GET", "/api/surface/live", {}, ""},  // the session guard refuses before any stream
        {"GET", "/nowhere", {}, ""},
        {"HEAD", "/hello", {}, ""},
        // Far more than a stream may send before its route has decided, within the route's limit.
        {"POST", "/size", {}, std::string(300'000, 'b')},
        {"GET", "/file", {}, ""},
        {"HEAD", "/file", {}, ""},
    };
    CurlClient http11(port, made.cert_pem, Offer::http11);
    CurlClient http2(port, made.cert_pem, Offer::h2_and_http11);
    const std::vector<CurlReply> old_replies = http11.one_by_one(requests);
    const std::vector<CurlReply> new_replies = http2.one_by_one(requests);
    const unsigned statuses[] = {200, 201, 401, 404, 200, 200, 200, 200};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const CurlReply& a = old_replies[i];
        const CurlReply& b = new_replies[i];
        const std::string what = requests[i].method + " " + requests[i].target;
        EXPECT_EQ(a.error, "") << what;
        EXPECT_EQ(b.error, "") << what;
        EXPECT_EQ(a.version, "1.1") << what;
        EXPECT_EQ(b.version, "2") << what;
        EXPECT_EQ(a.status, statuses[i]) << what;
        EXPECT_EQ(b.status, a.status) << what;
        EXPECT_TRUE(b.body == a.body) << what << ": " << b.body.size() << " and " << a.body.size() << " bytes";
        for (const char* name : {"content-type", "content-length", "x-handler", "x-length"})
            EXPECT_EQ(b.header(name), a.header(name)) << what << ": " << name;
    }
    EXPECT_EQ(new_replies[0].body, "hello over tls") << "HTTP/2 requests are marked as over TLS";
    EXPECT_EQ(new_replies[1].body, R"({"got":{"n":7},"path":"7"})");
    EXPECT_EQ(new_replies[2].body, "sign in first");
    EXPECT_EQ(new_replies[4].header("content-length"), "14") << "HEAD gives the length of the GET answer";
    EXPECT_EQ(new_replies[4].body, "");
    EXPECT_EQ(new_replies[5].body, "300000");
    EXPECT_TRUE(new_replies[6].body == file_answer) << "a file's pieces arrive whole and in turn";
    EXPECT_EQ(new_replies[7].header("content-length"), std::to_string(file_answer.size()));
    EXPECT_EQ(new_replies[7].body, "");
    EXPECT_EQ(new_replies[1].new_connections + new_replies[3].new_connections, 0) << "one connection for all";
}

TEST_F(Http2, ManyRequestsAtOnceOnOneConnection) {
    CurlClient client(port, made.cert_pem);
    constexpr std::size_t count = 50;
    constexpr std::size_t too_large = 17;
    constexpr std::size_t far_too_large = 33;  // more than a stream may send before its route decides
    constexpr std::size_t unsaid_too_large = 41;  // its length is not said ahead
    for (std::size_t n = 0; n < count; ++n) {
        CurlRequest request = n == too_large || n == unsaid_too_large ? echo(n, echo_limit)
                              : n == far_too_large                    ? echo(n, 200'000)
                                                                      : echo(n);
        if (n == unsaid_too_large) {
            request.target = "/guarded/size";
            request.headers.push_back("Cookie: quolix_session=anna-session");
            request.length_unsaid = true;
        }
        client.start(request);
    }
    ASSERT_TRUE(client.run_all());
    long connections = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const CurlReply& reply = client.reply(n);
        connections += reply.new_connections;
        if (n == far_too_large) {
            // The answer comes before the body has been sent, and the rest of the body is
            // refused with a reset. This client drops such an early answer when the reset
            // follows it, and reports the stream as failed; newer clients show the 413.
            EXPECT_TRUE(reply.status == 413u || reply.error == "Stream error in the HTTP/2 framing layer")
                << reply.status << " " << reply.error;
            EXPECT_EQ(reply.new_connections, 0);
            continue;
        }
        EXPECT_EQ(reply.error, "") << n;
        EXPECT_EQ(reply.version, "2") << n;
        if (n == too_large || n == unsaid_too_large) {
            EXPECT_EQ(reply.status, 413u) << n;
            EXPECT_EQ(reply.body, "Failed to buffer the request body: length limit exceeded") << n;
        } else {
            EXPECT_EQ(reply.status, 201u) << n;
            EXPECT_EQ(reply.body, R"({"got":{"n":)" + std::to_string(n) + R"(},"path":")" + std::to_string(n) + "\"}")
                << n;
        }
    }
    EXPECT_EQ(connections, 1);

    const std::size_t after = client.start(echo(99));
    ASSERT_TRUE(client.run_all());
    EXPECT_EQ(client.reply(after).status, 201u) << "the connection lives on after a refused body";
    EXPECT_EQ(client.reply(after).new_connections, 0);
}

TEST_F(Http2, TheLiveStreamHearsChangesAndEndsWithItsStream) {
    CurlClient client(port, made.cert_pem);
    const std::size_t live = client.start({"GET", "/api/surface/live", {"Cookie: quolix_session=anna-session"}, ""});
    ASSERT_TRUE(client.run_until([&] { return t.state->pulse->listener_count() == 1; })) << "the stream listens";
    t.state->pulse->send();
    ASSERT_TRUE(client.run_until([&] { return client.reply(live).body.find("data: changed\n\n") != std::string::npos; }))
        << client.reply(live).body;
    EXPECT_FALSE(client.reply(live).finished);

    // The client sends its reset with the next request on the connection.
    client.cancel(live);
    const std::size_t next = client.start({"GET", "/hello", {}, ""});
    EXPECT_TRUE(client.run_until([&] { return t.state->pulse->listener_count() == 0; }))
        << "a reset stream ends the stream's function";
    ASSERT_TRUE(client.run_all());
    EXPECT_EQ(client.reply(next).status, 200u);
    EXPECT_EQ(client.reply(next).new_connections, 0) << "the reset ended the stream, not the connection";
}

TEST_F(Http2, TheHandshakeChoosesH2First) {
    const struct {
        Offer offer;
        const char* version;
    } cases[] = {{Offer::h2_and_http11, "2"}, {Offer::http11, "1.1"}, {Offer::nothing, "1.1"}};
    for (const auto& c : cases) {
        CurlClient client(port, made.cert_pem, c.offer);
        const std::vector<CurlReply> replies = client.one_by_one({{"GET", "/hello", {}, ""}});
        EXPECT_EQ(replies[0].version, c.version);
        EXPECT_EQ(replies[0].status, 200u) << c.version;
        EXPECT_EQ(replies[0].body, "hello over tls") << c.version;
    }
    EXPECT_EQ(testing::tls_request(port, made.cert_pem, "GET", "/hello", {"http/1.1", "h2"}).protocol, "h2")
        << "the server's preference holds whatever order the client offers";
}

TEST(Http2Limits, SlowBodiesAndIdleConnectionsEnd) {
    testing::TestState t;
    testing::IoThreads threads;
    testing::TempDir dir;
    const auto made = testing::make_test_certificate("127.0.0.1", 24h);
    const HttpsSettings settings{"127.0.0.1:0", CertificateFiles{dir.write("cert.pem", made.cert_pem).string(),
                                                                 dir.write("key.pem", made.key_pem).string()}};
    web::ConnectionTimes times;
    // The read limit also bounds the client's handshake, which a busy machine may slow down: it
    // is seconds. The body that never comes is cut at once.
    times.read = 3s;
    times.body = 50ms;
    Result<web::HttpServer> bound = bind_https(threads.executor(), settings, times);
    ASSERT_TRUE(bound);
    const std::uint16_t port = bound->local_port();
    auto serving = asio::co_spawn(threads.executor(), serve_https(settings, std::move(*bound), test_router(t.state)),
                                  asio::use_future);
    const std::vector<int> idle = frames_until_closed(port, made.cert_pem);
    ASSERT_FALSE(idle.empty());
    EXPECT_EQ(idle.front(), settings_frame);
    EXPECT_EQ(idle.back(), goaway_frame) << "an idle connection is told goodbye before it closes";

    // POST /size (the header block in HPACK: :method POST, :scheme https, :path "/size") whose
    // body never comes.
    const std::string block = "\x83\x87\x44\x05/size";
    const std::string headers = std::string("\0\0", 2) + char(block.size()) + "\x01\x04" + std::string("\0\0\0\x01", 4) + block;
    const std::vector<int> waiting = frames_until_closed(port, made.cert_pem, headers);
    const auto reset = std::find(waiting.begin(), waiting.end(), reset_frame);
    EXPECT_NE(reset, waiting.end()) << "a body that does not come in time has its stream reset";
    EXPECT_EQ(std::find(waiting.begin(), waiting.end(), headers_frame), waiting.end()) << "and is not answered";
    EXPECT_EQ(waiting.back(), goaway_frame);
}

// More HTTP/2 connections than the server keeps, from one address, that begin the preface and
// never end it: a fresh client from the same address is still served.
TEST_F(Http2, PrefacesThatNeverEndDoNotShutOutAFreshClient) {
    asio::io_context context;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    const unsigned char h2[] = {2, 'h', '2'};
    SSL_CTX_set_alpn_protos(tls.native_handle(), h2, sizeof h2);
    std::vector<std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket>>> begun;
    for (std::size_t i = 0; i < web::default_max_connections + 8; ++i) {
        auto stream = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket>>(context, tls);
        stream->next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
        boost::system::error_code error;
        stream->handshake(asio::ssl::stream_base::client, error);
        if (!error) asio::write(*stream, asio::buffer(std::string("PRI * HTTP/2.0\r\n")), error);
        begun.push_back(std::move(stream));
    }
    // The fresh client is served: at once, or, while the connections shut to make room for it are
    // still ending (a busy machine ends them slowly), once it asks again as it was told.
    CurlReply reply;
    for (const auto give_up = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < give_up;) {
        CurlClient client(port, made.cert_pem);
        reply = client.one_by_one({{"GET", "/hello", {}, ""}})[0];
        if (reply.status != 503) break;
        EXPECT_FALSE(reply.header("retry-after").empty()) << reply.body;
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(reply.error, "");
    EXPECT_EQ(reply.version, "2");
    EXPECT_EQ(reply.body, "hello over tls");
}

// A router served over HTTPS on 127.0.0.1 with a certificate of its own, until the end of the test.
struct ServedOverTls {
    ServedOverTls(testing::IoThreads& threads, web::Router router) {
        const HttpsSettings settings{"127.0.0.1:0", CertificateFiles{dir.write("cert.pem", made.cert_pem).string(),
                                                                     dir.write("key.pem", made.key_pem).string()}};
        Result<web::HttpServer> bound = bind_https(threads.executor(), settings);
        if (!bound) throw std::runtime_error("bind failed: " + bound.error().text());
        port = bound->local_port();
        serving = asio::co_spawn(threads.executor(),
                                 serve_https(settings, std::move(*bound),
                                             std::make_shared<const web::Router>(std::move(router))),
                                 asio::use_future);
    }

    testing::TempDir dir;
    const testing::TestCertificate made = testing::make_test_certificate("127.0.0.1", 24h);
    std::uint16_t port = 0;
    std::future<Status> serving;
};

// A handler that keeps its thread busy holds only its own stream: another stream of the same
// connection is answered meanwhile, also when the connection runs on a lane, whose one thread the
// slow handler would otherwise hold.
TEST(Http2Concurrency, ASlowStreamDoesNotHoldAFastOneOnTheSameConnection) {
    for (const bool on_lanes : {false, true}) {
        SCOPED_TRACE(on_lanes ? "on lanes" : "on the shared threads");
        testing::IoThreads threads(4);
        std::optional<ConnectionLanes> lanes;
        if (on_lanes) lanes.emplace(2, threads.executor());
        set_connection_lanes(lanes ? &*lanes : nullptr);
        struct Forget {
            ~Forget() { set_connection_lanes(nullptr); }
        } forget;
        std::atomic<bool> slow_started{false};
        std::promise<void> fast_seen;
        std::shared_future<void> fast_seen_by_client = fast_seen.get_future().share();
        web::Router router;
        router.group()
            .get("/slow",
                 [&](web::Request&) -> Task<web::Response> {
                     slow_started = true;
                     // Holds its thread, as a long computation would, until the client has the
                     // other answer (or long after the test has given up on it).
                     const bool after = fast_seen_by_client.wait_for(30s) == std::future_status::ready;
                     co_return web::Response::text(200, after ? "after the fast one" : "alone");
                 })
            .get("/fast", [](web::Request&) -> Task<web::Response> { co_return web::Response::text(200, "fast"); });
        const ServedOverTls served(threads, std::move(router));
        const std::uint16_t port = served.port;

        CurlClient client(port, served.made.cert_pem);
        const std::size_t slow = client.start({"GET", "/slow", {}, ""});
        ASSERT_TRUE(client.run_until([&] { return slow_started.load(); })) << "the slow handler runs";
        const std::size_t fast = client.start({"GET", "/fast", {}, ""});
        const bool fast_answered = client.run_until([&] { return client.reply(fast).finished; });
        fast_seen.set_value();
        EXPECT_TRUE(fast_answered) << "the fast stream is answered while the slow one holds its thread";
        ASSERT_TRUE(client.run_all());
        EXPECT_EQ(client.reply(fast).body, "fast");
        EXPECT_EQ(client.reply(slow).body, "after the fast one");
        EXPECT_EQ(client.reply(slow).version, "2");
        EXPECT_EQ(client.reply(slow).new_connections + client.reply(fast).new_connections, 1) << "on one connection";
    }
}

// Many streams of one connection whose handlers take their time: as many handlers run at once as
// the connection allows, and no more, and every stream is answered in the end.
TEST(Http2Concurrency, AConnectionRunsItsHandlersAtOnceUpToItsLimit) {
    testing::IoThreads threads(4);
    std::atomic<unsigned> running{0};
    std::atomic<unsigned> most{0};
    std::atomic<bool> released{false};
    web::Router router;
    router.group().get("/held", [&](web::Request&) -> Task<web::Response> {
        const unsigned now = ++running;
        for (unsigned seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        asio::steady_timer later(co_await asio::this_coro::executor);
        while (!released) {
            later.expires_after(5ms);
            co_await later.async_wait(asio::use_awaitable);
        }
        --running;
        co_return web::Response::text(200, "held");
    });
    const ServedOverTls served(threads, std::move(router));
    const std::uint16_t port = served.port;

    CurlClient client(port, served.made.cert_pem);
    constexpr int streams = 3 * http2_handlers_at_once;
    std::vector<std::size_t> transfers;
    for (int i = 0; i < streams; ++i) transfers.push_back(client.start({"GET", "/held", {}, ""}));
    ASSERT_TRUE(client.run_until([&] { return running == http2_handlers_at_once; })) << running;
    // Room for more to start, were the connection to let them.
    client.run_until([] { return false; }, 300ms);
    EXPECT_EQ(most, http2_handlers_at_once);
    released = true;
    ASSERT_TRUE(client.run_all(std::chrono::seconds(30)));
    long connections = 0;
    for (std::size_t transfer : transfers) {
        EXPECT_EQ(client.reply(transfer).body, "held");
        connections += client.reply(transfer).new_connections;
    }
    EXPECT_EQ(connections, 1) << "all on one connection";
    std::cout << streams << " held streams on one connection: at most " << most << " handlers at once\n";
}

}  // namespace
}  // namespace quolix::tls
