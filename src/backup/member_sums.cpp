/*
 * Computes SHA-256 digests with OpenSSL and turns them into checksum lines and back. A Sha256 is
 * ready from construction: pieces go in through feed, and finish gives the digest and readies the
 * same object for the next run. sums_line and parse_sums mirror each other, so a change to the
 * escaping in one needs the same change in the other. OpenSSL failures throw, while malformed text
 * gives none.
 */
#include "backup/member_sums.hpp"

#include <openssl/evp.h>

#include <array>
#include <span>
#include <stdexcept>

#include "core/text.hpp"
#include "credentials/tokens.hpp"

namespace quolix {
namespace {

// A SHA-256 digest has 32 bytes, written as two hex digits each.
constexpr std::size_t hex_length = 64;

bool is_lower_hex(std::string_view text) {
    return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

// Owns the OpenSSL context. When start throws in the constructor of Sha256, state_ is already
// built, so the context is still freed; EVP_MD_CTX_free accepts null.
struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
    void start() {
        if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
            throw std::runtime_error("SHA-256 could not be started");
        }
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) { state_->start(); }
Sha256::~Sha256() = default;

void Sha256::feed(const void* data, std::size_t size) {
    // An empty piece never reaches OpenSSL, so `data` may be null when `size` is 0.
    if (size > 0 && EVP_DigestUpdate(state_->context, data, size) != 1) throw std::runtime_error("SHA-256 failed");
}

std::string Sha256::finish() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1) throw std::runtime_error("SHA-256 failed");
    // A finalised context takes no more data until it is initialised again, so this must follow
    // EVP_DigestFinal_ex and come before the next feed.
    state_->start();
    std::string hex;
    push_hex(std::span<const unsigned char>(digest.data(), length), hex);
    return hex;
}

std::string sums_line(std::string_view hex, std::string_view name) {
    if (name.find_first_of("\\\n") == std::string_view::npos) return std::string(hex) + "  " + std::string(name) + "\n";
    std::string escaped;
    for (char c : name) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    // The leading backslash tells a reader that the name is escaped: a name of a, backslash, b is
    // written with two backslashes between the letters.
    return "\\" + std::string(hex) + "  " + escaped + "\n";
}

std::optional<std::map<std::string, std::string>> parse_sums(std::string_view text) {
    std::map<std::string, std::string> sums;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line needs its line feed too, so a text cut off in mid-line is refused as a
        // whole. An empty text gives an empty map.
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const bool escaped = starts_with(line, "\\");
        if (escaped) line.remove_prefix(1);
        // At least 67 characters: 64 of hex, two blanks and one of the name.
        if (line.size() < hex_length + 3 || line.substr(hex_length, 2) != "  ") return std::nullopt;
        const std::string_view hex = line.substr(0, hex_length);
        if (!is_lower_hex(hex)) return std::nullopt;
        std::string_view raw = line.substr(hex_length + 2);
        std::string name;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // In a line without the leading mark a backslash is an ordinary character of the name.
            if (!escaped || raw[i] != '\\') {
                name += raw[i];
                continue;
            }
            // In an escaped name a backslash must be followed by another backslash or an "n";
            // anything else, or the end of the name, refuses the whole text.
            if (i + 1 == raw.size()) return std::nullopt;
            const char next = raw[++i];
            if (next == '\\') {
                name += '\\';
            } else if (next == 'n') {
                name += '\n';
            } else {
                return std::nullopt;
            }
        }
        // When a name occurs twice, the later line wins.
        sums[name] = std::string(hex);
    }
    return sums;
}

}  // namespace quolix
