/*
 * Presses the mail, report and watch actions and checks three things: the sentence answered, the
 * settings rows left behind and what reached an SMTP sink inside the test. Settings get there
 * either through the action under test or straight by SQL, where only the sending matters. All
 * mail and report rows are read back as one text, so a single comparison shows whether a press
 * changed any of them. Tests that send must first point the settings at the sink, because without
 * a stored server the actions stop before any mail goes out. A second fixture has the sink refuse
 * one recipient, for failed and partly failed deliveries.
 */
#include "actions/mail_and_reports.hpp"

#include <gtest/gtest.h>

#include "actions/action_fixture.hpp"
#include "support/fake_http_peer.hpp"
#include "support/languages.hpp"
#include "support/scoped_env.hpp"
#include "support/smtp_sink.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::ActionTest;
using testing::expect_refused_by_database;
using testing::FakeHttpPeer;
using testing::merged;
using testing::SinkOptions;
using testing::SmtpSink;

using quolix::testing::de;

// The mail and report settings as one text, to see what a press left behind.
constexpr const char* mail_rows_sql =
    "SELECT coalesce(string_agg(key || '=' || value, ' ' ORDER BY key), '') FROM settings "
    "WHERE key LIKE 'mail_%' OR key LIKE 'report_%'";

// Starts each test with no mail or report rows stored. The sink is already there, but the actions
// learn of it only through `point_at_sink`.
class MailActions : public ActionTest {
protected:
    // The expected sentences are English, hence the language. The alert URL is unset because one
    // in the environment of whoever runs the tests would give `watch.test` somewhere to send.
    explicit MailActions(SinkOptions sink = {}) : sink_(std::move(sink)) {
        t_.state->language = Language::english;
        env_.unset("QUOLIX_ALERT_URL");
    }

    std::string mail_rows() const { return stored(mail_rows_sql); }

    // The mail server is the sink, in the clear.
    void point_at_sink() {
        // A plain INSERT, unlike `store`: it has to run before anything else stores one of these
        // four keys, and once per test, or it meets the unique key.
        t_.database.execute("INSERT INTO settings (key, value) VALUES ('mail_host', '127.0.0.1'), ('mail_port', '" +
                            std::to_string(sink_.port()) +
                            "'), ('mail_from', 'pbx@example.org'), ('mail_tls', 'none')");
    }

    // Inserts or overwrites, so a test can change a setting halfway, as the watch test does with
    // `report_mail`.
    void store(const std::string& key, const std::string& value) {
        t_.database.execute("INSERT INTO settings (key, value) VALUES ('" + key + "', '" + value +
                            "') ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value");
    }

    // Joins the recipients of all mails in the order the sink holds them. One mail to two people
    // and two mails to one person each give the same list, so the tests don't depend on how a mail
    // is split up.
    std::vector<std::string> recipients() const {
        std::vector<std::string> to;
        for (const auto& mail : sink_.mails()) to.insert(to.end(), mail.to.begin(), mail.to.end());
        return to;
    }

    SmtpSink sink_;
    testing::ScopedEnv env_;
};

// A request that passes, on which the tests lay their changes with `merged`. It is not stored as
// it stands: the blanks around the host go and the empty port becomes 587, while an empty
// `mail_tls` is a valid choice and stays empty.
const json good_server = {{"mail_host", " smtp.example.org "}, {"mail_port", ""},     {"mail_user", "pbx"},
                          {"mail_password", "pw1"},            {"mail_from", "pbx@example.org"}, {"mail_tls", ""}};

// The one answer to a malformed host, whatever is wrong with it. A port written after the host
// belongs to it: "smtp.example.org:0" gets this sentence, while 0 in the port field gets the one
// about the port.
const std::string not_a_host =
    "The mail server is a host name or an address, with a port after a colon if it needs one, and nothing else: for "
    "example mail.example.com or 192.0.2.25:587.";

TEST_F(MailActions, MailSetChecksEachFieldBeforeItStoresAnything) {
    // Each row spoils `good_server` in the named fields and leaves the rest valid, so the sentence
    // can only come from the change. Ports 0 and 65536 lie just outside 1 to 65535, and 254
    // letters are more than the 253 a DNS name can have. The last row has two ports that are valid
    // alone and are refused because 2525 and 587 differ; the next test shows that equal ones pass.
    struct Case {
        const char* name;
        json changes;
        std::string sentence;
    } cases[] = {
        {"no host", {{"mail_host", "  "}}, "A mail server and a sender, or nothing can be sent."},
        {"no sender", {{"mail_from", ""}}, "A mail server and a sender, or nothing can be sent."},
        {"STARTTLS in capitals", {{"mail_tls", "STARTTLS"}}, "Encryption is by the port, STARTTLS, TLS or none."},
        {"ssl is no word of ours", {{"mail_tls", "ssl"}}, "Encryption is by the port, STARTTLS, TLS or none."},
        {"port 0", {{"mail_port", "0"}}, "The port is a number, usually 587."},
        {"port 65536", {{"mail_port", "65536"}}, "The port is a number, usually 587."},
        {"a blank inside the port", {{"mail_port", "5 87"}}, "The port is a number, usually 587."},
        {"a negative port", {{"mail_port", "-25"}}, "The port is a number, usually 587."},
        {"a sender that is no address", {{"mail_from", "pbx at example.org"}}, "pbx at example.org is not a mail address."},
        {"a dial-plan function as the host", {{"mail_host", "${SHELL(id)}"}}, not_a_host},
        {"a name with a SIP address as the host", {{"mail_host", "He said \"hi\" <sip:666@x>"}}, not_a_host},
        {"a blank inside the host", {{"mail_host", "smtp example.org"}}, not_a_host},
        {"a user before the host", {{"mail_host", "me@smtp.example.org"}}, not_a_host},
        {"a URL as the host", {{"mail_host", "smtp://smtp.example.org"}}, not_a_host},
        {"an empty label", {{"mail_host", "smtp..example.org"}}, not_a_host},
        {"port 0 after the host", {{"mail_host", "smtp.example.org:0"}}, not_a_host},
        {"an IPv6 address without its closing bracket", {{"mail_host", "[2001:db8::1"}}, not_a_host},
        {"a host name longer than a host name is", {{"mail_host", std::string(254, 'a')}}, not_a_host},
        {"two ports", {{"mail_host", "smtp.example.org:2525"}, {"mail_port", "587"}},
         "The mail server names port 2525 and the port field 587: keep one of them."},
    };
    // With a password already stored, the text compared below is not empty. A refused press that
    // wiped it or replaced it with pw1 would show.
    store("mail_password", "kept");
    const std::string before = mail_rows();
    for (const auto& c : cases) {
        auto outcome = press("mail.set", merged(good_server, c.changes));
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.sentence) << c.name;
        // `before` is taken once, ahead of the loop, so a row that stored something would fail
        // here and in the rows after it.
        EXPECT_EQ(mail_rows(), before) << c.name;
    }
}

TEST_F(MailActions, MailSetStoresTheServerAndKeepsAPasswordLeftEmpty) {
    auto first = press("mail.set", good_server);
    EXPECT_FALSE(first.refused) << first.sentence;
    EXPECT_EQ(first.sentence, "Mail goes out over smtp.example.org as pbx@example.org now.");
    // The keys come in alphabetical order from the query. "mail_tls=" followed by a blank means
    // the row exists with an empty value.
    EXPECT_EQ(mail_rows(), "mail_from=pbx@example.org mail_host=smtp.example.org mail_password=pw1 mail_port=587 "
                           "mail_tls= mail_user=pbx");

    // Two empty fields, two meanings: a password of blanks keeps pw1, while an empty user replaces
    // "pbx" with nothing. "+465" is read as a number and stored as 465, not as typed.
    auto second = press("mail.set", merged(good_server, {{"mail_password", " "}, {"mail_port", "+465"}, {"mail_tls", "tls"},
                                                         {"mail_user", ""}}));
    EXPECT_FALSE(second.refused) << second.sentence;
    EXPECT_EQ(mail_rows(), "mail_from=pbx@example.org mail_host=smtp.example.org mail_password=pw1 mail_port=465 "
                           "mail_tls=tls mail_user=")
        << "an empty password keeps the stored one";

    // A port may come after the host instead of in its own field. It is split off and stored under
    // `mail_port`, and an IPv6 address loses its brackets; with no port in either place it is 587
    // again. 465 given in both places passes because the two agree.
    struct Server {
        const char* host;
        const char* port;
        std::string stored_host;
        // The expected pieces end in a blank so that they match a whole value: "mail_port=25 " is
        // not found in "mail_port=2525 ". The blank is there to find because `mail_tls` and
        // `mail_user` sort after the port.
        std::string stored_port;
    } servers[] = {
        {"192.0.2.25:2525", "", "mail_host=192.0.2.25 ", "mail_port=2525 "},
        {"smtp.example.org:465", "465", "mail_host=smtp.example.org ", "mail_port=465 "},
        {"[2001:db8::25]:25", "", "mail_host=2001:db8::25 ", "mail_port=25 "},
        {"[2001:db8::25]", "", "mail_host=2001:db8::25 ", "mail_port=587 "},
    };
    for (const auto& server : servers) {
        auto set = press("mail.set", merged(good_server, {{"mail_host", server.host}, {"mail_port", server.port}}));
        EXPECT_FALSE(set.refused) << server.host << ": " << set.sentence;
        const std::string rows = mail_rows();
        EXPECT_NE(rows.find(server.stored_host), std::string::npos) << server.host << ": " << rows;
        EXPECT_NE(rows.find(server.stored_port), std::string::npos) << server.host << ": " << rows;
    }

    // 65535 is the highest port accepted, the neighbour of the 65536 refused above.
    auto german = press("mail.set", merged(good_server, {{"mail_port", "65535"}}), de);
    EXPECT_EQ(german.sentence, "Mails werden jetzt über smtp.example.org als pbx@example.org verschickt.");
}

TEST_F(MailActions, MailSetWritesAllKeysOrNone) {
    // The fifth key fails: the four before it go back with it.
    t_.database.execute("CREATE TRIGGER tls_off BEFORE INSERT ON settings FOR EACH ROW WHEN (NEW.key = 'mail_tls') "
                        "EXECUTE FUNCTION refuse_writes()");
    auto outcome = press("mail.set", good_server);
    expect_refused_by_database(outcome, "Could not store the mail server: ", "a refused key");
    // No mail row existed before the press, so an empty text shows that the keys written before
    // the failing one were rolled back.
    EXPECT_EQ(mail_rows(), "");
}

TEST_F(MailActions, MailTestSendsOneMailToTheAddressGiven) {
    // The address is checked before the server: no server is stored yet, and still this answer is
    // about the address. The next press has a good address and gets as far as the missing server.
    auto nobody = press("mail.test", {{"mail_test_to", ""}});
    EXPECT_TRUE(nobody.refused);
    // The sentence starts with a blank because the address put in front of it is empty.
    EXPECT_EQ(nobody.sentence, " is not a mail address.");
    auto no_server = press("mail.test", {{"mail_test_to", "anna@example.org"}});
    EXPECT_TRUE(no_server.refused);
    EXPECT_EQ(no_server.sentence, "The test mail did not go: no mail server is set up");

    point_at_sink();
    auto not_an_address = press("mail.test", {{"mail_test_to", "anna"}});
    EXPECT_EQ(not_an_address.sentence, "anna is not a mail address.");
    EXPECT_EQ(sink_.mail_commands(), 0) << "nothing goes out before the address is one";

    // The blanks around the address are trimmed before it is used, in the sentence and in the
    // recipient the sink sees.
    auto sent = press("mail.test", {{"mail_test_to", " anna@example.org "}});
    EXPECT_FALSE(sent.refused) << sent.sentence;
    EXPECT_EQ(sent.sentence,
              "A test mail went to anna@example.org. If it does not arrive, the server took it and lost it, or filed "
              "it as spam.");
    // ASSERT rather than EXPECT, because the lines below take the first mail out of the list.
    ASSERT_EQ(sink_.mails().size(), 1u);
    EXPECT_EQ(recipients(), std::vector<std::string>{"anna@example.org"});
    // The line break at the end of the searched text pins the end of the subject, so a longer
    // subject would not match.
    EXPECT_NE(sink_.mails()[0].data.find("Subject: quolix: a test mail\r\n"), std::string::npos) << sink_.mails()[0].data;
}

// The refusal comes from the mail server itself and concerns eve alone. Other recipients are
// taken, so a list with anna and eve gives a delivery that half succeeds.
class RefusingSink : public MailActions {
protected:
    RefusingSink() : MailActions(SinkOptions{.refused = {"eve@example.org"}}) {}
};

TEST_F(RefusingSink, ARefusedTestMailSaysTheClientsReason) {
    point_at_sink();
    auto refused = press("mail.test", {{"mail_test_to", "eve@example.org"}});
    EXPECT_TRUE(refused.refused);
    // `rfind` with position 0 asks whether the sentence starts with this text. What follows is the
    // reason from the mail client, of which only the reply code is checked next.
    EXPECT_EQ(refused.sentence.rfind("The test mail did not go: ", 0), 0u) << refused.sentence;
    // 550 is the SMTP reply for a mailbox that is refused, so finding it shows that the server's
    // answer is passed on to the person.
    EXPECT_NE(refused.sentence.find("550"), std::string::npos) << refused.sentence;
    EXPECT_TRUE(sink_.mails().empty());
}

TEST_F(MailActions, ReportSetChecksWhenHourAndAddresses) {
    // A valid request; each row below replaces one field of it.
    const json daily = {{"report_when", "daily"}, {"report_hour", "6"}, {"report_mail", "anna@example.org"}};
    // 24 and -1 are the neighbours of the range 0 to 23, and "7:00" fails because the whole text
    // must be a number. In a list of addresses the sentence names the wrong one, here ben, not the
    // whole list. " ; , " is not empty text but holds no address once it is split, so a daily
    // report would have nobody to go to.
    struct Case {
        const char* name;
        json changes;
        std::string sentence;
    } cases[] = {
        {"hourly is no choice", {{"report_when", "hourly"}}, "A report goes out daily, weekly or not at all."},
        {"Daily in capitals", {{"report_when", "Daily"}}, "A report goes out daily, weekly or not at all."},
        {"hour 24", {{"report_hour", "24"}}, "The hour is a number from 0 to 23."},
        {"hour -1", {{"report_hour", "-1"}}, "The hour is a number from 0 to 23."},
        {"hour with a colon", {{"report_hour", "7:00"}}, "The hour is a number from 0 to 23."},
        {"the second address is wrong", {{"report_mail", "anna@example.org, ben"}}, "ben is not a mail address."},
        {"daily to nobody", {{"report_mail", " ; , "}},
         "Somebody has to receive it: an address, or two with a comma between."},
    };
    // Nothing is stored yet, so this is the empty text and a single row written by a refused press
    // would show.
    const std::string before = mail_rows();
    for (const auto& c : cases) {
        auto outcome = press("report.set", merged(daily, c.changes));
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.sentence) << c.name;
        EXPECT_EQ(mail_rows(), before) << c.name;
    }
}

TEST_F(MailActions, ReportSetStoresAndSaysWhenItGoes) {
    // The rows run on the same settings, each overwriting the one before. An empty request is
    // valid and stores the defaults: off, hour 7, no address; only a report that goes out needs a
    // recipient. "07" is stored as 7, and a list given with a semicolon is stored with a comma and
    // a blank.
    struct Case {
        const char* name;
        json arguments;
        std::string sentence;
        std::string rows;
    } cases[] = {
        {"nothing at all is off at seven", json::object(), "No report goes out by itself.",
         "report_hour=7 report_mail= report_when=off"},
        {"daily, two addresses with a semicolon, hour 07",
         {{"report_when", "daily"}, {"report_hour", "07"}, {"report_mail", "anna@example.org;ben@example.org"}},
         "Every day at 7:00, yesterday's calls go to anna@example.org, ben@example.org.",
         "report_hour=7 report_mail=anna@example.org, ben@example.org report_when=daily"},
        {"weekly at midnight", {{"report_when", "weekly"}, {"report_hour", "0"}, {"report_mail", "anna@example.org"}},
         "Every Monday at 0:00, the week's calls go to anna@example.org.",
         "report_hour=0 report_mail=anna@example.org report_when=weekly"},
    };
    for (const auto& c : cases) {
        auto outcome = press("report.set", c.arguments);
        EXPECT_FALSE(outcome.refused) << c.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, c.sentence) << c.name;
        // The text holds the report keys alone, since this test never stores a mail server.
        EXPECT_EQ(mail_rows(), c.rows) << c.name;
    }
    // Last in the test, as no setting can be written afterwards. Even the request that switches
    // the report off has to write, so it must report the failure.
    refuse_writes_to("settings");
    expect_refused_by_database(press("report.set", json::object()), "Could not store the report: ", "a refused write");
}

TEST_F(MailActions, ReportSendMailsTheReportToTheStoredAddresses) {
    // With the server in place from the start, the missing address is the only reason left for the
    // first refusal.
    point_at_sink();
    auto nobody = press("report.send", json::object());
    EXPECT_TRUE(nobody.refused);
    EXPECT_EQ(nobody.sentence, "Nobody to send it to: put an address under By mail first.");
    EXPECT_EQ(sink_.mail_commands(), 0);

    // Stored by SQL with a semicolon, past the tidying that `report.set` does. The sending has to
    // split the list itself, and its sentence joins the addresses with a comma.
    store("report_mail", "anna@example.org; ben@example.org");
    // "30" selects the period the subject calls the last thirty days. A filter of 5000 letters and
    // a queue given as null must not stop the report from going out.
    auto sent = press("report.send",
                      {{"calls_since", "30"}, {"calls_filter", std::string(5000, 'x')}, {"calls_queue", nullptr}});
    EXPECT_FALSE(sent.refused) << sent.sentence;
    EXPECT_EQ(sent.sentence, "The report went to anna@example.org, ben@example.org.");
    EXPECT_EQ(recipients(), (std::vector<std::string>{"anna@example.org", "ben@example.org"}));
    // Guards the access to the first mail in the lines below.
    ASSERT_FALSE(sink_.mails().empty());
    EXPECT_NE(sink_.mails()[0].data.find("Subject: quolix: calls, the last thirty days\r\n"), std::string::npos)
        << sink_.mails()[0].data;
    EXPECT_NE(sink_.mails()[0].data.find("calls.csv"), std::string::npos) << "the call list is attached";
}

TEST_F(RefusingSink, AReportNobodyTookSaysWhy) {
    point_at_sink();
    store("report_mail", "eve@example.org");
    auto refused = press("report.send", {{"calls_since", "all"}});
    EXPECT_TRUE(refused.refused);
    // With a single address refused, nobody got the report and the press counts as refused. The
    // sentence gives the address and then the reason, whose wording is left open.
    EXPECT_EQ(refused.sentence.rfind("The report did not go: eve@example.org: ", 0), 0u) << refused.sentence;

    store("report_mail", "eve@example.org, anna@example.org");
    // One recipient taken is enough for the press to succeed. The sentence must still name the one
    // left out, or the person would believe that both got it.
    auto partly = press("report.send", json::object());
    EXPECT_FALSE(partly.refused) << partly.sentence;
    EXPECT_EQ(partly.sentence.rfind("The report went to anna@example.org, but not eve@example.org: ", 0), 0u)
        << partly.sentence;
}

TEST_F(RefusingSink, WatchTestSaysWhereTheAlertWentAndWhoRefusedIt) {
    // Two receivers for the alert URL: this one answers 500, which counts as a refusal, and the
    // other takes what it is sent.
    FakeHttpPeer failing(FakeHttpPeer::answer({.status = 500}));
    FakeHttpPeer taking;
    const std::string failing_host = failing.url("").substr(std::string("http://").size());
    const std::string taking_host = taking.url("").substr(std::string("http://").size());

    // The refusals name the environment file this program reads, wherever that is.
    env_.set("QUOLIX_ENV_FILE", "/srv/office/quolix.env");
    // Neither an address nor an alert URL is set, so there is no way to send at all. The next
    // press has addresses but no server and gets a different sentence.
    auto nowhere = press("watch.test", json::object());
    EXPECT_TRUE(nowhere.refused);
    EXPECT_EQ(nowhere.sentence, "There is nowhere to send one: give the report an address, or set QUOLIX_ALERT_URL "
                                "in /srv/office/quolix.env.");

    store("report_mail", "anna@example.org, eve@example.org");
    auto no_server = press("watch.test", json::object());
    EXPECT_TRUE(no_server.refused);
    EXPECT_EQ(no_server.sentence, "Nothing was sent: there are addresses and no mail server to send through. Fill in "
                                  "the mail settings, or set QUOLIX_ALERT_URL in /srv/office/quolix.env.");
    // An empty value counts as naming no file, so the sentence speaks of the service's environment
    // instead of a path.
    env_.set("QUOLIX_ENV_FILE", "");
    EXPECT_EQ(press("watch.test", json::object()).sentence,
              "Nothing was sent: there are addresses and no mail server to send through. Fill in the mail settings, or "
              "set QUOLIX_ALERT_URL in the service's environment (QUOLIX_ENV_FILE names no file).");
    // Three presses have sent nothing so far and none may leave this key behind. It has to be
    // there after the next one, which gets an alert out to one recipient.
    EXPECT_EQ(stored("SELECT value FROM settings WHERE key = 'watch_said_at'"), testing::no_row);

    point_at_sink();
    env_.set("QUOLIX_ALERT_URL", failing.url("/hook?token=secret"));
    // Three deliveries are tried: anna takes hers, eve is refused by the mail server and the
    // receiver answers 500. One success makes the press a success, and the sentence lists both
    // refusals.
    auto partly = press("watch.test", json::object());
    EXPECT_FALSE(partly.refused) << partly.sentence;
    EXPECT_EQ(partly.sentence, "A test alert went to anna@example.org, and eve@example.org, " + failing_host +
                                   " refused it. A real one says what is wrong and says so again when it is over.");
    EXPECT_EQ(recipients(), std::vector<std::string>{"anna@example.org"});
    EXPECT_NE(stored("SELECT value FROM settings WHERE key = 'watch_said_at'"), testing::no_row);

    // Eve is now the only address and the alert URL still points at the receiver that answers 500,
    // so both ways fail and the press is refused.
    store("report_mail", "eve@example.org");
    auto nothing = press("watch.test", json::object());
    EXPECT_TRUE(nothing.refused);
    EXPECT_EQ(nothing.sentence, "Nothing got out: every way of sending it refused. The log says which and why.");

    // An empty `report_mail` takes mail out of play, although the server is still set up. The
    // alert URL alone is enough to send a test.
    store("report_mail", "");
    env_.set("QUOLIX_ALERT_URL", taking.url("/hook"));
    auto posted = press("watch.test", json::object());
    EXPECT_FALSE(posted.refused) << posted.sentence;
    EXPECT_EQ(posted.sentence,
              "A test alert went to " + taking_host + ". A real one says what is wrong and says so again when it is over.");
    // The body marks itself as a test, so a receiver can tell it from a real alert.
    EXPECT_EQ(json::parse(taking.wait_for_request().body)["state"], "test");
}

}  // namespace
}  // namespace quolix
