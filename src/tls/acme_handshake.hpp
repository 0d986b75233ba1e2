#pragma once
// Handshakes on a listener whose certificate is ordered by ACME: a handshake that asks for the
// "acme-tls/1" protocol for a name with a pending challenge gets that challenge's certificate and
// that protocol; every other handshake gets the certificate held at that moment and no protocol.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ssl/context.hpp>

#include "core/result.hpp"
#include "tls/acme_crypto.hpp"

typedef struct x509_st X509;
typedef struct ssl_st SSL;

namespace quolix::tls {

// The protocol name of TLS-ALPN-01 challenge handshakes.
inline constexpr std::string_view challenge_protocol = "acme-tls/1";

// The challenge certificates of the names being validated now; held only while their challenge
// is pending.
class ChallengeBoard {
public:
    struct Entry;
    void put(const std::string& domain, const ChallengeCertificate& certificate);
    void take_down(const std::string& domain);
    std::shared_ptr<const Entry> find(std::string_view domain) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Entry>, std::less<>> entries_;
};

// A configuration for ACME handshakes presenting the chain and key of the PEM texts, or, without
// them, no certificate at all (ordinary handshakes then fail, challenge handshakes still work).
Result<std::shared_ptr<boost::asio::ssl::context>> acme_context(
    std::shared_ptr<const ChallengeBoard> board, const std::optional<std::pair<std::string, std::string>>& chain_and_key);

// True when the connection's handshake chose the challenge protocol: such a connection is closed
// once the handshake is done.
bool is_challenge_handshake(SSL* connection);

}  // namespace quolix::tls
