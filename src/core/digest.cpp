/*
 * Hashes a text with OpenSSL's one-call digest and spells the bytes out as text, ending the
 * process when OpenSSL reports a failure.
 */
#include "core/digest.hpp"

#include <array>

#include <openssl/evp.h>

#include "core/log.hpp"
#include "core/runtime.hpp"

namespace quolix {

std::string sha256_hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        print_err("SHA-256 failed");
        exit_process(1);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first, so the byte 0x3a is written "3a".
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 0x0f]);
    }
    return hex;
}

}  // namespace quolix
