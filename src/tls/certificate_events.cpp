/*
 * Turns the events of a certificate order into sentences in the chosen language and records them
 * as the HTTPS state in the database, one after another as they arrive.
 */
#include "tls/certificate_events.hpp"

#include "core/https_settings.hpp"

namespace quolix::tls {

std::optional<std::string> describe_certificate_event(Language language, std::string_view domain,
                                                      const CertificateEvent& event) {
    using Kind = CertificateEvent::Kind;
    switch (event.kind) {
        case Kind::in_use_from_cache:
        case Kind::in_use_issued:
            return say(language, "Certificate for {domain} is in place", {{"domain", domain}});
        case Kind::certificate_stored:
        case Kind::account_stored:
            return std::nullopt;
        case Kind::failure: {
            const std::string with_domain =
                fill(translate(language, "Could not get a certificate for {domain}: {error}"), {{"domain", domain}});
            // The error text is filled in last, so a "{domain}" inside it stays as it is.
            return fill(with_domain, {{"error", event.error}});
        }
    }
    return std::nullopt;
}

// The arguments are taken by value so that they live in the coroutine across its suspensions. The
// order is recorded before the first event is awaited; an empty pop ends the loop.
Task<void> follow_certificate_events(std::shared_ptr<CertificateEvents> events, std::shared_ptr<DbClient> db,
                                     Language language, std::string domain) {
    co_await record_https_state(*db, describe_certificate_order(language, domain));
    while (auto event = co_await events->pop()) {
        if (auto sentence = describe_certificate_event(language, domain, *event)) {
            co_await record_https_state(*db, std::move(*sentence));
        }
    }
}

}  // namespace quolix::tls
