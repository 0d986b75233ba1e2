#pragma once
// One certificate order over ACME: the account (made or found again by its key), the order for
// one DNS name, its TLS-ALPN-01 challenge answered on our own listener, the finalization with a
// signing request, and the certificate chain. Every answer of the certificate authority is
// outside input: each is read within the HTTP client's room, and the whole order within a time.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "core/runtime.hpp"
#include "http_client/http_client.hpp"
#include "tls/acme_crypto.hpp"
#include "tls/acme_handshake.hpp"

namespace quolix::tls {

// Let's Encrypt's production directory.
inline constexpr std::string_view production_directory = "https://acme-v02.api.letsencrypt.org/directory";

struct AcmeTimes {
    // How long one order may take from the directory to the certificate.
    std::chrono::milliseconds order_limit = std::chrono::minutes(5);
    // The wait between two looks at a pending authorization or order, when the authority does not
    // say with Retry-After (which is honoured up to `longest_wait`).
    std::chrono::milliseconds poll = std::chrono::seconds(2);
    std::chrono::milliseconds longest_wait = std::chrono::seconds(60);
};

struct AcmeAccount {
    std::string directory;
    PrivateKey key;
    std::optional<std::string> mail;
};

// An issued certificate: the PEM chain and the PEM of its new key.
struct IssuedCertificate {
    std::string chain_pem;
    std::string key_pem;
};

// Orders a certificate for `domain`, putting the challenge certificate on `board` while the
// authority validates and taking it down afterwards. A failure gives the authority's problem
// detail or the transport's words.
Task<Result<IssuedCertificate>> order_certificate(const http::HttpClient& client, const AcmeAccount& account,
                                                  std::string domain, ChallengeBoard& board, AcmeTimes times = {});

}  // namespace quolix::tls
