#include "core/https_settings.hpp"

#include <fmt/format.h>

#include "core/env.hpp"
#include "core/listen_address.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/system_errors.hpp"

namespace quolix {

HttpsFromEnv read_https_settings(std::string_view address, std::string_view cert, std::string_view key,
                                 std::string_view domain, std::string_view cache, std::string_view mail) {
    if (address.empty()) return std::monostate{};
    if (!split_listen_address(address)) {
        return HttpsRefusal{fmt::format("QUOLIX_HTTPS_ADDR is \"{}\", which is no address to listen on: write host:port "
                                        "with a port up to 65535, such as 0.0.0.0:443",
                                        address)};
    }
    const bool has_cert = !cert.empty();
    const bool has_key = !key.empty();
    if (!domain.empty()) {
        if (has_cert || has_key) {
            return HttpsRefusal{"QUOLIX_TLS_DOMAIN and QUOLIX_TLS_CERT/QUOLIX_TLS_KEY are both set: one or the other"};
        }
        std::optional<std::string> contact;
        if (!mail.empty()) contact = std::string(mail);
        return HttpsSettings{std::string(address),
                             CertificateOrder{std::string(domain), std::string(cache), std::move(contact)}};
    }
    if (has_cert && has_key) return HttpsSettings{std::string(address), CertificateFiles{std::string(cert), std::string(key)}};
    if (has_cert || has_key) return HttpsRefusal{"QUOLIX_TLS_CERT and QUOLIX_TLS_KEY go together; only one of them is set"};
    return HttpsRefusal{"QUOLIX_HTTPS_ADDR is set, but neither QUOLIX_TLS_DOMAIN nor QUOLIX_TLS_CERT and QUOLIX_TLS_KEY "
                        "say where the certificate comes from"};
}

HttpsFromEnv read_https_settings_from_env(std::string_view cache) {
    return read_https_settings(read_env_or("QUOLIX_HTTPS_ADDR", ""), read_env_or("QUOLIX_TLS_CERT", ""),
                               read_env_or("QUOLIX_TLS_KEY", ""), read_env_or("QUOLIX_TLS_DOMAIN", ""), cache,
                               read_env_or("QUOLIX_TLS_MAIL", ""));
}

std::string describe_https(const HttpsSettings& settings) {
    if (const auto* files = std::get_if<CertificateFiles>(&settings.source)) {
        return fmt::format("https on {}, with the certificate in {}", settings.address, files->cert);
    }
    const auto& order = std::get<CertificateOrder>(settings.source);
    return fmt::format("https on {}, with a Let's Encrypt certificate for {} kept in {}", settings.address, order.domain,
                       order.cache);
}

HttpsSettings https_for_domain(std::string_view domain, std::string_view cache, std::optional<std::string> mail) {
    return HttpsSettings{.address = "0.0.0.0:443",
                         .source = CertificateOrder{std::string(domain), std::string(cache), std::move(mail)}};
}

std::string https_served_name(const HttpsSettings& settings) {
    if (const auto* order = std::get_if<CertificateOrder>(&settings.source)) return order->domain;
    return settings.address;
}

std::string describe_https_failure(Language language, std::string_view why) {
    return say(language, "Https did not start: {why}", {{"why", why}});
}

std::string describe_port_failure(Language language, std::string_view address, std::string_view reason) {
    const auto split = split_listen_address(address);
    const std::string port = split && !split->second.empty() ? split->second : std::string("443");
    return say(language, "Port {port} could not be opened: {reason}",
               {{"port", port}, {"reason", translate_system_errors(language, reason)}});
}

std::string describe_https_stop(Language language, std::string_view reason) {
    return say(language, "Https stopped: {reason}", {{"reason", reason}});
}

std::string describe_certificate_order(Language language, std::string_view domain) {
    return say(language, "Ordering a certificate for {domain}", {{"domain", domain}});
}

bool is_host_name(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
    for (const char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '.';
        if (!allowed) return false;
    }
    const auto edge = [](char c) { return c == '-' || c == '.'; };
    return !edge(text.front()) && !edge(text.back());
}

Task<void> record_https_state(DbClient& db, std::string sentence, StateLine line) {
    if (line == StateLine::print) print_err(fmt::format("certificate: {}", sentence));
    Status stored = co_await write_setting(db, "https_state", sentence);
    if (!stored) print_err(fmt::format("certificate: could not write that down: {}", stored.error().text()));
}

}  // namespace quolix
