#pragma once
// How HTTPS is to be served, as the environment says it: the address and where the certificate
// comes from (files, or an order for a domain), or why the variables do not make a working
// setting; and the certificate state that the screens show, kept in the setting "https_state".

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/db.hpp"
#include "core/language.hpp"
#include "core/runtime.hpp"

namespace quolix {

// A certificate and key read from files; nothing renews them.
struct CertificateFiles {
    std::string cert;
    std::string key;
    bool operator==(const CertificateFiles&) const = default;
};

// A certificate ordered for a domain and kept in a cache directory; `mail` is the contact given to
// the certificate authority.
struct CertificateOrder {
    std::string domain;
    std::string cache;
    std::optional<std::string> mail;
    bool operator==(const CertificateOrder&) const = default;
};

struct HttpsSettings {
    std::string address;
    std::variant<CertificateFiles, CertificateOrder> source;
    bool operator==(const HttpsSettings&) const = default;
};

// The English sentence saying why the variables make no working setting.
struct HttpsRefusal {
    std::string why;
    bool operator==(const HttpsRefusal&) const = default;
};

// Nothing (no HTTPS from the environment), settings, or a refusal.
using HttpsFromEnv = std::variant<std::monostate, HttpsSettings, HttpsRefusal>;

// The environment's answer: each text is the variable's value, empty when unset ("cache" already
// carries its default). A text counts as set when it is not empty.
HttpsFromEnv read_https_settings(std::string_view address, std::string_view cert, std::string_view key,
                                 std::string_view domain, std::string_view cache, std::string_view mail);

// The same from QUOLIX_HTTPS_ADDR, QUOLIX_TLS_CERT, QUOLIX_TLS_KEY, QUOLIX_TLS_DOMAIN,
// QUOLIX_TLS_MAIL and the given cache directory.
HttpsFromEnv read_https_settings_from_env(std::string_view cache);

// "https on {}, with the certificate in {}" or "https on {}, with a Let's Encrypt certificate for
// {} kept in {}"; the key's path is never shown.
std::string describe_https(const HttpsSettings& settings);

// HTTPS for a domain typed on the screens: every interface's port 443, a certificate ordered for
// the domain. Checks nothing; callers test the domain with is_host_name before they store it.
HttpsSettings https_for_domain(std::string_view domain, std::string_view cache, std::optional<std::string> mail);

// The name HTTPS is served under, the text `https_status` holds while it runs: the domain of an
// order, the address when the certificate comes from files.
std::string https_served_name(const HttpsSettings& settings);

// "Https did not start: {why}" in the language.
std::string describe_https_failure(Language language, std::string_view why);

// "Port {port} could not be opened: {reason}" with the port of the address HTTPS was to listen on
// (443 when the address names none) and the short words for the kind of failure.
std::string describe_port_failure(Language language, std::string_view address, std::string_view reason);

// "Https stopped: {reason}" with the whole text of the failure.
std::string describe_https_stop(Language language, std::string_view reason);

// "Ordering a certificate for {domain}".
std::string describe_certificate_order(Language language, std::string_view domain);

// A host name as HTTPS and the SIP domain take it: 1 to 253 bytes of ASCII letters, digits, '-' and
// '.', neither first nor last a '-' or a '.'. Label lengths and empty labels are not judged.
bool is_host_name(std::string_view text);

// Whether the sentence of a certificate state still needs its own line in the log.
enum class StateLine { print, said_already };

// Prints "certificate: {}" on standard error (unless the caller's own line said it already) and
// stores the sentence as the setting "https_state"; a failed store is printed and otherwise ignored.
Task<void> record_https_state(DbClient& db, std::string sentence, StateLine line = StateLine::print);

}  // namespace quolix
