/*
 * Tests serving over HTTPS from opening the port to the end of serving. Binding and serving are
 * two steps: bind_https opens the listener and gives its port, then serve_https takes the listener
 * over, loads the certificate files and runs as a coroutine on other threads, its result held in a
 * future. The tests speak to it as a TLS client that trusts one given certificate, so whether a
 * handshake succeeds tells which certificate was presented. A future still pending means serving
 * goes on; a finished one carries the reason it ended. The last test runs the outer function that
 * also covers plain HTTP, and checks what it reports and records.
 */
#include "tls/https_serving.hpp"

#include "core/listen_address.hpp"

#include <sys/stat.h>

#include <future>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "core/app_state.hpp"
#include "core/certificate_end.hpp"
#include "core/settings.hpp"
#include "support/http_client.hpp"
#include "support/io_threads.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certificates.hpp"
#include "support/test_state.hpp"
#include "support/tls_client.hpp"

namespace quolix::tls {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::make_test_certificate;
using testing::TempDir;
using testing::tls_request;

// A router that says which door a request came through.
std::shared_ptr<const web::Router> door_router() {
    web::Router router;
    router.group().get("/door", [](web::Request& request) -> Task<web::Response> {
        // The answer depends on the request's TLS mark alone, so a body of "tls" shows that the
        // serving path set it.
        co_return web::Response::text(200, request.over_tls() ? "tls" : "plain");
    });
    return std::make_shared<const web::Router>(std::move(router));
}

using ServingRuntime = testing::IoThreads;

// Port 0 lets the system pick a free port, so a test must ask the bound server for the real one.
// The file names are fixed: a second call with the same directory replaces the files of the first.
HttpsSettings files_settings(const TempDir& dir, const std::string& cert, const std::string& key) {
    return HttpsSettings{"127.0.0.1:0", CertificateFiles{dir.write("cert.pem", cert).string(),
                                                         dir.write("key.pem", key).string()}};
}

TEST(HttpsListener, AFailedBindNamesItsKind) {
    ServingRuntime runtime;
    // Keeps a port taken for the whole test, so that the first case meets an address in use
    // without guessing at a port number.
    asio::ip::tcp::acceptor held(runtime.executor(), {asio::ip::make_address("127.0.0.1"), 0});
    const std::string held_address = "127.0.0.1:" + std::to_string(held.local_endpoint().port());
    struct Case {
        std::string address;
        const char* reason;
    };
    // One case for each way to fail: a taken port, no port at all, a port above 65535, and an
    // address from the range reserved for documentation, which no interface of the machine should
    // have.
    const Case cases[] = {
        {held_address, "address in use"},
        {"127.0.0.1", "invalid input parameter"},
        {"127.0.0.1:99999", "invalid input parameter"},
        {"192.0.2.1:8443", "address not available"},
    };
    for (const Case& c : cases) {
        Result<web::HttpServer> bound =
            bind_https(runtime.executor(), HttpsSettings{c.address, CertificateFiles{"c", "k"}});
        ASSERT_FALSE(bound) << c.address;
        EXPECT_EQ(bound.error().text(), c.reason) << c.address;
        const auto split = split_listen_address(c.address);
        EXPECT_EQ(describe_port_failure(Language::english, c.address, bound.error().text()),
                  "Port " + (split && !split->second.empty() ? split->second : std::string("443")) +
                      " could not be opened: " + c.reason);
    }
}

TEST(HttpsListener, TheCacheOfAnOrderIsShutToItsOwner) {
    ServingRuntime runtime;
    TempDir dir;
    const auto existing = dir.path() / "existing";
    // The mode is then set with chmod, since the one create_directory gives depends on the umask.
    // At 0755 the directory starts open to others, so the test sees it being narrowed.
    std::filesystem::create_directory(existing);
    ::chmod(existing.c_str(), 0755);
    // Two levels are missing here, so binding has to make the parent as well as the cache itself.
    const auto fresh = dir.path() / "new" / "acme";
    for (const auto& cache : {existing, fresh}) {
        const HttpsSettings settings{"127.0.0.1:0", CertificateOrder{"pbx.example", cache.string(), std::nullopt}};
        // Binding alone prepares the cache; nothing is served. The listener is a temporary and
        // closes at the end of this statement.
        EXPECT_TRUE(bind_https(runtime.executor(), settings)) << cache;
        struct stat info {};
        ASSERT_EQ(::stat(cache.c_str(), &info), 0) << cache;
        // The mask 07777 takes in the set-id and sticky bits too, so the mode must be exactly
        // 0700. For the parent below, only the bits of group and others are looked at.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << cache;
    }
    struct stat parent {};
    ASSERT_EQ(::stat((dir.path() / "new").c_str(), &parent), 0);
    EXPECT_EQ(parent.st_mode & 0077, 0u) << "a parent made on the way is not open to others either";

    // A cache that cannot be made is said, and the listener is bound all the same.
    const auto blocked = dir.write("a-file", "x") / "acme";
    ::testing::internal::CaptureStderr();
    // The path lies beneath a regular file, so no directory can be made there. The result is
    // reduced to a bool inside the capture, which holds just what binding writes to stderr.
    const bool bound = bool(bind_https(runtime.executor(),
                                       HttpsSettings{"127.0.0.1:0", CertificateOrder{"pbx.example", blocked.string(), {}}}));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(bound);
    // Only the start is compared, because the system's own reason follows the colon.
    EXPECT_TRUE(err.starts_with("https     could not shut " + blocked.string() + ": ")) << err;
}

TEST(HttpsServing, CertificateFilesServeTheRouterOverTls) {
    ServingRuntime runtime;
    TempDir dir;
    // The extra hour keeps the count at 30 whole days: with exactly 30 days, the moments spent
    // before the check below would leave 29 and a fraction.
    const auto made = make_test_certificate("127.0.0.1", 24h * 30 + 1h);
    const HttpsSettings settings = files_settings(dir, made.cert_pem, made.key_pem);
    Result<web::HttpServer> bound = bind_https(runtime.executor(), settings);
    ASSERT_TRUE(bound);
    // The port is read before the listener is moved into serve_https.
    const std::uint16_t port = bound->local_port();
    auto ended = asio::co_spawn(runtime.executor(), serve_https(settings, std::move(*bound), door_router()),
                                asio::use_future);

    const testing::TlsReply http11 = tls_request(port, made.cert_pem, "GET", "/door", {"http/1.1"});
    ASSERT_TRUE(http11.handshake_done) << http11.handshake_error;
    EXPECT_EQ(http11.status, 200u);
    EXPECT_EQ(http11.body, "tls") << "a request over HTTPS is marked so";
    EXPECT_EQ(http11.protocol, "http/1.1");

    // The client offers a protocol the server does not speak. The handshake must still finish with
    // none chosen, and the request is then answered all the same.
    const testing::TlsReply other = tls_request(port, made.cert_pem, "GET", "/door", {"spdy/3"});
    ASSERT_TRUE(other.handshake_done) << other.handshake_error;
    EXPECT_EQ(other.protocol, "") << "no protocol chosen rather than a failed handshake";
    EXPECT_EQ(other.status, 200u);

    // Made for the same address but with a key of its own, so the refusal comes from the
    // certificate itself and not from a name that does not match.
    const auto stranger = make_test_certificate("127.0.0.1", 24h);
    EXPECT_FALSE(tls_request(port, stranger.cert_pem, "GET", "/door").handshake_done)
        << "the client sees the configured certificate, not another";
    EXPECT_EQ(tls_request(port, made.cert_pem, "GET", "/door").body, "tls")
        << "a failed handshake ends its own connection only";

    EXPECT_EQ(certificate_days_left(), 30) << "the end of the presented certificate is recorded";
    // Waiting for zero seconds only looks at the future: a timeout means the coroutine has not
    // returned.
    EXPECT_EQ(ended.wait_for(0s), std::future_status::timeout) << "still serving";
}

// More connections than the server keeps, from one address, that begin their handshake and never
// end it: a fresh client from the same address is still served.
TEST(HttpsServing, HandshakesThatNeverComeDoNotShutOutAFreshClient) {
    ServingRuntime runtime;
    TempDir dir;
    const auto made = make_test_certificate("127.0.0.1", 24h);
    const HttpsSettings settings = files_settings(dir, made.cert_pem, made.key_pem);
    Result<web::HttpServer> bound = bind_https(runtime.executor(), settings);
    ASSERT_TRUE(bound);
    const std::uint16_t port = bound->local_port();
    auto ended = asio::co_spawn(runtime.executor(), serve_https(settings, std::move(*bound), door_router()),
                                asio::use_future);

    asio::io_context context;
    // Keeps the client ends open until the test is over. Were they closed, the server would see
    // them end and they would no longer take up room.
    std::vector<asio::ip::tcp::socket> begun;
    for (std::size_t i = 0; i < web::default_max_connections + 8; ++i) {
        begun.emplace_back(context).connect({asio::ip::make_address("127.0.0.1"), port});
        // Three bytes of the five-byte header of a TLS record: the server cannot yet know the
        // record's length and has to wait for more.
        asio::write(begun.back(), asio::buffer(std::string("\x16\x03\x01", 3)));  // a record begins
    }
    const testing::TlsReply fresh = tls_request(port, made.cert_pem, "GET", "/door", {"http/1.1"});
    EXPECT_TRUE(fresh.handshake_done) << fresh.handshake_error;
    EXPECT_EQ(fresh.body, "tls");
    EXPECT_EQ(ended.wait_for(0s), std::future_status::timeout) << "still serving";
}

TEST(HttpsServing, FilesThatMakeNoConfigurationEndServingWithTheReason) {
    ServingRuntime runtime;
    TempDir dir;
    const auto made = make_test_certificate("127.0.0.1", 24h);
    const auto other = make_test_certificate("127.0.0.1", 24h);
    struct Case {
        const char* name;
        std::string cert;
        std::string key;
        std::string reason;
    };
    // The "no key" case gives the certificate as the key file: well-formed PEM, but without a key
    // in it. The reasons are parts of the messages, searched for rather than compared whole.
    const Case cases[] = {
        {"two keys", made.cert_pem, made.key_pem + other.key_pem, "the key file holds more than one private key"},
        {"no key", made.cert_pem, made.cert_pem, "the key file holds no private key"},
        {"a key of another certificate", made.cert_pem, other.key_pem, "the private key does not belong to"},
        {"no certificate", "not a certificate", made.key_pem, "holds no usable certificate"},
    };
    for (const Case& c : cases) {
        const HttpsSettings settings = files_settings(dir, c.cert, c.key);
        Result<web::HttpServer> bound = bind_https(runtime.executor(), settings);
        // Binding succeeds even with unusable files, since they are first judged when serving
        // starts.
        ASSERT_TRUE(bound);
        // Blocks until serving ends, which it does here because the configuration fails. Were such
        // files accepted, this would wait on and the test would hang.
        Status ended =
            asio::co_spawn(runtime.executor(), serve_https(settings, std::move(*bound), door_router()), asio::use_future)
                .get();
        ASSERT_FALSE(ended) << c.name;
        EXPECT_NE(ended.error().text().find(c.reason), std::string::npos) << c.name << ": " << ended.error().text();
        const auto& files = std::get<CertificateFiles>(settings.source);
        EXPECT_EQ(ended.error().text().find(files.key), std::string::npos) << "the key's path is never said";
    }

    // A key that cannot be read says why, and which variable names it.
    HttpsSettings unreadable = files_settings(dir, made.cert_pem, made.key_pem);
    // Both files were written; now the setting points to a name that was never made, so that
    // opening the key fails with the system's reason.
    std::get<CertificateFiles>(unreadable.source).key = (dir.path() / "missing-key.pem").string();
    Result<web::HttpServer> bound = bind_https(runtime.executor(), unreadable);
    ASSERT_TRUE(bound);
    Status ended =
        asio::co_spawn(runtime.executor(), serve_https(unreadable, std::move(*bound), door_router()), asio::use_future)
            .get();
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().text(), "the key file QUOLIX_TLS_KEY names could not be read (No such file or directory): "
                                    "it must be readable by the user the service runs as");

    // In the server's language, as the sentence "Https stopped: …" around it.
    const HttpsSettings two_keys = files_settings(dir, made.cert_pem, made.key_pem + other.key_pem);
    bound = bind_https(runtime.executor(), two_keys);
    ASSERT_TRUE(bound);
    ended = asio::co_spawn(runtime.executor(),
                           serve_https(two_keys, std::move(*bound), door_router(), HttpsServices{.language = Language::german}),
                           asio::use_future)
                .get();
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().text(), "die Schlüsseldatei enthält mehr als einen privaten Schlüssel");
}

// Certificate files renewed by another program are served from the next handshake on, without a
// restart; the old certificate is no longer presented.
TEST(HttpsServing, RenewedCertificateFilesAreServedWithoutARestart) {
    ServingRuntime runtime;
    TempDir dir;
    const auto made = make_test_certificate("127.0.0.1", 24h * 30 + 1h);
    const HttpsSettings settings = files_settings(dir, made.cert_pem, made.key_pem);
    Result<web::HttpServer> bound = bind_https(runtime.executor(), settings);
    ASSERT_TRUE(bound);
    const std::uint16_t port = bound->local_port();
    HttpsServices services;
    // A short interval, so that the change is noticed within the test's time.
    services.files_check_every = 20ms;
    auto ended = asio::co_spawn(runtime.executor(), serve_https(settings, std::move(*bound), door_router(), services),
                                asio::use_future);
    // Shows the old certificate being served before the files change; without this, the later
    // refusal of it would prove little.
    ASSERT_TRUE(tls_request(port, made.cert_pem, "GET", "/door").handshake_done);

    const auto renewed = make_test_certificate("127.0.0.1", 24h * 60 + 1h);
    // The two files are replaced one after the other, so a check that falls in between finds a key
    // that does not belong to the certificate. Serving has to outlast that moment.
    dir.write("key.pem", renewed.key_pem);
    dir.write("cert.pem", renewed.cert_pem);
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    // Each try trusts the renewed certificate alone, so the first finished handshake means the
    // server has switched. The loop may also end by running out of time, which is why the next
    // line asks again.
    while (!tls_request(port, renewed.cert_pem, "GET", "/door").handshake_done &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(tls_request(port, renewed.cert_pem, "GET", "/door").body, "tls");
    EXPECT_FALSE(tls_request(port, made.cert_pem, "GET", "/door").handshake_done) << "the old one is gone";
    EXPECT_EQ(certificate_days_left(), 60) << "the renewed certificate's end is recorded";
    EXPECT_EQ(ended.wait_for(0s), std::future_status::timeout) << "still serving";
}

TEST(HttpsServing, AnEndIsSaidRecordedAndLetsHttpsStartAgain) {
    testing::TestState t;
    t.state->language = Language::german;
    // Set as though HTTPS were being served, so that the empty value at the end shows it was
    // cleared.
    t.state->https_status.set("127.0.0.1:0");
    TempDir dir;
    const auto made = make_test_certificate("127.0.0.1", 24h);
    // The same key twice: the file is refused for the number of keys in it, even though both would
    // fit the certificate.
    const HttpsSettings settings = files_settings(dir, made.cert_pem, made.key_pem + made.key_pem);
    testing::run_task([&]() -> Task<> {
        Result<web::HttpServer> bound = bind_https(co_await asio::this_coro::executor, settings);
        EXPECT_TRUE(bound);
        // ASSERT_TRUE cannot be used here, as it leaves with a plain return, which a coroutine
        // does not allow.
        if (!bound) co_return;
        ::testing::internal::CaptureStderr();
        Status ended = co_await serve_http_and_https(settings, std::move(*bound), door_router(), t.state);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ended) << "the end of HTTPS never ends serving";
        // In the server's language all through, and said once: the line that tells the end is the
        // certificate state's line too.
        const std::string sentence = "Https hat aufgehört: die Schlüsseldatei enthält mehr als einen privaten Schlüssel";
        // Compared whole, so a second line or a word in another language would fail the test.
        EXPECT_EQ(err, "https not serving any more: " + sentence + "\n");
        // The same sentence must be stored in the database, where it can be read after serving has
        // ended.
        EXPECT_EQ(co_await read_setting(*t.state->db, "https_state"), sentence);
    });
    EXPECT_EQ(t.state->https_status.copy(), "");
}

}  // namespace
}  // namespace quolix::tls
