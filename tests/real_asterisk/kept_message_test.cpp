// A message a caller is leaving while its extension is removed is kept: after the caller hangs up
// it lies in the mailbox kept for the removed extension, where the message list shows it and the
// voicemail mailer sends it to the address the extension had, also when the number is made again
// for somebody new before the caller hangs up.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/db.hpp"
#include "mail/voicemail_mailer.hpp"
#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"
#include "support/run_task.hpp"
#include "support/smtp_sink.hpp"
#include "support/temp_dir.hpp"

namespace quolix::testing::real {
namespace {

namespace fs = std::filesystem;

constexpr const char* removed_number = "294";
constexpr const char* kept_mailbox = "294-removed";
constexpr const char* address = "frida@example.org";

fs::path spool(Office& office) { return office.run() / "var" / "spool" / "asterisk" / "voicemail"; }

// The bytes of the largest recording being made in the mailbox.
// Three seconds of the mailboxes' 8 kHz 16-bit wav: longer than the shortest message kept.
constexpr std::uintmax_t long_enough = 3 * 16000;

// One pass of the voicemail mailer over the office's spool and database, as the service makes
// every minute.
void mail_once(Office& office) {
    auto db = DbClient::connect(office.database().conninfo(), 1);
    ASSERT_TRUE(db) << db.error().text();
    AppState state;
    state.db = std::move(*db);
    state.voicemail = spool(office).string();
    state.language = Language::english;
    run_task([&]() -> Task<> { co_await mail_new_voicemail(state); });
}

// The mail server is the sink of this case alone: afterwards nothing is mailed from the office.
struct MailServer {
    explicit MailServer(Office& office) : office(office) {}
    ~MailServer() { office.query("DELETE FROM settings WHERE key IN ('mail_host', 'mail_from') RETURNING key"); }

    // Voicemail is on for every extension, and the office mails through the sink.
    ::testing::AssertionResult takes_messages() {
        for (const auto& [action, arguments] : std::vector<std::pair<std::string, nlohmann::json>>{
                 {"voicemail.toggle", {{"voicemail", "all"}}},
                 {"mail.set",
                  {{"mail_host", "127.0.0.1"}, {"mail_port", std::to_string(sink.port())},
                   {"mail_from", "telefon@example.org"}, {"mail_tls", "none"}}},
             }) {
            const Pressed pressed = office.press(action, arguments);
            if (pressed.refused) return ::testing::AssertionFailure() << action << ": " << pressed.said;
        }
        return ::testing::AssertionSuccess();
    }

    Office& office;
    SmtpSink sink;
};

TEST_F(RealAsterisk, AMessageLeftWhileItsExtensionIsRemovedIsKeptListedAndMailed) {
    office.extension("201");
    Phone& anna = office.phone("201");
    office.watch(removed_number);
    office.watch(kept_mailbox);
    ASSERT_TRUE(made("endpoint.add", {{"extension", removed_number}, {"display_name", "Frida Hahn"}}));
    ASSERT_TRUE(made("endpoint.update", {{"key", removed_number},
                                         {"display_name", "Frida Hahn"},
                                         {"recording", ""},
                                         {"mail", address},
                                         {"endpoint_caller", ""}}));
    MailServer mail(office);
    ASSERT_TRUE(mail.takes_messages());

    const fs::path mailbox = spool(office) / "quolix" / removed_number;
    const fs::path kept = spool(office) / "quolix" / kept_mailbox;
    const std::size_t mark = office.log_mark();
    const std::size_t steps = office.steps_mark();
    // Nobody has a phone on 294: the call goes straight to its mailbox.
    anna.call(removed_number);
    ASSERT_TRUE(poll_until([&] { return recorded_bytes(mailbox) > 0; }, 30s))
        << "no message was ever being recorded\n" << office.steps_since(steps);

    const Pressed removed = office.press("endpoint.remove", {{"key", removed_number}, {"confirm", "yes"}});
    EXPECT_FALSE(removed.refused) << removed.said;
    EXPECT_TRUE(removed.applied) << removed.said;
    EXPECT_EQ(removed.said, "294 is removed. A caller is still leaving a message for it: once they hang up, it waits "
                            "under Messages, for 294-removed, and is mailed to frida@example.org.");
    // The caller speaks on into a mailbox whose extension is gone.
    ASSERT_TRUE(poll_until([&] { return recorded_bytes(mailbox) > long_enough; }, 30s))
        << "the recording stopped at the removal\n" << office.steps_since(steps);
    anna.hang_up();
    ASSERT_TRUE(calls_ended(office));

    // Found after the hang-up, whole, where the removal said.
    ASSERT_TRUE(poll_until([&] { return files_in(kept / "INBOX").size() == 2; }, 15s))
        << "the message is not kept; the service said:\n" << office.service_out();
    EXPECT_EQ(files_in(kept / "INBOX"), (std::vector<std::string>{"msg0000.txt", "msg0000.wav"}));
    EXPECT_GT(fs::file_size(kept / "INBOX" / "msg0000.wav"), long_enough);
    EXPECT_EQ(files_in(mailbox / "INBOX"), std::vector<std::string>{}) << "a copy stayed behind";

    // Listed as any message.
    const nlohmann::json listed = office.api("/api/v1/messages");
    ASSERT_TRUE(listed.is_array()) << listed.dump();
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [](const nlohmann::json& m) { return m.value("extension", "") == kept_mailbox; });
    ASSERT_NE(found, listed.end()) << listed.dump();
    EXPECT_EQ(found->value("id", ""), "msg0000") << found->dump();
    EXPECT_GE(found->value("seconds", 0), 3) << found->dump();

    // Mailed as any message, to the address the extension had.
    // (The service's own pass may have sent it first; either way it went once.)
    mail_once(office);
    const std::vector<ReceivedMail> mails = mail.sink.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, std::vector<std::string>{address});
    EXPECT_NE(mails[0].data.find("Subject: Message for 294 from "), std::string::npos) << mails[0].data;
    EXPECT_NE(mails[0].data.find("filename=\"294-removed-msg0000.wav\""), std::string::npos) << mails[0].data;

    EXPECT_TRUE(made("message.drop", {{"message", std::string(kept_mailbox) + "/msg0000"}}));
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
    EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", "none"}}));
}

// The number is made again for somebody new while the caller still speaks: the message is still
// the removed extension's, where the removal said, mailed to the old address; the new extension's
// mailbox stays empty and nothing goes to the new address.
TEST_F(RealAsterisk, AMessageLeftForARemovedExtensionStaysItsWhenTheNumberIsMadeAgain) {
    constexpr const char* number = "295";
    constexpr const char* kept_for = "295-removed";
    office.extension("201");
    Phone& anna = office.phone("201");
    office.watch(number);
    office.watch(kept_for);
    ASSERT_TRUE(made("endpoint.add", {{"extension", number}, {"display_name", "Gerd Alt"}, {"mail", "old295@example.org"}}));
    MailServer mail(office);
    ASSERT_TRUE(mail.takes_messages());

    const fs::path mailbox = spool(office) / "quolix" / number;
    const fs::path kept = spool(office) / "quolix" / kept_for;
    const std::size_t mark = office.log_mark();
    const std::size_t steps = office.steps_mark();
    anna.call(number);
    ASSERT_TRUE(poll_until([&] { return recorded_bytes(mailbox) > 0; }, 30s))
        << "no message was ever being recorded\n" << office.steps_since(steps);
    const Pressed removed = office.press("endpoint.remove", {{"key", number}, {"confirm", "yes"}});
    EXPECT_EQ(removed.said, "295 is removed. A caller is still leaving a message for it: once they hang up, it waits "
                            "under Messages, for 295-removed, and is mailed to old295@example.org.");
    ASSERT_TRUE(made("endpoint.add", {{"extension", number}, {"display_name", "Nina Neu"}, {"mail", "new295@example.org"}}));
    ASSERT_TRUE(poll_until([&] { return recorded_bytes(mailbox) > long_enough; }, 30s))
        << "the recording stopped\n" << office.steps_since(steps);
    anna.hang_up();
    ASSERT_TRUE(calls_ended(office));

    ASSERT_TRUE(poll_until([&] { return files_in(kept / "INBOX").size() == 2; }, 15s))
        << "the message is not kept; the service said:\n" << office.service_out();
    EXPECT_EQ(files_in(kept / "INBOX"), (std::vector<std::string>{"msg0000.txt", "msg0000.wav"}));
    EXPECT_EQ(files_in(mailbox / "INBOX"), std::vector<std::string>{}) << "the new extension has the message";

    mail_once(office);
    const std::vector<ReceivedMail> mails = mail.sink.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, std::vector<std::string>{"old295@example.org"});
    EXPECT_NE(mails[0].data.find("filename=\"295-removed-msg0000.wav\""), std::string::npos) << mails[0].data;

    EXPECT_TRUE(made("message.drop", {{"message", std::string(kept_for) + "/msg0000"}}));
    EXPECT_TRUE(made("endpoint.remove", {{"key", number}, {"confirm", "yes"}}));
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
    EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", "none"}}));
}

}  // namespace
}  // namespace quolix::testing::real
