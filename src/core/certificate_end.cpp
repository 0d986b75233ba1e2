#include "core/certificate_end.hpp"

#include <atomic>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "core/clock.hpp"
#include "core/env.hpp"
#include "core/files.hpp"

namespace quolix {
namespace {

constexpr std::int64_t none_recorded = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> served_certificate_end{none_recorded};

// The base64 text between the first "-----BEGIN " line and the next "-----END " line, or none.
std::optional<std::string> first_pem_block(std::string_view pem) {
    std::string body;
    bool inside = false;
    std::size_t start = 0;
    while (start < pem.size()) {
        std::size_t end = pem.find('\n', start);
        if (end == std::string_view::npos) end = pem.size();
        std::string_view line = pem.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        if (!inside) {
            inside = line.starts_with("-----BEGIN ");
            continue;
        }
        if (line.starts_with("-----END ")) return body;
        // Header lines of an old encrypted block ("Proc-Type: …") are not base64.
        if (line.find(':') != std::string_view::npos) continue;
        body.append(line);
    }
    return std::nullopt;
}

std::optional<std::string> decode_pem_body(std::string_view text) {
    std::string clean;
    for (const char c : text)
        if (c != ' ' && c != '\t') clean.push_back(c);
    if (clean.empty() || clean.size() % 4 != 0) return std::nullopt;
    std::string out(clean.size() / 4 * 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(clean.data()),
                                        static_cast<int>(clean.size()));
    if (written < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t size = static_cast<std::size_t>(written);
    if (clean.ends_with("==")) size -= 2;
    else if (clean.ends_with("=")) size -= 1;
    out.resize(size);
    return out;
}

}  // namespace

std::optional<std::int64_t> certificate_not_after(std::string_view pem) {
    const std::optional<std::string> block = first_pem_block(pem);
    if (!block) return std::nullopt;
    const std::optional<std::string> der = decode_pem_body(*block);
    if (!der) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(der->data());
    std::unique_ptr<X509, decltype(&X509_free)> certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der->size())),
                                                             &X509_free);
    if (!certificate) return std::nullopt;
    std::tm when{};
    if (ASN1_TIME_to_tm(X509_get0_notAfter(certificate.get()), &when) != 1) return std::nullopt;
    return static_cast<std::int64_t>(timegm(&when));
}

void record_served_certificate_end(std::int64_t not_after) { served_certificate_end.store(not_after); }

std::int64_t whole_days_between(std::int64_t now, std::int64_t end) {
    const std::int64_t difference = end - now;
    std::int64_t days = difference / 86'400;
    if (difference % 86'400 != 0 && difference < 0) --days;
    return days;
}

std::optional<std::int64_t> certificate_days_left() {
    const std::int64_t end = served_certificate_end.load();
    if (end == none_recorded) return std::nullopt;
    return whole_days_between(unix_now(), end);
}

std::optional<std::int64_t> certificate_file_days_left(std::string_view pem) {
    const std::optional<std::int64_t> end = certificate_not_after(pem);
    if (!end) return std::nullopt;
    return whole_days_between(unix_now(), *end);
}

std::optional<std::int64_t> certificate_days() {
    if (auto days = certificate_days_left()) return days;
    const std::string path = read_env_or("QUOLIX_TLS_CERT", "");
    if (path.empty()) return std::nullopt;
    const Result<std::string> text = read_whole_file(path, 1 << 20);
    if (!text) return std::nullopt;
    return certificate_file_days_left(*text);
}

}  // namespace quolix
