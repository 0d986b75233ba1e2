// The Messages area written from snapshots made in memory: the rows, voicemail on and off, the
// mail server sheet fresh and after a refusal, and where the alerts go.

#include "screens/messages.hpp"

#include <gtest/gtest.h>

#include "area_reading.hpp"
#include "support/widget_outline.hpp"

namespace quolix {
namespace {

using testing::find_widgets;
using testing::lines_with;
using testing::notes_saying;
using testing::outline_of;
using testing::read_area;
using testing::table_rows;
using Texts = std::vector<std::string>;

TEST(Messages, Rows) {
    // Two mailboxes both hold a msg0000, so the id alone does not name a message. The row's area
    // therefore needs the extension as well, as in "message:13/msg0000".
    const std::vector<MessageRecord> messages = {
        {.extension = "12", .id = "msg0000", .caller = "0301", .left_at = "Mon Dec 14", .seconds = 59},
        {.extension = "12", .id = "msg0001", .caller = "unknown caller", .left_at = "x", .seconds = 60},
        {.extension = "13", .id = "msg0000", .caller = "0302", .left_at = "y", .seconds = 605},
    };
    const auto rows = message_rows(messages, Language::english);
    ASSERT_EQ(rows.size(), 3u);
    // The lengths sit on both sides of a minute: 59 stays "59s", 60 turns into "1:00", and 605 is
    // ten minutes and five seconds, written "10:05" with the seconds padded to two digits.
    EXPECT_EQ(rows[0].cells, (Texts{"0301", "12", "Mon Dec 14", "59s", "waiting"}));
    EXPECT_EQ(rows[1].cells[3], "1:00");
    EXPECT_EQ(rows[2].cells[3], "10:05");
    EXPECT_EQ(rows[2].tone, "live");
    EXPECT_EQ(rows[2].area, "message:13/msg0000");
    EXPECT_EQ(message_rows(messages, Language::german)[0].cells[4], translate(Language::german, "waiting"));
}

// The outline from the facts after the alerts on: voicemail, waiting, mail server, and the rest.
Texts after_alerts(const testing::WidgetTextReading& reading) {
    // The search first finds the alerts section and then walks to the next line that is exactly
    // "Facts", which skips the indented facts inside that section. If the section is missing, the
    // iterator is already at the end and the result is empty, so a comparison fails instead of
    // reading past the outline.
    const Texts outline = outline_of(reading);
    auto facts = std::find(outline.begin(), outline.end(), "Section Where alerts go");
    while (facts != outline.end() && *facts != "Facts") ++facts;
    return Texts(facts, outline.end());
}

TEST(Messages, VoicemailOnAndOff) {
    const std::string handset =
        "Note~ From a handset: *97 opens that phone's own mailbox — listen, delete, and record a greeting in your own "
        "voice. Until somebody does, every caller hears Asterisk's stock announcement.";
    // The tails show what depends on the mode and what on the messages. "Nothing waiting." appears
    // only with voicemail on and an empty list; switched off and empty there is neither note nor
    // table. A message that is already stored keeps its table and its count even while voicemail
    // is off. The mode is compared exactly, so "ALL" counts as off.
    struct Case {
        const char* name;
        std::string voicemail;
        std::vector<MessageRecord> messages;
        const char* toggle;
        Texts tail;
    } cases[] = {
        {"on, nothing waiting", "all", {}, "Stop taking messages",
         {"Facts", "  Fact Voicemail=a caller who reaches nobody can leave one", "  Fact Waiting=0 #",
          "  Fact Mail server=not set up, nothing is sent", handset, "Note~ Nothing waiting."}},
        {"off, nothing waiting", "none", {}, "Take messages when nobody answers",
         {"Facts", "  Fact Voicemail=switched off — the phone rings out", "  Fact Waiting=0 #",
          "  Fact Mail server=not set up, nothing is sent", handset}},
        {"anything but all is off", "ALL", {{.extension = "12", .id = "m", .caller = "0301", .seconds = 5}},
         "Take messages when nobody answers",
         {"Facts", "  Fact Voicemail=switched off — the phone rings out", "  Fact Waiting=1 #",
          "  Fact Mail server=not set up, nothing is sent", handset, "Table of 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        input.snapshot.voicemail_mode = c.voicemail;
        input.snapshot.messages = c.messages;
        const auto reading = read_area(input, AreaKind::messages);
        // The button is the first line after the head. Its label names the change it would make,
        // while the action is voicemail.toggle in both directions.
        EXPECT_EQ(outline_of(reading).at(1), std::string("  Action ") + c.toggle + " -> voicemail.toggle");
        EXPECT_EQ(after_alerts(reading), c.tail);
    }
}

// A fresh screen shows what is stored (never a password); after a refusal what was typed.
TEST(Messages, TheMailServerSheet) {
    // The stored settings that all three cases start from. The cases differ only in the form, so
    // any other value in a sheet has to come from here.
    ScreenInput input;
    input.snapshot.mail = {.host = "mail.example.org", .port = "587", .user = "pbx", .from = "pbx@example.org",
                           .tls = "starttls", .configured = true};
    const std::string said = "That is not a mail address.";
    const Texts fresh = {"  Sheet Messages by mail closed",
                         "    Field mail_host=mail.example.org",
                         "    Field mail_port=587",
                         "    Field mail_user=pbx",
                         "    Field mail_password",
                         "    Field mail_from=pbx@example.org",
                         "    Choice mail_tls=starttls",
                         "    Action Save the mail server -> mail.set (ready)",
                         "    Field mail_test_to",
                         "    Action Send a test mail -> mail.test"};
    // The form decides between stored and typed values. With only mail_test_to typed, the other
    // fields fall back to the stored ones. In the last case mail_user was typed as empty and stays
    // empty rather than returning to "pbx", and the password is shown because it comes from the
    // form.
    struct Case {
        const char* name;
        FormValues form;
        Texts sheet;
    } cases[] = {
        {"fresh", {}, fresh},
        {"a refused test mail: the address typed, the rest stored",
         {{"mail_test_to", "nobody"}},
         {"  Sheet Messages by mail open", "    Note " + said, "    Field mail_host=mail.example.org",
          "    Field mail_port=587", "    Field mail_user=pbx", "    Field mail_password",
          "    Field mail_from=pbx@example.org", "    Choice mail_tls=starttls",
          "    Action Save the mail server -> mail.set (ready)", "    Field mail_test_to=nobody",
          "    Action Send a test mail -> mail.test"}},
        {"a refused mail server comes back as typed, the password too",
         {{"mail_host", "smtp.other.org"}, {"mail_port", "25"}, {"mail_user", ""}, {"mail_password", "typed"},
          {"mail_from", "bad"}, {"mail_tls", "none"}},
         {"  Sheet Messages by mail open", "    Note " + said, "    Field mail_host=smtp.other.org",
          "    Field mail_port=25", "    Field mail_user", "    Field mail_password=typed", "    Field mail_from=bad",
          "    Choice mail_tls=none", "    Action Save the mail server -> mail.set (ready)", "    Field mail_test_to",
          "    Action Send a test mail -> mail.test"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reading = read_area(input, AreaKind::messages, c.form, said);
        Texts sheet;
        // Picks the sheet out of the whole outline: its heading and the lines indented by four
        // spaces. The loop has to stop at the first section, because the alert facts there have
        // the same indent and would be collected too. The voicemail button is indented by two and
        // is passed over.
        for (const auto& line : outline_of(reading)) {
            if (line.starts_with("Section")) break;
            if (line.starts_with("  Sheet") || line.starts_with("    ")) sheet.push_back(line);
        }
        EXPECT_EQ(sheet, c.sheet);
        EXPECT_EQ(notes_saying(reading, said), 1);
        // With an empty form the sentence belongs to the page, so its note has no indent. The
        // refused cases expect it inside the sheet, indented by four, as their outlines above
        // show.
        if (c.form.empty()) {
            EXPECT_EQ(lines_with(outline_of(reading), said), (Texts{"Note " + said})) << "after the head";
            EXPECT_EQ(lines_with(after_alerts(reading), "Mail server"),
                      (Texts{"  Fact Mail server=mail.example.org · pbx@example.org"}));
        }
    }

    // Collects the options of every Choice in the area, not just the one for the mail server, so
    // another Choice with options would also make the comparison fail.
    auto tls_options = [](const testing::WidgetTextReading& reading) {
        Texts out;
        for (const auto* choice : find_widgets(reading, "Choice")) {
            for (const auto& option : choice->member("options")->items) {
                out.push_back(option.text_of("value") + "=" + option.text_of("label"));
            }
        }
        return out;
    };
    // A stored value outside the four offered ones is added at the end with itself as the label.
    // The choice can then still show "ssl3" as selected instead of appearing to hold another
    // setting.
    input.snapshot.mail.tls = "ssl3";
    const auto odd = read_area(input, AreaKind::messages);
    EXPECT_EQ(tls_options(odd), (Texts{"=By the port", "starttls=STARTTLS", "tls=TLS from the start",
                                       "none=None, the server speaks plain", "ssl3=ssl3"}));
    EXPECT_EQ(lines_with(outline_of(odd), "mail_tls"), (Texts{"    Choice mail_tls=ssl3"}));
    // The whole struct is replaced, so the sender and the "ssl3" from before are gone as well. The
    // fact then reads as not set up although a host is present.
    input.snapshot.mail = {.host = "mail.example.org", .configured = false};
    EXPECT_EQ(lines_with(after_alerts(read_area(input, AreaKind::messages)), "Mail server"),
              (Texts{"  Fact Mail server=not set up, nothing is sent"}))
        << "a host without a sender is not set up";
}

TEST(Messages, WhereAlertsGo) {
    ScreenInput input;
    // A snapshot left at its defaults. The search text begins with two spaces, so it matches the
    // alert facts, indented by four, and also the page facts, indented by two. That is why six
    // lines come back.
    const auto nowhere = outline_of(read_area(input, AreaKind::messages));
    EXPECT_EQ(lines_with(nowhere, "  Fact "),
              (Texts{"    Fact By mail to=nobody, the report has no address yet",
                     "    Fact By webhook to=nowhere: QUOLIX_ALERT_URL is not set",
                     "    Fact Last alert=none has gone out", "  Fact Voicemail=switched off — the phone rings out",
                     "  Fact Waiting=0 #", "  Fact Mail server=not set up, nothing is sent"}));
    // The webhook host is set on the input itself, while the mail addresses and the time of the
    // last alert come from the snapshot. The two addresses are shown as stored, with the comma and
    // no space added.
    input.alert_host = "hooks.example.org";
    input.snapshot.report.mail = "a@example.org,b@example.org";
    input.snapshot.watch_said_at = "2026-12-14 09:00";
    const auto reading = read_area(input, AreaKind::messages);
    // Four spaces in the search text leave only the facts of the alerts section and drop those for
    // voicemail, waiting and mail server.
    EXPECT_EQ(lines_with(outline_of(reading), "    Fact "),
              (Texts{"    Fact By mail to=a@example.org,b@example.org", "    Fact By webhook to=hooks.example.org",
                     "    Fact Last alert=2026-12-14 09:00"}));
    EXPECT_EQ(lines_with(outline_of(reading), "watch.test"), (Texts{"  Action Send a test alert -> watch.test"}));
}

}  // namespace
}  // namespace quolix
