#pragma once
// What the ACME client reports while it orders and renews a certificate, the sentence each report
// makes for the certificate state, and the follower that records them one after another.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/bounded_queue.hpp"
#include "core/db.hpp"
#include "core/language.hpp"
#include "core/runtime.hpp"

namespace quolix::tls {

struct CertificateEvent {
    enum class Kind { in_use_from_cache, in_use_issued, certificate_stored, account_stored, failure };
    Kind kind = Kind::failure;
    // For a failure: its kind and cause, as "order: {cause}", "cert cache load: {cause}" and so on.
    std::string error;
    bool operator==(const CertificateEvent&) const = default;
};

// The client's reports, in the order it made them; closed when the client stops.
using CertificateEvents = BoundedQueue<CertificateEvent>;

// "Certificate for {domain} is in place" for a certificate in use, "Could not get a certificate
// for {domain}: {error}" for a failure (the domain filled in first, so braces inside the failure
// stay as they are), nothing for the storing reports.
std::optional<std::string> describe_certificate_event(Language language, std::string_view domain,
                                                      const CertificateEvent& event);

// Records "Ordering a certificate for {domain}", then the sentence of every report as it comes,
// each record finished before the next report is taken; ends when the reports end.
Task<void> follow_certificate_events(std::shared_ptr<CertificateEvents> events, std::shared_ptr<DbClient> db,
                                     Language language, std::string domain);

}  // namespace quolix::tls
