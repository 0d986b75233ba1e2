#pragma once
// The certificate of an HTTPS listener that orders its own: taken from the cache directory when a
// usable one is there, else ordered over ACME; renewed when a third of its life is left (at most
// 30 days before its end), checked every hour; a failed order tried again after 1, 5, 15 and
// 60 minutes, then every 6 hours. Each handshake gets the certificate held at that moment, so a
// renewed one serves new connections while older ones go on with theirs.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "core/https_settings.hpp"
#include "core/result.hpp"
#include "tls/acme_client.hpp"
#include "tls/certificate_events.hpp"
#include "tls/tls_context.hpp"

namespace quolix::tls {

struct AcmeOptions {
    std::string directory = std::string(production_directory);
    // The authorities the directory's own certificate is checked against; none: the system's.
    std::optional<std::string> ca_file;
    std::chrono::milliseconds check_every = std::chrono::hours(1);
    std::vector<std::chrono::milliseconds> retry_delays = {std::chrono::minutes(1), std::chrono::minutes(5),
                                                           std::chrono::minutes(15), std::chrono::minutes(60)};
    std::chrono::milliseconds retry_after_those = std::chrono::hours(6);
    std::chrono::seconds longest_lead = std::chrono::hours(24 * 30);
    AcmeTimes times;
};

// The production options, with the directory and its authorities replaced by QUOLIX_ACME_DIRECTORY
// and QUOLIX_ACME_CA_FILE of the process environment when those are set (for a test authority).
AcmeOptions acme_options_from_env();

// True when a certificate valid from `not_before` to `not_after` (seconds since 1970) is to be
// renewed at `now`: when no more than a third of its lifetime is left, at most `longest_lead`.
bool renewal_due(std::int64_t not_before, std::int64_t not_after, std::int64_t now, std::chrono::seconds longest_lead);

// The wait before the attempt after `failures` failed ones in a row (1 or more).
std::chrono::milliseconds retry_delay(const AcmeOptions& options, std::size_t failures);

// Writes `content` to `path` through a new file of mode 0600 renamed over it, so that no one ever
// sees a wider file or half of it. Blocking.
Status write_private_file(const std::string& path, std::string_view content);

struct AcmeStart {
    std::shared_ptr<CertificateEvents> events;
    std::shared_ptr<const CertificateSource> source;
};

// Starts the client for `order` on the executor; it runs until the process ends, reporting on
// `events`. Fails only when no TLS configuration can be made at all.
Result<AcmeStart> start_acme(const boost::asio::any_io_executor& executor, const CertificateOrder& order,
                             AcmeOptions options);

}  // namespace quolix::tls
