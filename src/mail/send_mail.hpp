#pragma once
// Every mail of the system leaves through send_mail: one mail to one recipient over a fresh
// connection to the mail server kept in the settings, as multipart/mixed with a UTF-8 text part
// and an optional attachment. Its failure texts are English and reach people unchanged, after
// the address they concern.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/runtime.hpp"
#include "snapshot/mail_report.hpp"

namespace quolix {

// A file attached to a mail.
struct MailAttachment {
    std::string name;          // the file name the recipient sees
    std::string content_type;  // a media type such as "text/csv"
    std::string bytes;
};

// One mail for one recipient.
struct OutgoingMail {
    std::string to;       // one mailbox
    std::string subject;  // any characters; encoded for the header where it needs to be
    std::string body;     // plain text in UTF-8
    std::optional<MailAttachment> attachment;
};

// The bound of a whole sending: connecting, greeting, authenticating and handing the mail over.
inline constexpr std::chrono::milliseconds mail_time_limit = std::chrono::minutes(2);

struct MailOptions {
    // Callers that must not wait two minutes pass a shorter bound; past it the connection is
    // closed and the mail fails with "{host} did not answer within two minutes".
    std::chrono::milliseconds limit = mail_time_limit;
    // A file of trusted certificate authorities in place of the system's; empty for the system's.
    std::string ca_file;
};

enum class MailSecurity {
    implicit_tls,       // TLS from the first byte
    starttls_required,  // STARTTLS, and no mail when the server does not offer it
    plain,              // no TLS at all
};

// The connection's security from the stored tls word and port: "tls" always TLS, "none" never,
// empty TLS on 465, plain on 25 without a user, else STARTTLS; any other word STARTTLS.
MailSecurity choose_mail_security(std::string_view tls, std::uint16_t port, std::string_view user);

// True for a media type: type "/" subtype, optionally followed by "; name=value" parameters.
bool is_media_type(std::string_view text);

// Sends one mail on the blocking pool and gives nothing on success, or the failure's text.
Task<std::optional<std::string>> send_mail(MailSettings settings, OutgoingMail mail, MailOptions options = {});

// The same on the calling thread; blocks for at most the options' limit.
std::optional<std::string> send_mail_now(const MailSettings& settings, const OutgoingMail& mail,
                                         const MailOptions& options = {});

// What one sending came to: the failure's text when it failed, and whether the options' limit
// ended it (for callers that bound a sending by a deadline of their own).
struct MailAttempt {
    std::optional<std::string> failure;
    bool timed_out = false;
};

// send_mail, telling a sending the limit ended from one that failed otherwise.
Task<MailAttempt> try_send_mail(MailSettings settings, OutgoingMail mail, MailOptions options = {});

}  // namespace quolix
