#include "tls/acme_handshake.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <gtest/gtest.h>

#include "support/io_threads.hpp"
#include "support/test_certificates.hpp"
#include "support/tls_probe.hpp"
#include "tls/tls_connections.hpp"
#include "web/server.hpp"

namespace quolix::tls {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::probe_handshake;

// Serves an empty router with the configuration on a port of its own.
class Served {
public:
    explicit Served(std::shared_ptr<asio::ssl::context> context) {
        auto server = web::HttpServer::bind(threads_.executor(), "127.0.0.1:0");
        if (!server) throw std::runtime_error(server.error().text());
        port_ = server->local_port();
        auto source = std::make_shared<FixedCertificate>(std::move(context));
        asio::co_spawn(threads_.executor(),
                       [server = std::move(*server), source]() mutable -> Task<void> {
                           (void)co_await server.serve(std::make_shared<const web::Router>(), tls_connections(source));
                       },
                       asio::detached);
    }
    std::uint16_t port() const { return port_; }

private:
    testing::IoThreads threads_;
    std::uint16_t port_ = 0;
};

TEST(AcmeHandshake, ChallengesGetTheirCertificateAndOthersWaitForOne) {
    auto board = std::make_shared<ChallengeBoard>();
    const ChallengeCertificate challenge = challenge_certificate("pbx.example.org", "token.thumb");
    board->put("pbx.example.org", challenge);
    auto context = acme_context(board, std::nullopt);
    ASSERT_TRUE(context) << context.error().text();
    Served served(*context);

    struct Case {
        const char* what;
        std::string name;
        std::vector<std::string> protocols;
        bool done;
    };
    const Case cases[] = {
        {"a challenge for the pending name", "pbx.example.org", {"acme-tls/1"}, true},
        {"the name in other letters", "PBX.Example.ORG", {"acme-tls/1"}, true},
        {"a challenge for another name", "other.example.org", {"acme-tls/1"}, false},
        {"a challenge without a name", "", {"acme-tls/1"}, false},
        {"an ordinary handshake before any certificate", "pbx.example.org", {"http/1.1"}, false},
    };
    for (const Case& c : cases) {
        const auto seen = probe_handshake(served.port(), c.name, c.protocols);
        EXPECT_EQ(seen.done, c.done) << c.what;
        if (!c.done || !seen.done) continue;
        EXPECT_EQ(seen.protocol, "acme-tls/1") << c.what;
        EXPECT_EQ(seen.certificate_pem, challenge.certificate_pem) << c.what;
    }

    board->take_down("pbx.example.org");
    EXPECT_FALSE(probe_handshake(served.port(), "pbx.example.org", {"acme-tls/1"}).done)
        << "a challenge taken down is answered no more";
}

TEST(AcmeHandshake, OrdinaryHandshakesGetTheHeldCertificateAndNoProtocol) {
    auto board = std::make_shared<ChallengeBoard>();
    const auto made = testing::make_test_certificate("127.0.0.1", 24h);
    auto context = acme_context(board, std::make_pair(made.cert_pem, made.key_pem));
    ASSERT_TRUE(context) << context.error().text();
    Served served(*context);
    for (const std::vector<std::string>& offered : {std::vector<std::string>{"h2"},
                                                    std::vector<std::string>{"h2", "http/1.1"},
                                                    std::vector<std::string>{}}) {
        const auto seen = probe_handshake(served.port(), "pbx.example.org", offered);
        ASSERT_TRUE(seen.done);
        EXPECT_EQ(seen.protocol, "");
        EXPECT_EQ(seen.certificate_pem, made.cert_pem);
    }
    const auto other = testing::make_test_certificate("127.0.0.1", 24h);
    EXPECT_FALSE(acme_context(board, std::make_pair(made.cert_pem, other.key_pem)))
        << "a key of another certificate makes no configuration";
}

}  // namespace
}  // namespace quolix::tls
