#include "credentials/tokens.hpp"

#include <array>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include "core/digest.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "core/runtime.hpp"

namespace quolix {
namespace {

// Nothing can be kept secret without a working generator or digest, and no caller could do
// anything sensible with a weaker token: end the process.
[[noreturn]] void crypto_failed(std::string_view what) {
    char reason[256] = "no reason given";
    if (unsigned long code = ERR_get_error(); code != 0) ERR_error_string_n(code, reason, sizeof reason);
    print_err(std::string(what) + ": " + reason);
    exit_process(1);
}

}  // namespace

void push_hex(std::span<const unsigned char> bytes, std::string& out) {
    static constexpr char digits[] = "0123456789abcdef";
    out.reserve(out.size() + 2 * bytes.size());
    for (unsigned char byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0x0f]);
    }
}

std::string generate_token() {
    // OpenSSL's generator keeps one instance per thread, seeded from the operating system.
    std::array<unsigned char, token_bytes> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) crypto_failed("the random generator failed");
    std::string token;
    push_hex(bytes, token);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return token;
}

std::string fingerprint_token(std::string_view token) { return sha256_hex(token); }

bool constant_time_eq(std::string_view given, std::string_view expected) {
    if (expected.empty() || given.size() != expected.size()) return false;
    // CRYPTO_memcmp compares every byte whatever the differences are.
    return CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

std::optional<std::string> authorization_credentials(const std::optional<std::string>& header,
                                                     std::string_view scheme) {
    if (!header) return std::nullopt;
    const std::string_view value(*header);
    // The scheme's name is matched without regard to case; one blank follows it.
    if (value.size() <= scheme.size() || to_lower_ascii(value.substr(0, scheme.size())) != to_lower_ascii(scheme) ||
        value[scheme.size()] != ' ') {
        return std::nullopt;
    }
    return std::string(value.substr(scheme.size() + 1));
}

std::optional<std::string> bearer_token(const std::optional<std::string>& header) {
    return authorization_credentials(header, "Bearer");
}

}  // namespace quolix
