#pragma once
// The cryptography an ACME client needs: P-256 keys, the account key's JSON Web Key and its
// thumbprint, requests signed as JWS with ES256, certificate signing requests, the self-signed
// certificate that answers a TLS-ALPN-01 challenge, and what a certificate says about its life.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"

typedef struct evp_pkey_st EVP_PKEY;

namespace quolix::tls {

struct KeyFree {
    void operator()(EVP_PKEY* key) const;
};
using PrivateKey = std::unique_ptr<EVP_PKEY, KeyFree>;

// Base64 with the URL alphabet and without padding.
std::string base64url(std::string_view bytes);

// A new P-256 key.
PrivateKey new_p256_key();
// The key as PKCS#8 PEM; the key from such a text (none when it is no P-256 key).
std::string key_to_pem(const EVP_PKEY& key);
Result<PrivateKey> key_from_pem(std::string_view pem);

// The public half as a JSON Web Key: {"crv":"P-256","kty":"EC","x":…,"y":…}.
nlohmann::json public_jwk(const EVP_PKEY& key);
// The JWK thumbprint: SHA-256 of the key's members in lexical order without blanks, base64url.
std::string jwk_thumbprint(const EVP_PKEY& key);

// A flattened JWS: {"protected","payload","signature"}, signed with ES256 (r and s, 32 bytes
// each, one after the other). An empty payload stays empty (a POST-as-GET).
std::string sign_jws(const EVP_PKEY& key, const nlohmann::json& protected_header, std::string_view payload);

// A certificate signing request in DER for one DNS name, signed by `key`.
std::string certificate_request(const EVP_PKEY& key, std::string_view domain);

// The TLS-ALPN-01 answer for `domain`: a self-signed certificate whose only name is the domain and
// which carries the critical acmeIdentifier extension holding SHA-256 of the key authorization.
struct ChallengeCertificate {
    std::string certificate_pem;
    std::string key_pem;
};
ChallengeCertificate challenge_certificate(std::string_view domain, std::string_view key_authorization);

// What the first certificate of a PEM text says of its life; refused with the parser's words.
struct CertificateLife {
    std::int64_t not_before = 0;  // seconds since 1970, UTC
    std::int64_t not_after = 0;
    std::string serial;  // upper-case hex
};
Result<CertificateLife> certificate_life(std::string_view pem);

}  // namespace quolix::tls
