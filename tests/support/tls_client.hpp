#pragma once
// A small HTTPS client for tests: one request over TLS to 127.0.0.1, trusting only the given
// certificate, offering the given application protocols. Every wait has a time limit.

#include <cstdint>
#include <string>
#include <vector>

namespace quolix::testing {

struct TlsReply {
    bool handshake_done = false;
    std::string handshake_error;
    std::string protocol;  // the application protocol the server chose; empty when none
    unsigned status = 0;
    std::string body;
};

TlsReply tls_request(std::uint16_t port, const std::string& trusted_cert_pem, const std::string& method,
                     const std::string& target, const std::vector<std::string>& offered_protocols = {"http/1.1"},
                     const std::string& host = "127.0.0.1", const std::string& body = "");

}  // namespace quolix::testing
