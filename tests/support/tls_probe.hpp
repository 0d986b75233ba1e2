#pragma once
// A bare TLS handshake against 127.0.0.1 for tests: the name and protocols the client offers, and
// what the server answered with. Nothing is verified; the caller looks at what came back.

#include <cstdint>
#include <string>
#include <vector>

namespace quolix::testing {

struct HandshakeSeen {
    bool done = false;
    std::string protocol;           // chosen by the server; empty when none
    std::string certificate_pem;    // the server's leaf certificate
    std::string serial;             // its serial number, upper-case hex
};

HandshakeSeen probe_handshake(std::uint16_t port, const std::string& server_name,
                              const std::vector<std::string>& offered_protocols);

}  // namespace quolix::testing
