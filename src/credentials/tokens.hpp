#pragma once
// Secret tokens and the fingerprints under which they are stored. The database never holds a
// working token: a token is shown once, when it is made, and only its fingerprint is kept.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quolix {

// Characters of a token: 32 random bytes, two lower-case hexadecimal characters each.
inline constexpr std::size_t token_bytes = 32;
inline constexpr std::size_t token_length = 2 * token_bytes;

// Appends each byte as two lower-case hexadecimal characters, high nibble first.
void push_hex(std::span<const unsigned char> bytes, std::string& out);

// A new token from the cryptographically secure generator. A generator that cannot give bytes
// is a machine that cannot keep anything secret: the process says so and ends.
std::string generate_token();

// The SHA-256 of the token's bytes (exactly as given: no trimming, no case folding), written
// with push_hex. This is what the sessions, app_tokens and plugins tables keep.
std::string fingerprint_token(std::string_view token);

// True when both texts are equal and the expected one is not empty. The time taken does not
// depend on where the texts differ, so a refusal tells nothing about how much was right.
bool constant_time_eq(std::string_view given, std::string_view expected);

// The credentials of an Authorization header value in the named scheme: the rest after the
// scheme's name, in any case, and one blank, unchanged; none for another scheme.
std::optional<std::string> authorization_credentials(const std::optional<std::string>& header,
                                                     std::string_view scheme);

// The token of an Authorization header value in the scheme "Bearer" (authorization_credentials).
std::optional<std::string> bearer_token(const std::optional<std::string>& header);

}  // namespace quolix
