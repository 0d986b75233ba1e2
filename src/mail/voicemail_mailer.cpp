#include "mail/voicemail_mailer.hpp"

#include <map>
#include <optional>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "asterisk/removed_mailboxes.hpp"
#include "core/log.hpp"
#include "mail/report.hpp"
#include "snapshot/mail_report.hpp"
#include "snapshot/statement.hpp"

namespace quolix {
namespace {

using asterisk::VoicemailMessage;

constexpr const char* was_mailed_sql = "SELECT 1 FROM messages_mailed WHERE extension = $1 AND recording = $2";

// The address of the mailbox's extension, or of the removed extension whose late messages the
// mailbox keeps (named as no extension can be, so at most one of the two answers).
constexpr const char* address_sql =
    "SELECT mail, '' AS removed FROM endpoints WHERE extension = $1 AND mail <> ''\n"
    "UNION ALL SELECT mail, extension FROM mailboxes_kept WHERE mailbox = $1 AND mail <> ''";

// The numbers made again while a caller may still leave a message for the extension removed
// before, since when (whole seconds): such a message moves into the removed one's kept mailbox at
// the caller's hang-up, and is mailed from there to the removed one's address.
constexpr const char* taken_again_sql =
    "SELECT extension, floor(extract(epoch FROM taken_again_at))::bigint FROM mailboxes_leaving\n"
    "WHERE taken_again_at IS NOT NULL";

constexpr const char* note_mailed_sql =
    "INSERT INTO messages_mailed (extension, recording) VALUES ($1, $2)\n"
    "             ON CONFLICT DO NOTHING";

constexpr const char* subject_sentence = "Message for {extension} from {caller}, {when}";
constexpr const char* body_sentence =
    "{caller} left a message for extension {extension} on {when}, {length} long. The recording is attached. "
    "From a handset, *97 opens the mailbox.";
constexpr const char* too_large_sentence =
    "{caller} left a message for extension {extension} on {when}, {length} long. The recording is too large for a "
    "mail, so it is not attached: from a handset, *97 opens the mailbox.";
// A message kept for an extension removed while the caller spoke: no handset opens its mailbox.
constexpr const char* kept_body_sentence =
    "{caller} left a message for extension {extension} on {when}, {length} long, as the extension was being removed. "
    "The recording is attached; the message waits under Messages, for {mailbox}.";
constexpr const char* kept_too_large_sentence =
    "{caller} left a message for extension {extension} on {when}, {length} long, as the extension was being removed. "
    "The recording is too large for a mail, so it is not attached: the message waits under Messages, for {mailbox}.";

// The text on one line: a description's value may carry a carriage return, and the subject must
// never gain a header line from what a caller sent.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

std::string reference_of(const VoicemailMessage& message) {
    return fmt::format("{}/{}", message.extension, message.id);
}

// True when the message is remembered as mailed; a failed question counts as not mailed.
Task<bool> was_mailed(DbClient& db, const VoicemailMessage& message, const std::string& key) {
    auto found = co_await db.run([extension = message.extension, key](pqxx::connection& connection) {
        return !run_statement(connection, was_mailed_sql, extension, key).empty();
    });
    co_return found && *found;
}

// Where the mailbox's messages are mailed; nothing when nowhere.
Task<Result<std::optional<MailedTo>>> read_address(DbClient& db, std::string mailbox) {
    co_return co_await db.run([mailbox = std::move(mailbox)](pqxx::connection& connection) -> std::optional<MailedTo> {
        auto rows = run_statement(connection, address_sql, mailbox);
        if (rows.empty()) return std::nullopt;
        return MailedTo{.address = rows[0][0].as<std::string>(), .removed_extension = rows[0][1].as<std::string>()};
    });
}

// Remembers the message as mailed. A failed write only means it is mailed again in a later pass.
Task<void> note_message_mailed(DbClient& db, std::string extension, std::string key) {
    auto noted = co_await db.run([extension = std::move(extension), key = std::move(key)](pqxx::connection& connection) {
        run_statement(connection, note_mailed_sql, extension, key);
    });
    (void)noted;
}

// Sends one message when it is due; every outcome but a sent mail or a missing address leaves
// it to be tried again in the next pass.
Task<void> mail_message(AppState& state, const MailSettings& settings, const MailOptions& options,
                        const VoicemailMessage& message) {
    DbClient& db = *state.db;
    const std::string key = mailed_key(message);
    if (co_await was_mailed(db, message, key)) co_return;

    const std::string reference = reference_of(message);
    auto address = co_await read_address(db, message.extension);
    if (!address) {
        // Not known to have no address: the message waits for a database that answers.
        print_err(fmt::format("mail      {}  could not look up the address: {}", reference, address.error().text()));
        co_return;
    }
    if (!*address) {
        co_await note_message_mailed(db, message.extension, key);
        co_return;
    }

    // Read within what a mail may carry: a longer message goes without its audio.
    auto audio = co_await run_blocking([root = std::filesystem::path(state.voicemail), reference] {
        return asterisk::read_message_audio(root, reference, largest_mailed_audio);
    });
    const bool too_large = !audio && audio.error().text() == fmt::format("larger than {} bytes", largest_mailed_audio);
    if (!too_large && (!audio || !*audio)) {
        const std::string why = audio ? std::string(asterisk::no_such_message) : audio.error().text();
        print_err(fmt::format("mail      {}  could not read the recording: {}", reference, why));
        co_return;
    }
    std::optional<std::string> attached;
    if (!too_large) attached = std::move(**audio);

    const std::string to = (*address)->address;
    auto refused = co_await send_mail(settings, voicemail_mail(message, **address, std::move(attached), state.language),
                                      options);
    if (refused) {
        print_err(fmt::format("mail      {}  not sent to {}: {}", reference, to, *refused));
        co_return;
    }
    print_out(fmt::format("mail      {}  sent to {}", reference, to));
    co_await note_message_mailed(db, message.extension, key);
}

}  // namespace

std::string mailed_key(const VoicemailMessage& message) {
    if (!message.msg_id.empty()) return message.msg_id;
    return fmt::format("origtime:{}", message.origtime);
}

OutgoingMail voicemail_mail(const VoicemailMessage& message, const MailedTo& to, std::optional<std::string> audio,
                            Language language) {
    const std::string caller = one_line(message.caller);
    const std::string when = one_line(message.origdate);
    const std::string length = format_duration(message.duration);
    const bool kept = !to.removed_extension.empty();
    const std::string& extension = kept ? to.removed_extension : message.extension;
    const char* body = kept ? (audio ? kept_body_sentence : kept_too_large_sentence)
                            : (audio ? body_sentence : too_large_sentence);
    OutgoingMail mail{
        .to = to.address,
        .subject = say(language, subject_sentence, {{"extension", extension}, {"caller", caller}, {"when", when}}),
        .body = say(language, body,
                    {{"caller", caller},
                     {"extension", extension},
                     {"when", when},
                     {"length", length},
                     {"mailbox", message.extension}}),
    };
    if (audio) {
        mail.attachment = MailAttachment{.name = fmt::format("{}-{}.wav", message.extension, message.id),
                                         .content_type = "audio/wav",
                                         .bytes = std::move(*audio)};
    }
    return mail;
}

Task<void> mail_new_voicemail(AppState& state, MailOptions options) {
    if (state.live_machine) co_return;  // a standby leaves the mail to the live machine

    const MailSettings settings = co_await load_mail_settings(*state.db);
    if (settings.host.empty() || settings.from.empty()) co_return;

    auto taken_again = co_await state.db->run([](pqxx::connection& connection) {
        std::map<std::string, std::int64_t> taken;
        for (const auto& row : run_statement(connection, taken_again_sql)) {
            taken[row[0].as<std::string>()] = row[1].as<std::int64_t>();
        }
        return taken;
    });
    if (!taken_again) {
        // Not knowing whose a message is, none goes: the next pass mails them.
        print_err(fmt::format("mail      could not tell whose the messages are: {}", taken_again.error().text()));
        co_return;
    }
    const auto messages = co_await run_blocking(
        [root = std::filesystem::path(state.voicemail)] { return asterisk::scan_messages(root); });
    for (const auto& message : messages) {
        auto taken = taken_again->find(message.extension);
        if (taken != taken_again->end() &&
            asterisk::left_for_the_removed(message.origmailbox, message.origtime, message.extension, taken->second)) {
            continue;
        }
        co_await mail_message(state, settings, options, message);
    }
}

Task<void> run_voicemail_mailer(std::shared_ptr<AppState> state, std::chrono::milliseconds interval) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    while (true) {
        timer.expires_after(interval);
        co_await timer.async_wait(boost::asio::use_awaitable);
        co_await mail_new_voicemail(*state);
    }
}

}  // namespace quolix
