#pragma once
// When a certificate stops being valid, and how many whole days are left until then. A certificate
// read from files is renewed by nothing here, so the watch and the screens warn before it ends.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quolix {

// The end of validity of the first PEM block's certificate, in seconds since 1970 (UTC); none when
// the text has no PEM block, its base64 is broken or the block is not a certificate. The block's
// label is not looked at; in a chain only the first certificate counts.
std::optional<std::int64_t> certificate_not_after(std::string_view pem);

// Records the end of validity of the certificate file HTTPS presents. Written once when HTTPS
// starts with certificate files, never cleared.
void record_served_certificate_end(std::int64_t not_after);

// Whole days until the recorded end of the served certificate (rounded towards minus infinity:
// 36 hours gives 1, one second past the end gives -1); none while nothing is recorded.
std::optional<std::int64_t> certificate_days_left();

// Whole days until the end of the certificate in the PEM text; none when it holds none.
std::optional<std::int64_t> certificate_file_days_left(std::string_view pem);

// The days left of the certificate HTTPS serves, or else of the file QUOLIX_TLS_CERT names; none
// when neither is known or the file holds no certificate.
std::optional<std::int64_t> certificate_days();

// Whole days from `now` to `end`, both in seconds since 1970, rounded towards minus infinity.
std::int64_t whole_days_between(std::int64_t now, std::int64_t end);

}  // namespace quolix
