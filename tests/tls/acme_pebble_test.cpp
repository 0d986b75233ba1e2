// The ACME client against pebble, a small certificate authority made for tests, on loopback: it
// validates our TLS-ALPN-01 answers on our own listener and issues short-lived certificates.

#include <filesystem>
#include <memory>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "core/app_state.hpp"
#include "core/certificate_end.hpp"
#include "core/settings.hpp"
#include "support/io_threads.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certificates.hpp"
#include "support/test_state.hpp"
#include "support/tls_probe.hpp"
#include "tls/https_serving.hpp"

namespace quolix::tls {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::Child;
using testing::probe_handshake;
using testing::TempDir;

constexpr const char* domain = "pbx.quolix.test";

std::uint16_t free_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

// The test's threads, with a way to await a task and to wait for a condition.
class Runtime : public testing::IoThreads {
public:
    template <class T>
    T run(Task<T> task) {
        return asio::co_spawn(executor(), std::move(task), asio::use_future).get();
    }
    // Looks again every 100 ms until `done` holds, at most `limit`.
    template <class F>
    bool wait_until(F done, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            run([]() -> Task<int> {
                asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
                co_await timer.async_wait(asio::use_awaitable);
                co_return 0;
            }());
        }
        return true;
    }
};

// pebble and its DNS stand-in, which answers every name with 127.0.0.1, so that pebble validates
// on `tls_port` of loopback.
class Pebble {
public:
    Pebble(const TempDir& dir, std::uint16_t tls_port, int validity_seconds) {
        const auto listener = testing::make_test_certificate("127.0.0.1", 24h);
        ca_file = dir.write("pebble-cert.pem", listener.cert_pem).string();
        const std::string key = dir.write("pebble-key.pem", listener.key_pem).string();
        const std::uint16_t port = free_port();
        const std::uint16_t management = free_port();
        const std::string dns = "127.0.0.1:" + std::to_string(free_port());
        const nlohmann::json config{{"pebble",
                                     {{"listenAddress", "127.0.0.1:" + std::to_string(port)},
                                      {"managementListenAddress", "127.0.0.1:" + std::to_string(management)},
                                      {"certificate", ca_file},
                                      {"privateKey", key},
                                      {"httpPort", free_port()},
                                      {"tlsPort", tls_port},
                                      {"ocspResponderURL", ""},
                                      {"externalAccountBindingRequired", false},
                                      {"certificateValidityPeriod", validity_seconds}}}};
        const std::string config_file = dir.write("pebble.json", config.dump()).string();
        directory = "https://127.0.0.1:" + std::to_string(port) + "/dir";

        dns_ = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/pebble-challtestsrv", "-defaultIPv4", "127.0.0.1", "-defaultIPv6", "",
                                     "-dns01", dns, "-http01", "", "-https01", "", "-tlsalpn01", "", "-management",
                                     "127.0.0.1:" + std::to_string(free_port())},
            testing::EnvChanges{});
        ready = dns_->wait_for_out("Starting management server");
        pebble_ = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/pebble", "-config", config_file, "-dnsserver", dns},
            testing::EnvChanges{{"PEBBLE_VA_NOSLEEP", "1"}, {"PEBBLE_WFE_NONCEREJECT", "0"}});
        ready = ready && pebble_->wait_for_out("ACME directory available");
    }

    std::string directory;
    std::string ca_file;
    bool ready = false;

private:
    std::unique_ptr<Child> dns_;
    std::unique_ptr<Child> pebble_;
};

AcmeOptions quick_options(const Pebble& pebble) {
    AcmeOptions options;
    options.directory = pebble.directory;
    options.ca_file = pebble.ca_file;
    options.check_every = 250ms;
    options.retry_delays = {250ms};
    options.retry_after_those = 1s;
    options.times.poll = 100ms;
    options.times.order_limit = 30s;
    return options;
}

// The serial number of the first certificate of the PEM text, in upper-case hex as the probe
// gives it; empty where there is none.
std::string serial_of(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!cert) return "";
    BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    char* hex = BN_bn2hex(serial);
    std::string text = hex;
    OPENSSL_free(hex);
    BN_free(serial);
    X509_free(cert);
    return text;
}

// The serial of the certificate the cache under `cache` holds for the domain; empty while it
// holds none.
std::string cached_serial(const std::filesystem::path& cache) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(cache, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename() == std::string(domain) + ".crt") return serial_of(testing::read_file(it->path()));
    }
    return "";
}

std::string issuer_of(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!cert) return "";
    char text[256] = {};
    X509_NAME_oneline(X509_get_issuer_name(cert), text, sizeof text);
    const bool named = X509_check_host(cert, domain, 0, 0, nullptr) == 1;
    X509_free(cert);
    return named ? text : "";
}

// A listener's database, where it records the state of its certificate.
struct Listener {
    void serve(Runtime& runtime, const HttpsSettings& settings, web::HttpServer bound, const Pebble& pebble) {
        asio::co_spawn(runtime.executor(),
                       serve_https(settings, std::move(bound), std::make_shared<const web::Router>(),
                                   HttpsServices{t.state->db, Language::english, quick_options(pebble)}),
                       asio::detached);
    }
    std::string state(Runtime& runtime) { return runtime.run(read_setting(*t.state->db, "https_state")).value_or(""); }

    testing::TestState t;
};

const std::string in_place = std::string("Certificate for ") + domain + " is in place";

// An hour's certificates: none comes due while the test runs, so whatever a listener serves is
// what it ordered or found in the cache.
TEST(AcmePebble, OrdersAndServesFromTheCache) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/pebble")) << "scripts/setup installs pebble";
    TempDir dir;
    Listener first;
    Listener second;
    // Stopped first, so that nothing it runs outlives the databases.
    Runtime runtime;
    const HttpsSettings settings{"127.0.0.1:0", CertificateOrder{domain, (dir.path() / "acme").string(), {}}};
    Result<web::HttpServer> bound = bind_https(runtime.executor(), settings);
    ASSERT_TRUE(bound);
    const std::uint16_t port = bound->local_port();
    Pebble pebble(dir, port, 3600);
    ASSERT_TRUE(pebble.ready);

    ::testing::internal::CaptureStderr();
    first.serve(runtime, settings, std::move(*bound), pebble);
    const bool issued = runtime.wait_until([&] { return first.state(runtime) == in_place; }, 60s);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(issued) << err << first.state(runtime);
    // HTTPS is said to be on once the order is under way, then the order's own lines follow.
    EXPECT_TRUE(err.starts_with(describe_https(settings) + "\ncertificate: Ordering a certificate for " + domain +
                                "\ncertificate: " + in_place + "\n"))
        << err;

    const auto seen = probe_handshake(port, domain, {"h2", "http/1.1"});
    ASSERT_TRUE(seen.done);
    EXPECT_EQ(seen.protocol, "") << "no application protocol on an ordered certificate's listener";
    EXPECT_NE(issuer_of(seen.certificate_pem).find("Pebble"), std::string::npos) << "pebble's certificate for the name";
    EXPECT_EQ(probe_handshake(port, domain, {"h2"}).protocol, "");
    // The certificate is served as soon as it is issued, and stored in the cache after that.
    ASSERT_TRUE(runtime.wait_until([&] { return cached_serial(dir.path() / "acme") == seen.serial; }, 30s))
        << "the cache holds " << cached_serial(dir.path() / "acme");

    // Started again with the same cache, the certificate is taken from there: the second listener
    // orders nothing and serves the first one's certificate.
    Result<web::HttpServer> again = bind_https(runtime.executor(), settings);
    ASSERT_TRUE(again);
    const std::uint16_t second_port = again->local_port();
    second.serve(runtime, settings, std::move(*again), pebble);
    ASSERT_TRUE(runtime.wait_until([&] { return second.state(runtime) == in_place; }, 30s)) << second.state(runtime);
    EXPECT_EQ(probe_handshake(second_port, domain, {"http/1.1"}).serial, seen.serial);
    EXPECT_EQ(probe_handshake(port, domain, {"http/1.1"}).serial, seen.serial);
}

// Certificates of fifteen seconds come due five seconds before their end: the listener orders the
// next one, serves it to new handshakes and stores it in the cache.
TEST(AcmePebble, RenewsACertificateThatComesDue) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/pebble")) << "scripts/setup installs pebble";
    TempDir dir;
    Listener listener;
    Runtime runtime;
    const HttpsSettings settings{"127.0.0.1:0", CertificateOrder{domain, (dir.path() / "acme").string(), {}}};
    Result<web::HttpServer> bound = bind_https(runtime.executor(), settings);
    ASSERT_TRUE(bound);
    const std::uint16_t port = bound->local_port();
    Pebble pebble(dir, port, 15);
    ASSERT_TRUE(pebble.ready);

    listener.serve(runtime, settings, std::move(*bound), pebble);
    ASSERT_TRUE(runtime.wait_until([&] { return listener.state(runtime) == in_place; }, 60s))
        << listener.state(runtime);
    const std::string first = probe_handshake(port, domain, {"http/1.1"}).serial;
    ASSERT_FALSE(first.empty());

    std::string renewed;
    EXPECT_TRUE(runtime.wait_until(
        [&] {
            renewed = probe_handshake(port, domain, {"http/1.1"}).serial;
            return !renewed.empty() && renewed != first;
        },
        60s));
    EXPECT_NE(issuer_of(probe_handshake(port, domain, {}).certificate_pem), "");
    EXPECT_TRUE(runtime.wait_until(
        [&] {
            const std::string cached = cached_serial(dir.path() / "acme");
            return !cached.empty() && cached != first;
        },
        30s))
        << "the renewed certificate is stored in the cache";
}

}  // namespace
}  // namespace quolix::tls
