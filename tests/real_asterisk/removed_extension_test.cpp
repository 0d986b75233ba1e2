// An extension removed while a call is with it: a caller whose ringing ends goes the closed way,
// as the caller of a removed group or queue does, and a caller leaving a message in its mailbox
// keeps the mailbox until they hang up.

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"
#include "support/temp_dir.hpp"

namespace quolix::testing::real {
namespace {

// An extension that is not one of the staff, made through the door: its secret.
std::string make_extension(Office& office, const std::string& number) {
    office.watch(number);
    const Pressed added = office.press("endpoint.add", {{"extension", number}, {"display_name", "Geht bald"}});
    EXPECT_FALSE(added.refused) << added.said;
    return office.query("SELECT secret FROM endpoints WHERE extension = '" + number + "'").value_or("");
}

// Whether the dial plan Asterisk runs has no number `number` in [quolix-dial] any more.
bool gone_from_the_dial_plan(Office& office, const std::string& number) {
    return poll_until(
        [&] { return office.rx(fmt::format("dialplan show {}@quolix-dial", number)).find("'" + number + "' =>") ==
                     std::string::npos; },
        15s);
}

TEST_F(RealAsterisk, ACallerOfAnExtensionRemovedWhileItRingsGoesTheClosedWay) {
    const std::string secret = make_extension(office, "291");
    Phone leaving(office.bundle(), office.run(), "leaving291", "291", secret, office.sip_port(),
                  {"--auto-answer", "180"});
    EXPECT_TRUE(rx_shows("pjsip show endpoint 291", "Not in use"));
    const std::size_t mark = office.log_mark();
    const std::size_t steps = office.steps_mark();
    const std::size_t rang = leaving.log_size();
    call_from_inside(office, "291");
    ASSERT_TRUE(leaving.log_shows("Incoming call", rang));
    EXPECT_TRUE(made("endpoint.remove", {{"key", "291"}, {"confirm", "yes"}}));
    EXPECT_TRUE(gone_from_the_dial_plan(office, "291"));
    // The phone that still rings turns the call down: the ringing is over.
    leaving.hang_up();
    EXPECT_TRUE(office.steps_show("quolix: extension 291 is removed", steps)) << office.steps_since(steps);
    EXPECT_TRUE(office.steps_show("@quolix-closed:", steps)) << office.steps_since(steps);
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    const std::string seen = office.steps_since(steps);
    EXPECT_EQ(seen.find("@quolix-unknown:"), std::string::npos) << seen;
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

TEST_F(RealAsterisk, AMailboxBeingSpokenIntoStaysUntilTheCallerHangsUp) {
    make_extension(office, "292");
    EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", "all"}}));
    const std::filesystem::path mailbox = office.run() / "var" / "spool" / "asterisk" / "voicemail" / "quolix" / "292";
    const std::size_t mark = office.log_mark();
    const std::size_t steps = office.steps_mark();
    // Without a phone the call goes straight to the mailbox; the caller's side plays music into
    // it until it is hung up.
    office.rx("channel originate Local/292@quolix-internal application MusicOnHold");
    ASSERT_TRUE(poll_until([&] { return !files_in(mailbox / "tmp").empty(); }, 30s))
        << "no message was ever being recorded\n" << office.steps_since(steps);
    const Pressed removed = office.press("endpoint.remove", {{"key", "292"}, {"confirm", "yes"}});
    EXPECT_FALSE(removed.refused) << removed.said;
    EXPECT_EQ(removed.said, "292 is removed. A caller is still leaving a message for it: once they hang up, it waits "
                            "under Messages, for 292-removed.");
    EXPECT_TRUE(std::filesystem::exists(mailbox)) << "the mailbox went from under the caller";
    EXPECT_TRUE(gone_from_the_dial_plan(office, "292"));
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    // Nothing stays in the removed extension's mailbox: what the caller left is kept apart (or
    // was too short to keep). The mailbox itself is looked after a while longer, empty: a caller
    // who was hearing the greeting at the removal may be speaking now.
    EXPECT_TRUE(poll_until([&] { return files_in(mailbox / "INBOX").empty(); }, 15s))
        << "a message stayed in the removed extension's mailbox";
    EXPECT_TRUE(office.query("SELECT extension FROM mailboxes_leaving WHERE extension = '292'"));
    // The caller here is a Local channel playing music into the recording: on a busy machine its
    // music can fall silent for the few seconds after which the recording says it hears nothing.
    // That line is about the test's caller, not about anything quolix wrote.
    office.forgive("No audio available on Local/292@quolix-internal");
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
    EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", "none"}}));
}

}  // namespace
}  // namespace quolix::testing::real
