#pragma once
// New voicemail by mail: once a minute the spool is looked at, and every message left for an
// extension that has a mail address goes to that address once, with its recording attached.
// The table messages_mailed remembers which messages went out (or had nowhere to go), by
// Asterisk's own id of the message, so the spool can be looked at as often as needed.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "asterisk/voicemail_spool.hpp"
#include "core/app_state.hpp"
#include "core/language.hpp"
#include "core/runtime.hpp"
#include "mail/send_mail.hpp"

namespace quolix {

// The wait before every pass, the first one included.
inline constexpr std::chrono::milliseconds voicemail_mail_interval = std::chrono::seconds(60);

// The most audio a mail carries: a message longer than this goes without its recording (many mail
// servers refuse mails of more than 20 to 25 MB, and base64 makes the audio a third larger).
inline constexpr std::size_t largest_mailed_audio = 12 * 1024 * 1024;

// The key a message is remembered by: Asterisk's msg_id, which stays with the recording when
// Asterisk renumbers a folder; "origtime:{n}" for a message without one. Never the slot name.
std::string mailed_key(const asterisk::VoicemailMessage& message);

// Where one mailbox's messages are mailed.
struct MailedTo {
    std::string address;
    // The extension a kept mailbox holds the late messages of; empty for an extension's own.
    std::string removed_extension;
};

// The mail for one message to one address, in the language: the subject and body sentences with
// the message's caller, extension, date and length, and the audio as "{mailbox}-{id}.wav"; with
// no audio (the message is larger than a mail carries), a body that says it is not attached. A
// message kept for a removed extension names that extension, and says where the message waits.
OutgoingMail voicemail_mail(const asterisk::VoicemailMessage& message, const MailedTo& to,
                            std::optional<std::string> audio, Language language);

// One pass over the spool: nothing on a standby machine or without a mail server and sender;
// else every message not mailed yet is sent, or remembered as having no address. Each message
// sent is a line on standard output, each that could not be read or sent a line on standard
// error; those are tried again in the next pass.
Task<void> mail_new_voicemail(AppState& state, MailOptions options = {});

// The task: a pass after every wait, for the life of the process.
Task<void> run_voicemail_mailer(std::shared_ptr<AppState> state,
                                std::chrono::milliseconds interval = voicemail_mail_interval);

}  // namespace quolix
