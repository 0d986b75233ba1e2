#include "mail/voicemail_mailer.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "report_fixture.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

using asterisk::VoicemailMessage;

// A description as Asterisk's voicemail application writes it.
std::string description(std::string_view callerid, std::int64_t origtime, std::string_view msg_id,
                        std::int64_t duration = 7) {
    return fmt::format("[message]\ncontext=quolix\ncallerid={}\n"
                       "origdate=Mon Jan  1 10:00:00 AM UTC 2024\norigtime={}\nmsg_id={}\nduration={}\n",
                       callerid, origtime, msg_id, duration);
}

// The audio of every message of these tests, and its base64 as a mail carries it.
constexpr const char* audio_bytes = "RIFF0000WAVEdata101";
constexpr const char* audio_base64 = "UklGRjAwMDBXQVZFZGF0YTEwMQ==";

// A mail's text with quoted-printable undone: soft line breaks joined, "=XX" turned into bytes.
std::string unquote(std::string_view data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '=' && data.substr(i + 1, 2) == "\r\n") {
            i += 2;
        } else if (data[i] == '=' && i + 2 < data.size() && std::isxdigit(static_cast<unsigned char>(data[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(data[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(data.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += data[i];
        }
    }
    return out;
}

bool holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

TEST(MailedKey, AsterisksIdOrTheTimeItWasLeft) {
    struct Case {
        const char* name;
        VoicemailMessage message;
        const char* want;
    };
    const Case cases[] = {
        {"msg_id", {.id = "msg0003", .msg_id = "1700000000-00000001", .origtime = 1700000000}, "1700000000-00000001"},
        {"no msg_id", {.id = "msg0003", .origtime = 1700000000}, "origtime:1700000000"},
        {"neither", {.id = "Old-msg0003"}, "origtime:0"},
    };
    for (const auto& c : cases) EXPECT_EQ(mailed_key(c.message), c.want) << c.name;
}

TEST(VoicemailMail, SentencesAndAttachmentInBothLanguages) {
    const VoicemailMessage message{.extension = "101",
                                   .id = "Old-msg0003",
                                   .caller = "\"Anna\" <0301>",
                                   .origdate = "Mon Jan  1 10:00:00 AM UTC 2024",
                                   .duration = 75};
    // A message a caller left while its extension 292 was removed, kept in a mailbox of its own.
    VoicemailMessage kept = message;
    kept.extension = "292-removed";
    kept.id = "msg0000";
    const MailedTo kept_to{.address = "anna@example.org", .removed_extension = "292"};
    struct Case {
        const char* name;
        const VoicemailMessage& message;
        MailedTo to;
        Language language;
        const char* subject;
        const char* body;
        const char* attachment;
    };
    const Case cases[] = {
        {"an extension's message", message, {.address = "anna@example.org"}, Language::english,
         "Message for 101 from \"Anna\" <0301>, Mon Jan  1 10:00:00 AM UTC 2024",
         "\"Anna\" <0301> left a message for extension 101 on Mon Jan  1 10:00:00 AM UTC 2024, 1:15 long. "
         "The recording is attached. From a handset, *97 opens the mailbox.",
         "101-Old-msg0003.wav"},
        {"an extension's message, in German", message, {.address = "anna@example.org"}, Language::german,
         "Nachricht für 101 von \"Anna\" <0301>, Mon Jan  1 10:00:00 AM UTC 2024",
         "\"Anna\" <0301> hat am Mon Jan  1 10:00:00 AM UTC 2024 eine Nachricht für Nebenstelle 101 hinterlassen, "
         "1:15 lang. Die Aufnahme ist angehängt. Am Telefon öffnet *97 die Mailbox.",
         "101-Old-msg0003.wav"},
        {"a message kept for a removed extension", kept, kept_to, Language::english,
         "Message for 292 from \"Anna\" <0301>, Mon Jan  1 10:00:00 AM UTC 2024",
         "\"Anna\" <0301> left a message for extension 292 on Mon Jan  1 10:00:00 AM UTC 2024, 1:15 long, as the "
         "extension was being removed. The recording is attached; the message waits under Messages, for 292-removed.",
         "292-removed-msg0000.wav"},
        {"a message kept for a removed extension, in German", kept, kept_to, Language::german,
         "Nachricht für 292 von \"Anna\" <0301>, Mon Jan  1 10:00:00 AM UTC 2024",
         "\"Anna\" <0301> hat am Mon Jan  1 10:00:00 AM UTC 2024 eine Nachricht für Nebenstelle 292 hinterlassen, "
         "1:15 lang, als die Nebenstelle gerade entfernt wurde. Die Aufnahme ist angehängt; die Nachricht wartet unter "
         "Nachrichten, für 292-removed.",
         "292-removed-msg0000.wav"},
    };
    for (const auto& c : cases) {
        const OutgoingMail mail = voicemail_mail(c.message, c.to, "RIFF", c.language);
        EXPECT_EQ(mail.to, "anna@example.org") << c.name;
        EXPECT_EQ(mail.subject, c.subject) << c.name;
        EXPECT_EQ(mail.body, c.body) << c.name;
        ASSERT_TRUE(mail.attachment.has_value()) << c.name;
        EXPECT_EQ(mail.attachment->name, c.attachment) << c.name;
        EXPECT_EQ(mail.attachment->content_type, "audio/wav") << c.name;
        EXPECT_EQ(mail.attachment->bytes, "RIFF") << c.name;
    }
    const OutgoingMail unattached = voicemail_mail(kept, kept_to, std::nullopt, Language::english);
    EXPECT_FALSE(unattached.attachment.has_value());
    EXPECT_TRUE(holds(unattached.body, "The recording is too large for a mail, so it is not attached: the message "
                                       "waits under Messages, for 292-removed."))
        << unattached.body;
}

TEST(VoicemailMail, CallerTextNeverBreaksALine) {
    const VoicemailMessage message{
        .extension = "101", .id = "msg0000", .caller = "Eve\r\nBcc: all@example.org\r", .origdate = "now\n", .duration = 4};
    const OutgoingMail mail = voicemail_mail(message, {.address = "anna@example.org"}, "", Language::english);
    EXPECT_EQ(mail.subject, "Message for 101 from Eve  Bcc: all@example.org , now ");
    EXPECT_EQ(mail.body.find_first_of("\r\n"), std::string::npos) << mail.body;
    EXPECT_TRUE(holds(mail.body, ", 4s long.")) << mail.body;
}

// A spool in a folder of its own, the test database behind the shared state, and the SMTP sink
// the stored mail settings point at; the sink refuses eve@example.org.
class VoicemailMailer : public testing::ReportTest {
protected:
    VoicemailMailer() : ReportTest(testing::SinkOptions{.refused = {"eve@example.org"}}) {
        state().voicemail = spool_.path().string();
    }

    void leave(const std::string& extension, const std::string& folder, const std::string& stem,
               const std::string& text) {
        const std::string place = fmt::format("quolix/{}/{}/{}", extension, folder, stem);
        spool_.write(place + ".txt", text);
        spool_.write(place + ".wav", audio_bytes);
    }

    void mailbox_address(const std::string& extension, const std::string& mail) {
        execute(fmt::format("INSERT INTO endpoints (extension, secret, mail) VALUES ('{}', 's', '{}')", extension, mail));
    }

    testing::PassOutput pass() {
        return testing::capture_pass([&]() -> Task<> { co_await mail_new_voicemail(state()); });
    }

    // The rows of messages_mailed as "extension key", in order.
    std::string mailed() {
        return db_text("SELECT COALESCE(string_agg(extension || ' ' || recording, ', ' ORDER BY extension, recording), '') "
                       "FROM messages_mailed");
    }

    testing::TempDir spool_;
};

TEST_F(VoicemailMailer, OnePassSendsRecordsAndLeavesWhatFailed) {
    mailbox_address("101", "anna@example.org");
    mailbox_address("102", "");
    mailbox_address("103", "bert@example.org");
    mailbox_address("104", "carl@example.org");
    leave("101", "INBOX", "msg0000", description("\"Anna\" <0301>", 1700000400, "id-101", 75));
    leave("102", "INBOX", "msg0000", description("0302", 1700000300, "id-102"));
    // Audio that cannot be read: a folder where the file should be.
    spool_.write("quolix/103/INBOX/msg0000.txt", description("0303", 1700000200, "id-103"));
    std::filesystem::create_directories(spool_.path() / "quolix/103/INBOX/msg0000.wav");
    leave("104", "INBOX", "msg0000", description("0304", 1700000100, "id-104"));
    execute("INSERT INTO messages_mailed (extension, recording) VALUES ('104', 'id-104')");

    const testing::PassOutput first = pass();
    EXPECT_EQ(first.out, "mail      101/msg0000  sent to anna@example.org\n");
    EXPECT_TRUE(first.err.starts_with("mail      103/msg0000  could not read the recording: ")) << first.err;
    EXPECT_EQ(std::count(first.err.begin(), first.err.end(), '\n'), 1) << first.err;
    EXPECT_EQ(mailed(), "101 id-101, 102 id-102, 104 id-104");

    const auto mails = sink_.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, std::vector<std::string>{"anna@example.org"});
    const std::string data = unquote(mails[0].data);
    EXPECT_TRUE(holds(data, "Subject: Message for 101 from \"Anna\" <0301>, Mon Jan  1 10:00:00 AM UTC 2024\r\n"))
        << data;
    EXPECT_TRUE(holds(data, "\"Anna\" <0301> left a message for extension 101 on Mon Jan  1 10:00:00 AM UTC 2024, "
                            "1:15 long. The recording is attached. From a handset, *97 opens the mailbox."))
        << data;
    EXPECT_TRUE(holds(data, "Content-Type: audio/wav")) << data;
    EXPECT_TRUE(holds(data, "Content-Disposition: attachment; filename=\"101-msg0000.wav\"")) << data;
    EXPECT_TRUE(holds(mails[0].data, audio_base64)) << mails[0].data;

    const testing::PassOutput second = pass();
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, first.err) << "the unreadable recording is tried again";
    EXPECT_EQ(sink_.mails().size(), 1u);
}

// The mailbox that keeps what callers left for a removed extension is mailed to the address the
// extension had; one kept without an address is passed over, as an extension's own would be.
TEST_F(VoicemailMailer, AMessageKeptForARemovedExtensionGoesWhereItsMessagesWent) {
    execute("INSERT INTO mailboxes_kept (mailbox, extension, mail) VALUES ('292-removed', '292', 'anna@example.org'), "
            "('293-removed', '293', '')");
    leave("292-removed", "INBOX", "msg0000", description("0301", 1700000400, "id-292", 12));
    leave("293-removed", "INBOX", "msg0000", description("0302", 1700000300, "id-293"));
    // A folder named as no kept mailbox is mailed to nobody.
    leave("294-removed", "INBOX", "msg0000", description("0303", 1700000200, "id-294"));

    const testing::PassOutput first = pass();
    EXPECT_EQ(first.out, "mail      292-removed/msg0000  sent to anna@example.org\n");
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(mailed(), "292-removed id-292, 293-removed id-293, 294-removed id-294");
    const auto mails = sink_.mails();
    ASSERT_EQ(mails.size(), 1u);
    const std::string data = unquote(mails[0].data);
    EXPECT_TRUE(holds(data, "Subject: Message for 292 from 0301, Mon Jan  1 10:00:00 AM UTC 2024\r\n")) << data;
    EXPECT_TRUE(holds(data, "as the extension was being removed. The recording is attached; the message waits under "
                            "Messages, for 292-removed."))
        << data;
    EXPECT_TRUE(holds(data, "filename=\"292-removed-msg0000.wav\"")) << data;
}

// A number made again for somebody new while a caller still left a message for the extension
// removed before: that message goes to the removed one's kept mailbox at the hang-up and is
// mailed from there, never to the new extension's address; what callers leave for the new
// extension, and a copy forwarded to it, go to the new address.
TEST_F(VoicemailMailer, AMessageForTheRemovedExtensionIsNotMailedToWhoHasTheNumberNow) {
    mailbox_address("207", "new207@example.org");
    execute("INSERT INTO mailboxes_leaving (extension, taken_again_at) VALUES ('207', to_timestamp(1700000300))");
    const auto left_in = [](const char* mailbox, std::int64_t origtime, const char* id) {
        return "[message]\norigmailbox=" + std::string(mailbox) + "\n" + description("0301", origtime, id);
    };
    leave("207", "INBOX", "msg0000", left_in("207", 1700000290, "id-old"));
    leave("207", "INBOX", "msg0001", left_in("207", 1700000300, "id-same-second"));
    leave("207", "INBOX", "msg0002", left_in("207", 1700000310, "id-new"));
    leave("207", "INBOX", "msg0003", left_in("204", 1700000100, "id-forwarded"));

    const testing::PassOutput output = pass();
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(mailed(), "207 id-forwarded, 207 id-new");
    for (const auto& mail : sink_.mails()) EXPECT_EQ(mail.to, std::vector<std::string>{"new207@example.org"});
    EXPECT_EQ(sink_.mails().size(), 2u);
}

TEST_F(VoicemailMailer, MessagesAreKnownByTheirKeyNotTheirSlot) {
    mailbox_address("101", "anna@example.org");
    // Two callers in the same second, neither message with an id of Asterisk's.
    leave("101", "INBOX", "msg0000", description("0301", 1700000000, ""));
    leave("101", "INBOX", "msg0001", description("0302", 1700000000, ""));
    leave("101", "INBOX", "msg0002", description("0303", 1700000100, "id-renumbered"));
    leave("101", "Old", "msg0003", description("0304", 1700000050, "id-old"));

    const testing::PassOutput first = pass();
    EXPECT_EQ(first.out,
              "mail      101/msg0002  sent to anna@example.org\n"
              "mail      101/Old-msg0003  sent to anna@example.org\n"
              "mail      101/msg0001  sent to anna@example.org\n");
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(mailed(), "101 id-old, 101 id-renumbered, 101 origtime:1700000000");
    const auto mails = sink_.mails();
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_TRUE(holds(mails[1].data, "filename=\"101-Old-msg0003.wav\"")) << mails[1].data;

    // Asterisk deletes the two oldest messages and closes the mailbox: msg0002 becomes msg0000.
    for (const char* stem : {"msg0000", "msg0001", "msg0002"}) {
        std::filesystem::remove(spool_.path() / "quolix/101/INBOX" / (std::string(stem) + ".txt"));
        std::filesystem::remove(spool_.path() / "quolix/101/INBOX" / (std::string(stem) + ".wav"));
    }
    leave("101", "INBOX", "msg0000", description("0303", 1700000100, "id-renumbered"));
    const testing::PassOutput second = pass();
    EXPECT_EQ(second.out + second.err, "");
    EXPECT_EQ(sink_.mails().size(), 3u);
}

TEST_F(VoicemailMailer, RefusedMailIsTriedAgainNextPass) {
    mailbox_address("105", "eve@example.org");
    leave("105", "INBOX", "msg0000", description("0305", 1700000000, "id-105"));
    for (int round = 0; round < 2; ++round) {
        const testing::PassOutput output = pass();
        EXPECT_EQ(output.out, "");
        EXPECT_TRUE(output.err.starts_with("mail      105/msg0000  not sent to eve@example.org: ")) << output.err;
        EXPECT_TRUE(holds(output.err, "550")) << output.err;
        EXPECT_EQ(mailed(), "");
    }
    EXPECT_EQ(sink_.mail_commands(), 2);
}

TEST_F(VoicemailMailer, AFailedAddressQuestionRecordsNothing) {
    mailbox_address("101", "anna@example.org");
    leave("101", "INBOX", "msg0000", description("0301", 1700000000, "id-101"));
    execute("ALTER TABLE endpoints RENAME COLUMN mail TO mail_away");
    const testing::PassOutput failed = pass();
    EXPECT_EQ(failed.out, "");
    EXPECT_TRUE(failed.err.starts_with("mail      101/msg0000  could not look up the address: ")) << failed.err;
    EXPECT_EQ(mailed(), "");
    EXPECT_TRUE(sink_.mails().empty());

    execute("ALTER TABLE endpoints RENAME COLUMN mail_away TO mail");
    const testing::PassOutput answered = pass();
    EXPECT_EQ(answered.out, "mail      101/msg0000  sent to anna@example.org\n");
    EXPECT_EQ(mailed(), "101 id-101");
}

// A link planted in a mailbox is never read through; a message larger than a mail may carry goes
// without its audio, with a sentence that says so, and is not read whole.
TEST_F(VoicemailMailer, ALinkIsNeverMailedAndALongMessageGoesWithoutItsAudio) {
    testing::TempDir elsewhere;
    const std::filesystem::path secret = elsewhere.write("root-only.key", "root's key");
    mailbox_address("101", "anna@example.org");
    spool_.write("quolix/101/INBOX/msg0000.txt", description("0301", 1700000400, "id-101"));
    std::filesystem::create_symlink(secret, spool_.path() / "quolix/101/INBOX/msg0000.wav");
    mailbox_address("102", "bert@example.org");
    spool_.write("quolix/102/INBOX/msg0000.txt", description("0302", 1700000300, "id-102", 4000));
    spool_.write("quolix/102/INBOX/msg0000.wav", std::string(largest_mailed_audio + 1, 'a'));

    const testing::PassOutput output = pass();
    EXPECT_EQ(output.out, "mail      102/msg0000  sent to bert@example.org\n");
    EXPECT_TRUE(output.err.starts_with("mail      101/msg0000  could not read the recording: ")) << output.err;
    const auto mails = sink_.mails();
    ASSERT_EQ(mails.size(), 1u);
    for (const auto& mail : mails) EXPECT_FALSE(holds(mail.data, "cm9vdCdzIGtleQ")) << "root's key, in base64";
    const std::string data = unquote(mails[0].data);
    EXPECT_TRUE(holds(data, "0302 left a message for extension 102 on Mon Jan  1 10:00:00 AM UTC 2024, 66:40 "
                            "long. The recording is too large for a mail, so it is not attached: from a handset, *97 "
                            "opens the mailbox."))
        << data.substr(0, 2000);
    EXPECT_FALSE(holds(data, "Content-Type: audio/wav"));
    EXPECT_EQ(mailed(), "102 id-102");
}

TEST_F(VoicemailMailer, NothingWithoutAMailServerOrOnAStandby) {
    // Each case would otherwise give a row (102) and a line (103's recording).
    mailbox_address("102", "");
    mailbox_address("103", "bert@example.org");
    leave("102", "INBOX", "msg0000", description("0302", 1700000300, "id-102"));
    spool_.write("quolix/103/INBOX/msg0000.txt", description("0303", 1700000200, "id-103"));

    struct Case {
        const char* name;
        const char* host;
        const char* from;
        std::optional<std::string> standby_for;
    };
    const Case cases[] = {
        {"no sender", "127.0.0.1", "", std::nullopt},
        {"no host", "", "quolix <pbx@example.org>", std::nullopt},
        {"standby", "127.0.0.1", "quolix <pbx@example.org>", "pbx-1.example.org"},
    };
    for (const auto& c : cases) {
        store_setting("mail_host", c.host);
        store_setting("mail_from", c.from);
        state().live_machine = c.standby_for;
        const testing::PassOutput output = pass();
        EXPECT_EQ(output.out + output.err, "") << c.name;
        EXPECT_EQ(mailed(), "") << c.name;
    }
    EXPECT_EQ(sink_.mail_commands(), 0);
}

}  // namespace
}  // namespace quolix
