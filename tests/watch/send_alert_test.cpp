#include "watch/send_alert.hpp"

#include <gtest/gtest.h>

#include "mail/report_fixture.hpp"
#include "support/fake_http_peer.hpp"
#include "support/scoped_env.hpp"

namespace quolix {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpPeer;

const Alert disk_wrong = WrongAlert{Finding{.key = "disk",
                                            .title = "Disk",
                                            .sentence = "The disk is 93 percent full.",
                                            .state = "nearly full",
                                            .tone = "ringing"}};

struct Said {
    AlertDelivery delivery;
    std::string out;
    std::string err;
};

class SendAlert : public testing::ReportTest {
protected:
    SendAlert() {
        state().sip_domain.set("pbx.example");
        env_.unset("QUOLIX_ALERT_URL");
        store_setting("report_mail", "anna@example.org, ben@example.org");
    }

    Said say_it(const Alert& alert, MonotonicTime deadline, AlertOptions options = {}) {
        Said said;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        testing::run_task([&]() -> Task<> { said.delivery = co_await send_alert(deadline, state(), alert, options); });
        said.out = ::testing::internal::GetCapturedStdout();
        said.err = ::testing::internal::GetCapturedStderr();
        return said;
    }
    Said say_it(const Alert& alert = disk_wrong) { return say_it(alert, std::chrono::steady_clock::now() + 60s); }

    void no_mail_server() { execute("DELETE FROM settings WHERE key = 'mail_host'"); }

    std::vector<std::string> recipients() {
        std::vector<std::string> to;
        for (const auto& mail : sink_.mails()) to.insert(to.end(), mail.to.begin(), mail.to.end());
        return to;
    }

    testing::ScopedEnv env_;
};

TEST_F(SendAlert, MailsEachRecipientAndNotesTheTime) {
    store_setting("report_mail", " anna@example.org ;; ben@example.org , ");
    auto said = say_it();
    EXPECT_EQ(said.delivery, (AlertDelivery{.told = {"anna@example.org", "ben@example.org"},
                                            .posted = false, .tried = true, .mailed = true}));
    EXPECT_EQ(said.out, "watch     Disk: The disk is 93 percent full.\n");
    EXPECT_EQ(said.err, "");
    EXPECT_EQ(recipients(), (std::vector<std::string>{"anna@example.org", "ben@example.org"}));
    const std::string data = sink_.mails().at(0).data;
    EXPECT_NE(data.find("Subject: quolix pbx.example: Disk\r\n"), std::string::npos) << data;
    // The body as quoted-printable cuts its long line; what it says is there in full.
    EXPECT_NE(data.find("\r\n\r\nDisk: The disk is 93 percent full.\r\n\r\nThis is the phone system at pbx.example "
                        "saying so itself. Everything it wat=\r\nches is on the overview, under What needs attention."),
              std::string::npos)
        << data;
    EXPECT_EQ(setting("watch_said_at"), db_text("SELECT to_char(now(), 'YYYY-MM-DD HH24:MI')"));
}

TEST_F(SendAlert, NowhereToTell) {
    no_mail_server();
    auto said = say_it();
    EXPECT_EQ(said.delivery, AlertDelivery{});
    EXPECT_EQ(said.out, "watch     Disk: The disk is 93 percent full.\n");
    EXPECT_EQ(said.err, "");
    EXPECT_EQ(setting("watch_said_at"), std::nullopt);

    // A mail server and no address is nowhere either.
    execute("DELETE FROM settings");
    store_setting("mail_host", "127.0.0.1");
    store_setting("mail_from", "pbx@example.org");
    EXPECT_EQ(say_it().delivery, AlertDelivery{});
}

TEST_F(SendAlert, TheWebhookAloneAndItsPayload) {
    no_mail_server();
    FakeHttpPeer peer;
    env_.set("QUOLIX_ALERT_URL", peer.url("/hooks/abc?token=t0k3n"));
    auto said = say_it();
    EXPECT_EQ(said.delivery, (AlertDelivery{.told = {}, .posted = true, .tried = true, .mailed = false}));
    EXPECT_EQ(said.out, "watch     Disk: The disk is 93 percent full.\nwatch     posted the alert\n");
    EXPECT_EQ(said.err, "");
    auto request = peer.wait_for_request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/hooks/abc?token=t0k3n");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.body,
              R"({"check":"disk","installation":"pbx.example","state":"wrong","text":"quolix pbx.example: Disk: The disk is 93 percent full."})");
    EXPECT_TRUE(setting("watch_said_at").has_value());
}

TEST_F(SendAlert, TestAndWellAgainAlerts) {
    FakeHttpPeer peer;
    env_.set("QUOLIX_ALERT_URL", peer.url("/"));
    store_setting("report_mail", "anna@example.org");

    auto test = say_it(TestAlert{});
    EXPECT_EQ(test.out,
              "watch     This is a test alert. Nothing is wrong, somebody pressed the key that proves one of these "
              "would arrive.\nwatch     posted the alert\n");
    EXPECT_NE(sink_.mails().at(0).data.find("Subject: quolix pbx.example: a test alert\r\n"), std::string::npos);
    auto payload = nlohmann::json::parse(peer.wait_for_request(1).body);
    EXPECT_EQ(payload["check"], "test");
    EXPECT_EQ(payload["state"], "test");

    auto better = say_it(BetterAlert{.check = "trunk:sipgate", .what = "Trunk sipgate"});
    EXPECT_EQ(better.out, "watch     Trunk sipgate is well again.\nwatch     posted the alert\n");
    EXPECT_NE(sink_.mails().at(1).data.find("Subject: quolix pbx.example: Trunk sipgate\r\n"), std::string::npos);
    payload = nlohmann::json::parse(peer.wait_for_request(2).body);
    EXPECT_EQ(payload["check"], "trunk:sipgate");
    EXPECT_EQ(payload["state"], "better");
    EXPECT_EQ(payload["text"], "quolix pbx.example: Trunk sipgate is well again.");

    // In German the sentences are the catalogue's.
    state().language = Language::german;
    auto german = say_it(BetterAlert{.check = "disk", .what = "Platte"});
    EXPECT_EQ(german.out, "watch     Platte ist wieder in Ordnung.\nwatch     posted the alert\n");
}

TEST_F(SendAlert, WebhookAnswersThatAreNotPosted) {
    no_mail_server();
    struct Case {
        int status;
        const char* line;
    } cases[] = {
        {500, "watch     the webhook refused the alert: HTTP 500 Internal Server Error\n"},
        {404, "watch     the webhook refused the alert: HTTP 404 Not Found\n"},
        {599, "watch     the webhook refused the alert: HTTP 599 <unknown status code>\n"},
    };
    for (const auto& c : cases) {
        FakeHttpPeer peer(FakeHttpPeer::answer({.status = c.status, .body = "no"}));
        env_.set("QUOLIX_ALERT_URL", peer.url("/hook"));
        auto said = say_it();
        EXPECT_EQ(said.delivery, (AlertDelivery{.told = {}, .posted = false, .tried = true, .mailed = false})) << c.status;
        EXPECT_EQ(said.err, c.line);
    }
    EXPECT_EQ(setting("watch_said_at"), std::nullopt) << "nothing went out";
}

TEST_F(SendAlert, OnlyTheStatusOfALongAnswerCounts) {
    // The answer's body is never read: two MiB of it neither hide that the alert was taken nor
    // that it was refused.
    no_mail_server();
    const std::string long_body(2 << 20, 'x');
    struct Case {
        int status;
        bool posted;
        const char* out;
        const char* err;
    } cases[] = {
        {200, true, "watch     Disk: The disk is 93 percent full.\nwatch     posted the alert\n", ""},
        {503, false, "watch     Disk: The disk is 93 percent full.\n",
         "watch     the webhook refused the alert: HTTP 503 Service Unavailable\n"},
    };
    for (const auto& c : cases) {
        FakeHttpPeer peer(FakeHttpPeer::answer({.status = c.status, .body = long_body}));
        env_.set("QUOLIX_ALERT_URL", peer.url("/hook"));
        auto said = say_it();
        EXPECT_EQ(said.delivery, (AlertDelivery{.told = {}, .posted = c.posted, .tried = true, .mailed = false}))
            << c.status;
        EXPECT_EQ(said.out, c.out);
        EXPECT_EQ(said.err, c.err);
        EXPECT_EQ(peer.requests().size(), 1u) << "one post, no second attempt";
    }
    EXPECT_TRUE(setting("watch_said_at").has_value());
}

TEST_F(SendAlert, ASilentWebhookIsNamedByItsHostAlone) {
    no_mail_server();
    FakeHttpPeer peer(FakeHttpPeer::answer({.silent = true}));
    const std::string host = peer.url("").substr(std::string("http://").size());
    env_.set("QUOLIX_ALERT_URL", "http://bot:s3cret@" + host + "/hooks/p4th?token=t0k3n");
    auto said = say_it(disk_wrong, std::chrono::steady_clock::now() + 60s, AlertOptions{.webhook_limit = 300ms});
    EXPECT_FALSE(said.delivery.posted);
    EXPECT_TRUE(said.delivery.tried);
    const std::string prefix = "watch     could not post the alert to " + host + ": ";
    EXPECT_EQ(said.err.substr(0, prefix.size()), prefix) << said.err;
    for (const char* secret : {"bot", "s3cret", "p4th", "t0k3n", "hooks"}) {
        EXPECT_EQ(said.err.find(secret), std::string::npos) << secret << " in " << said.err;
    }
}

TEST_F(SendAlert, TheDeadlineBoundsTheMails) {
    store_setting("report_mail", "anna@example.org, ben@example.org, carl@example.org");
    FakeHttpPeer peer;
    env_.set("QUOLIX_ALERT_URL", peer.url("/"));
    auto late = say_it(disk_wrong, std::chrono::steady_clock::now() - 1s);
    EXPECT_EQ(late.delivery, (AlertDelivery{.told = {}, .posted = true, .tried = true, .mailed = false}));
    EXPECT_EQ(late.err, "watch     no patience left to say so to anna@example.org by mail\n");
    EXPECT_TRUE(sink_.mails().empty());

    // A mail server that never answers uses up the time: the first is abandoned, the second finds
    // none left. The time is seconds, so that the settings are read long before it runs out.
    testing::SmtpSink silent(testing::SinkOptions{.silent = true});
    store_setting("mail_port", std::to_string(silent.port()));
    env_.unset("QUOLIX_ALERT_URL");
    auto slow = say_it(disk_wrong, std::chrono::steady_clock::now() + 3s);
    EXPECT_EQ(slow.delivery, (AlertDelivery{.told = {}, .posted = false, .tried = true, .mailed = true}));
    EXPECT_EQ(slow.err,
              "watch     the mail server did not answer in time, so anna@example.org was not told\n"
              "watch     no patience left to say so to ben@example.org by mail\n");
}

TEST_F(SendAlert, ARefusedMailIsSaidAndTheNextIsTried) {
    testing::SmtpSink refusing(testing::SinkOptions{.refused = {"anna@example.org"}});
    store_setting("mail_port", std::to_string(refusing.port()));
    auto said = say_it();
    EXPECT_EQ(said.delivery.told, std::vector<std::string>{"ben@example.org"});
    EXPECT_NE(said.err.find("watch     could not say so to anna@example.org by mail: "), std::string::npos) << said.err;
    EXPECT_TRUE(setting("watch_said_at").has_value());
}

TEST(AlertTexts, LeaveUrlOut) {
    struct Case {
        const char* name;
        const char* text;
        const char* url;
        const char* want;
    } cases[] = {
        {"the whole URL", "Could not reach https://h.example/x?k=v now", "https://h.example/x?k=v",
         "Could not reach  now"},
        {"the user and password apart", "Login denied for alice with s3cret", "https://alice:s3cret@h.example/",
         "Login denied for  with "},
        {"the path and query apart", "bad /p4th and token=t0k3n", "https://h.example/p4th?token=t0k3n",
         "bad  and "},
        {"percent escapes as the client may decode them", "user a b", "https://a%20b@h.example/", "user "},
        {"the host stays", "Failed to connect to h.example port 443", "https://u:p@h.example:443/x",
         "Failed to connect to h.example port 443"},
        {"a URL with no path leaves slashes alone", "Operation timed out after 10 ms / 0 bytes", "http://h.example",
         "Operation timed out after 10 ms / 0 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(leave_url_out(c.text, c.url), c.want) << c.name;
}

TEST(AlertTexts, PayloadMembersInNameOrder) {
    const auto payload = build_alert_payload(disk_wrong, "pbx \"main\"", Language::english);
    EXPECT_EQ(payload.dump(),
              R"({"check":"disk","installation":"pbx \"main\"","state":"wrong","text":"quolix pbx \"main\": Disk: The disk is 93 percent full."})");
    EXPECT_EQ(alert_what(TestAlert{}, Language::german), "eine Testwarnung");
    EXPECT_EQ(alert_what(disk_wrong, Language::german), "Disk") << "a finding's title is already in its language";
}

}  // namespace
}  // namespace quolix
