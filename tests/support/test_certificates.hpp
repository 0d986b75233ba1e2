#pragma once
// Certificates made on the spot for tests of TLS: a fresh P-256 key and a self-signed certificate
// for one name, valid until a chosen moment.

#include <chrono>
#include <string>

namespace quolix::testing {

struct TestCertificate {
    std::string cert_pem;
    std::string key_pem;
};

// A self-signed certificate for `name` (also its subject alternative name), valid from an hour ago
// until `valid_for` from now (negative: already expired).
TestCertificate make_test_certificate(const std::string& name, std::chrono::seconds valid_for);

}  // namespace quolix::testing
