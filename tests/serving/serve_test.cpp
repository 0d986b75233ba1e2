// The service started as a process against the test cluster.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <pqxx/pqxx>

#include "core/base64.hpp"
#include "core/db.hpp"
#include "credentials/tokens.hpp"
#include "serving/serve.hpp"
#include "support/fake_http_peer.hpp"
#include "support/fake_manager.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/run_task.hpp"
#include "support/smtp_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certificates.hpp"
#include "support/test_database.hpp"
#include "support/tls_client.hpp"
#include "web/seats.hpp"

#include "served_service.hpp"

namespace quolix {
namespace {

using testing::Child;
using testing::FakeHttpPeer;
using testing::FakeManager;
using testing::EnvChanges;
using testing::free_port;
using testing::http_request;
using testing::quolix_binary;
using testing::RawConnection;
using testing::run_task;
using testing::run_process;
using testing::service_env;
using testing::status_kib;
using testing::TempDir;
using testing::TestDatabase;

std::size_t position(const std::string& text, const std::string& needle) {
    auto found = text.find(needle);
    EXPECT_NE(found, std::string::npos) << "missing: " << needle << "\nin:\n" << text;
    return found;
}

TEST(Serve, StartsMigratesOnlyOnceAndGuardsEveryGroup) {
    TestDatabase database;
    TempDir dir;
    const std::uint16_t port = free_port();
    const EnvChanges env = service_env(database, dir, port);
    {
        Child first({quolix_binary()}, env);
        ASSERT_TRUE(first.wait_for_err("listening on")) << first.err();
        const std::string& err = first.err();
        auto warned = position(err, "WARNING   QUOLIX_DIALPLAN_SECRET is not set, so the dial plan is written with an "
                                         "empty secret and every call it makes back to this service is refused");
        auto migrated = position(err, "applied migrations: 0001_initial, 0002_app_access,");
        // Without HTTPS the start says so.
        EXPECT_TRUE(first.wait_for_err("no https: QUOLIX_HTTPS_ADDR is not set and no domain was given on the "
                                       "screens, so only plain HTTP is served"))
            << first.err();
        auto listening = position(err, "listening on 127.0.0.1:" + std::to_string(port) + ", waking through ");
        EXPECT_LT(warned, migrated);
        EXPECT_LT(migrated, listening);

        struct Case {
            const char* name;
            const char* method;
            std::string target;
            std::map<std::string, std::string> headers;
            int status;
            std::string body;
        } cases[] = {
            {"dial plan without secret", "GET", "/wake/10", {}, 401, "no"},
            {"dial plan with an empty secret", "GET", "/lookup?secret=", {}, 401, "no"},
            {"web interface without session", "GET", "/api/calls", {}, 401, "sign in first"},
            {"web interface with an unknown session", "POST", "/api/logout", {{"cookie", "quolix_session=abc"}}, 401,
             "sign in first"},
            {"a screen press: the session before its content type", "POST", "/api/surface/action",
             {{"content-type", "text/plain"}}, 401, "sign in first"},
            {"plugin without token", "POST", "/api/plugin/action", {}, 401, "no"},
            {"plugin with an unknown token", "GET", "/api/plugin/state", {{"authorization", "Bearer abc"}}, 401, "no"},
            {"integration without secret", "GET", "/api/line/10", {}, 401, "no"},
            {"integration with an empty bearer", "GET", "/api/line/10", {{"authorization", "Bearer "}}, 401, "no"},
            {"no route and no interface", "GET", "/index.html", {}, 404, ""},
        };
        // Without an interface, "/" says where the interface's files go and where the API is described.
        auto page = http_request(port, "GET", "/");
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
        EXPECT_NE(page.body.find("QUOLIX_UI_DIR"), std::string::npos) << page.body;
        // It names the environment file this service reads, not the packaged one.
        EXPECT_NE(page.body.find("<code>" + (dir.path() / "none.env").string() + "</code>"), std::string::npos)
            << page.body;
        EXPECT_NE(page.body.find("href=\"/api/docs\""), std::string::npos) << page.body;
        // It says what the folder holds and how to sign in without it.
        EXPECT_NE(page.body.find("<code>index.html</code>"), std::string::npos) << page.body;
        EXPECT_NE(page.body.find("sign in with <code>POST /api/login</code>"), std::string::npos) << page.body;
        EXPECT_NE(page.body.find("<code>GET /api/surface</code>"), std::string::npos) << page.body;
        for (const auto& c : cases) {
            auto reply = http_request(port, c.method, c.target, c.headers);
            EXPECT_EQ(reply.status, c.status) << c.name;
            EXPECT_EQ(reply.body, c.body) << c.name;
            EXPECT_EQ(reply.header("cache-control"), std::nullopt) << c.name;
        }
        // Signing in needs no session; a browser that names no language is answered in English.
        auto refused = http_request(port, "POST", "/api/login", {{"content-type", "application/json"}},
                                    R"({"username": "nobody", "password": "guess"})");
        EXPECT_EQ(refused.status, 401);
        EXPECT_EQ(refused.body, "That username and password did not work.");
        EXPECT_TRUE(first.wait_for_err("refused   sign in for nobody from 127.0.0.1")) << first.err();

        // The open routes of the phone app and of phone setups.
        const std::map<std::string, std::string> json_type = {{"content-type", "application/json"}};
        auto hello = http_request(port, "POST", "/ruvato/event", json_type, R"({"event": "hello"})");
        EXPECT_EQ(hello.status, 200);
        EXPECT_EQ(hello.body, R"({"chat":false,"name":"quolix.local","workspace":true})");
        auto call = http_request(port, "POST", "/ruvato/event", json_type, R"({"event": "call"})");
        EXPECT_EQ(call.status, 401);
        EXPECT_EQ(call.body, "unpaired");
        auto setup = http_request(port, "GET", "/api/setup/0000");
        EXPECT_EQ(setup.status, 404);
        EXPECT_EQ(setup.body, "that setup was fetched already, or is older than ten minutes");

        // The plugin group's body limit: a known plugin sending one byte too many.
        database.execute("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('big', '" +
                         fingerprint_token("big-token") + "', '{act}')");
        auto large = http_request(port, "POST", "/api/plugin/action", {{"authorization", "Bearer big-token"}},
                                  std::string(29'360'129, 'x'));
        EXPECT_EQ(large.status, 413);
        // The same plugin presses an action through its door: decide answers, in English.
        auto pressed = http_request(port, "POST", "/api/plugin/action",
                                    {{"authorization", "Bearer big-token"}, {"content-type", "application/json"}},
                                    R"({"action": "trunk.fly"})");
        EXPECT_EQ(pressed.status, 200);
        EXPECT_EQ(pressed.body, R"({"applied":false,"refused":true,"said":"Nothing here does trunk.fly."})");
        EXPECT_TRUE(first.wait_for_out("plugin    big performed trunk.fly")) << first.out();
    }
    Child second({quolix_binary()}, env);
    ASSERT_TRUE(second.wait_for_err("listening on")) << second.err();
    EXPECT_EQ(second.err().find("applied migrations"), std::string::npos) << second.err();
}

TEST(Serve, AnAdministratorAppliesTheRoutingOnDemand) {
    TestDatabase database;
    TempDir dir;
    const std::uint16_t port = free_port();
    EnvChanges env = service_env(database, dir, port);
    FakeManager peer;
    peer.on("Reload", FakeManager::success());
    env["QUOLIX_AMI_ADDR"] = peer.address();
    env["QUOLIX_AMI_USER"] = peer.username();
    env["QUOLIX_AMI_SECRET"] = peer.secret();
    Child served({quolix_binary()}, env);
    ASSERT_TRUE(served.wait_for_err("listening on")) << served.err();
    // Signed in already: one administrator and one person without the right.
    database.execute(
        "INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'h', true), ('bob', 'h', false);"
        "INSERT INTO sessions (fingerprint, user_id, expires_at) SELECT '" + fingerprint_token("anna-session") +
        "', id, now() + interval '1 hour' FROM users WHERE username = 'anna';"
        "INSERT INTO sessions (fingerprint, user_id, expires_at) SELECT '" + fingerprint_token("bob-session") +
        "', id, now() + interval '1 hour' FROM users WHERE username = 'bob';");

    auto applied = http_request(port, "POST", "/api/apply", {{"cookie", "quolix_session=anna-session"}});
    EXPECT_EQ(applied.status, 200);
    EXPECT_EQ(applied.body, R"({"applied":true})");
    EXPECT_TRUE(served.wait_for_out("applied  the routing is live")) << served.out();
    EXPECT_EQ(peer.wait_for_request("Reload", 2).get("Module"), "app_voicemail");

    auto refused = http_request(port, "POST", "/api/apply",
                                {{"cookie", "quolix_session=bob-session"}, {"accept-language", "de"}}, "{}");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, R"({"applied":false,"why":"Das darf nur ein Administrator ändern."})");

    // A page of another site can post a plain form with the signed-in browser's cookie; the browser
    // names that site, and neither the routing nor the session is touched.
    for (const char* target : {"/api/apply", "/api/logout"}) {
        auto forged = http_request(port, "POST", target,
                                   {{"cookie", "quolix_session=anna-session"},
                                    {"origin", "https://evil.example"},
                                    {"content-type", "application/x-www-form-urlencoded"}},
                                   "go=1");
        EXPECT_EQ(forged.status, 403) << target << ": " << forged.body;
    }
    EXPECT_EQ(database.first_text("SELECT count(*) FROM sessions"), "2");

    // The listening socket lives on in the served child, so the manager fails mid-answer instead,
    // when a change of the dial plan needs it.
    peer.fault("Reload", FakeManager::Fault::close_mid_answer);
    database.execute("INSERT INTO ring_groups (number, label) VALUES ('600', 'Sales')");
    auto lost = http_request(port, "POST", "/api/apply", {{"cookie", "quolix_session=anna-session"}});
    const std::string why = "asterisk did not confirm the reload of pbx_config, nor when asked again: it ended the session";
    EXPECT_EQ(lost.status, 500);
    EXPECT_EQ(lost.body, R"({"applied":false,"why":")" + why + R"("})");
    EXPECT_TRUE(served.wait_for_err("LOST      apply  " + why)) << served.err();
}

// Dial plans of earlier versions sent the secret in the query or a header of its own; they are
// taken only until a dial plan that logs in is live in Asterisk. That is kept with the
// installation: a restart takes them no more, and only the login counts from its first request.
TEST(Serve, OnceTheDialPlanLogsInTheOlderFormsStayRefusedAcrossRestarts) {
    TestDatabase database(testing::Schema::migrated);
    TempDir dir;
    const std::uint16_t port = free_port();
    EnvChanges env = service_env(database, dir, port);
    env["QUOLIX_DIALPLAN_SECRET"] = "dial-plan-secret";
    FakeManager peer;
    peer.on("Reload", FakeManager::success());
    env["QUOLIX_AMI_ADDR"] = peer.address();
    env["QUOLIX_AMI_USER"] = peer.username();
    env["QUOLIX_AMI_SECRET"] = peer.secret();
    database.execute(
        "INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'h', true);"
        "INSERT INTO sessions (fingerprint, user_id, expires_at) SELECT '" + fingerprint_token("anna-session") +
        "', id, now() + interval '1 hour' FROM users WHERE username = 'anna';");
    struct Form {
        const char* name;
        std::string target;
        std::map<std::string, std::string> headers;
    };
    const Form forms[] = {
        {"the query's secret", "/lookup?secret=dial-plan-secret&number=0301234", {}},
        {"the secret's own header", "/lookup?number=0301234", {{"x-quolix-secret", "dial-plan-secret"}}},
        {"the login", "/lookup?number=0301234",
         {{"authorization", "Basic " + encode_base64("quolix:dial-plan-secret")}}},
    };
    // The statuses of the three forms, in turn.
    const auto statuses = [&] {
        std::vector<int> got;
        for (const Form& form : forms) got.push_back(http_request(port, "GET", form.target, form.headers).status);
        return got;
    };
    {
        Child served({quolix_binary()}, env);
        ASSERT_TRUE(served.wait_for_err("listening on")) << served.err();
        EXPECT_EQ(statuses(), (std::vector<int>{200, 200, 200})) << "before its own dial plan is live";
        auto applied = http_request(port, "POST", "/api/apply", {{"cookie", "quolix_session=anna-session"}});
        ASSERT_EQ(applied.body, R"({"applied":true})");
        EXPECT_EQ(statuses(), (std::vector<int>{401, 401, 200})) << "once it is";
    }
    Child restarted({quolix_binary()}, env);
    ASSERT_TRUE(restarted.wait_for_err("listening on")) << restarted.err();
    EXPECT_EQ(statuses(), (std::vector<int>{401, 401, 200})) << "after a restart, before any apply";
}

// Gone back to this release after a newer one ran: the start says that the database and the dial
// plan are the newer release's, and every refused call back of the dial plan is said in the log
// with its cause (once a minute for each cause).
TEST(Serve, ANewerReleasesDatabaseAndDialPlanAreSaidAtStartAndTheirRefusalsInTheLog) {
    TestDatabase database(testing::Schema::migrated);
    TempDir dir;
    const std::uint16_t port = free_port();
    EnvChanges env = service_env(database, dir, port);
    env["QUOLIX_DIALPLAN_SECRET"] = "dial-plan-secret";
    database.execute("INSERT INTO schema_migrations (version) VALUES ('9998_from_a_newer_release'), "
                     "('9999_from_a_newer_release');"
                     "INSERT INTO settings (key, value) VALUES ('dialplan_login', 'signed-v2')");
    Child served({quolix_binary()}, env);
    ASSERT_TRUE(served.wait_for_err("listening on")) << served.err();
    EXPECT_NE(served.err().find("WARNING   the database was migrated by a newer quolix than this one: it holds 2 "
                                "migrations this one does not know (9998_from_a_newer_release, "
                                "9999_from_a_newer_release)"),
              std::string::npos)
        << served.err();
    EXPECT_NE(served.err().find("WARNING   the dial plan Asterisk runs was written by a newer quolix (its login is "
                                "noted as \"signed-v2\", which this one does not know)"),
              std::string::npos)
        << served.err();

    EXPECT_EQ(http_request(port, "GET", "/lookup?number=0301234", {{"authorization", "Signed v2=abc"}}).status, 401);
    EXPECT_TRUE(served.wait_for_err("WARNING   a call back from the dial plan was refused: it logs in in a way this "
                                    "quolix does not know"))
        << served.err();
    EXPECT_EQ(http_request(port, "GET", "/lookup?secret=dial-plan-secret&number=0301234").status, 401)
        << "a newer release's dial plan logs in, so the older forms are not taken";
    EXPECT_TRUE(served.wait_for_err("WARNING   a call back from the dial plan was refused: it does not log in"))
        << served.err();
    EXPECT_EQ(http_request(port, "GET", "/lookup?number=0301234",
                           {{"authorization", "Basic " + encode_base64("quolix:dial-plan-secret")}})
                  .status,
              200);
}

// The report task's first pass runs at start-up: with a report due from hour 0, yesterday's
// report goes out at once, or is written down as not sent.
TEST(Serve, MailsTheDueReportAtStartUp) {
    testing::SmtpSink sink;
    for (bool mail_server : {true, false}) {
        TestDatabase database(testing::Schema::migrated);
        TempDir dir;
        const std::uint16_t port = free_port();
        EnvChanges env = service_env(database, dir, port);
        env["QUOLIX_LANGUAGE"] = "en";
        std::string settings = "INSERT INTO settings (key, value) VALUES ('report_when', 'daily'), ('report_hour', '0'),"
                               " ('report_mail', 'anna@example.org')";
        if (mail_server) {
            settings += ", ('mail_host', '127.0.0.1'), ('mail_port', '" + std::to_string(sink.port()) +
                        "'), ('mail_from', 'pbx@example.org'), ('mail_tls', 'none')";
        }
        database.execute(settings);
        Child served({quolix_binary()}, env);
        if (mail_server) {
            ASSERT_TRUE(served.wait_for_out("report    yesterday  sent to anna@example.org")) << served.err();
            const auto mails = sink.mails();
            ASSERT_EQ(mails.size(), 1u);
            EXPECT_NE(mails[0].data.find("Subject: quolix: calls, yesterday\r\n"), std::string::npos);
            EXPECT_NE(mails[0].data.find("filename=\"calls.csv\""), std::string::npos);
        } else {
            ASSERT_TRUE(served.wait_for_err(
                "report    yesterday  not sent: anna@example.org: no mail server is set up"))
                << served.err();
            pqxx::connection connection(database.conninfo());
            pqxx::nontransaction work(connection);
            EXPECT_TRUE(work.exec("SELECT 1 FROM settings WHERE key = 'report_out_at'").empty());
            EXPECT_FALSE(work.exec("SELECT 1 FROM settings WHERE key = 'report_sent_at'").empty());
        }
        EXPECT_EQ(served.err().find("not part of this build yet: the report mailer"), std::string::npos);
        EXPECT_EQ(served.err().find("not part of this build yet: the voicemail mailer"), std::string::npos);
    }
}

// Waits until the setting holds `want`; a trigger of the test's own tells every write to settings,
// so the wait needs no polling. False when that did not happen within `limit`.
bool await_setting(const TestDatabase& database, const std::string& key, const std::string& want,
                   std::chrono::seconds limit = std::chrono::seconds(30)) {
    class Told final : public pqxx::notification_receiver {
    public:
        using notification_receiver::notification_receiver;
        void operator()(const std::string&, int) override {}
    };
    pqxx::connection connection(database.conninfo());
    pqxx::nontransaction(connection).exec(
        "CREATE OR REPLACE FUNCTION tell_settings() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN PERFORM pg_notify('settings_written', NEW.key); RETURN NEW; END $$;"
        "CREATE OR REPLACE TRIGGER tell_settings AFTER INSERT OR UPDATE ON settings "
        "FOR EACH ROW EXECUTE FUNCTION tell_settings()");
    Told told(connection, "settings_written");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        auto rows = pqxx::nontransaction(connection).exec_params("SELECT value FROM settings WHERE key = $1", key);
        if (!rows.empty() && rows[0][0].as<std::string>() == want) return true;
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        connection.await_notification(left.count(), 0);
    }
}

// The watch of a served instance, a pass a second after a quiet second: Asterisk refuses the
// login, so the trouble is mailed, posted and written down once two judged passes agree; a
// restart does not tell it again; once Asterisk takes the login it is well again.
TEST(Serve, TheWatchTellsATroubleOnceAcrossRestarts) {
    testing::SmtpSink sink;
    testing::FakeHttpPeer hook;
    FakeManager peer;
    TestDatabase database(testing::Schema::migrated);
    TempDir dir;
    const std::uint16_t port = free_port();
    EnvChanges env = service_env(database, dir, port);
    env["QUOLIX_LANGUAGE"] = "en";
    env["QUOLIX_SIP_DOMAIN"] = "pbx.example";
    env["QUOLIX_WATCH_QUIET"] = "1";
    env["QUOLIX_WATCH_EVERY"] = "1";
    env["QUOLIX_ALERT_URL"] = hook.url("/hook?token=t0k3n");
    env["QUOLIX_AMI_ADDR"] = peer.address();
    env["QUOLIX_AMI_USER"] = peer.username();
    env["QUOLIX_AMI_SECRET"] = "not-the-secret";
    env["QUOLIX_BACKUPS"] = (dir.path() / "backups").string();
    env["QUOLIX_BACKUP_TO"] = std::nullopt;
    env["QUOLIX_BACKUP_COMMAND"] = std::nullopt;
    database.execute("INSERT INTO settings (key, value) VALUES ('mail_host', '127.0.0.1'), ('mail_port', '" +
                     std::to_string(sink.port()) +
                     "'), ('mail_from', 'pbx@example.org'), ('mail_tls', 'none'), ('report_mail', 'anna@example.org')");
    {
        Child first({quolix_binary()}, env);
        // Asterisk answers and refuses the secret: told as that, with the variable and the restart.
        ASSERT_TRUE(first.wait_for_out("watch     Asterisk: Asterisk answers the manager connection and refuses the "
                                       "login: the secret it holds is not QUOLIX_AMI_SECRET, most often because it "
                                       "has not read the manager.conf written with it. Restart Asterisk (systemctl "
                                       "restart asterisk); until then nothing here knows what the phones are doing "
                                       "and no call is being recorded or counted.\nwatch     posted the alert\n"))
            << first.out() << first.err();
        ASSERT_TRUE(await_setting(database, "watch_open", R"({"asterisk":"Asterisk"})"));
        const auto mails = sink.mails();
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_NE(mails[0].data.find("Subject: quolix pbx.example: Asterisk\r\n"), std::string::npos);
        const auto posted = hook.wait_for_request();
        EXPECT_EQ(posted.target, "/hook?token=t0k3n");
        EXPECT_EQ(posted.body,
                  R"({"check":"asterisk","installation":"pbx.example","state":"wrong","text":"quolix pbx.example: )"
                  R"(Asterisk: Asterisk answers the manager connection and refuses the login: the secret it holds is )"
                  R"(not QUOLIX_AMI_SECRET, most often because it has not read the manager.conf written with it. )"
                  R"(Restart Asterisk (systemctl restart asterisk); until then nothing here knows what the phones )"
                  R"(are doing and no call is being recorded or counted."})");
        EXPECT_EQ(first.err().find("not part of this build yet: the watch"), std::string::npos);
    }

    // A restart while the trouble lasts tells it no more. A second trouble, told only after two
    // judged passes, shows that those passes went by.
    env["QUOLIX_BACKUP_TO"] = "nowhere that reads";
    {
        Child second({quolix_binary()}, env);
        ASSERT_TRUE(second.wait_for_out("watch     Backup: A destination is set on this machine that cannot be read, "
                                        "so the backup goes nowhere.\nwatch     posted the alert\n"))
            << second.out() << second.err();
        EXPECT_EQ(second.out().find("watch     Asterisk"), std::string::npos) << second.out();
        ASSERT_TRUE(await_setting(database, "watch_open", R"({"asterisk":"Asterisk","backup":"Backup"})"));
        EXPECT_EQ(hook.requests().size(), 2u);
        EXPECT_EQ(sink.mails().size(), 2u);
    }

    // Asterisk takes the login and the destination is gone: both are well again, in key order.
    env["QUOLIX_AMI_SECRET"] = peer.secret();
    env["QUOLIX_BACKUP_TO"] = std::nullopt;
    {
        Child third({quolix_binary()}, env);
        ASSERT_TRUE(third.wait_for_out("watch     Asterisk is well again.\nwatch     posted the alert\n"
                                       "watch     Backup is well again.\nwatch     posted the alert\n"))
            << third.out() << third.err();
        ASSERT_TRUE(await_setting(database, "watch_open", "{}"));
        const auto requests = hook.requests();
        ASSERT_EQ(requests.size(), 4u);
        EXPECT_NE(requests[2].body.find(R"("check":"asterisk")"), std::string::npos);
        EXPECT_NE(requests[2].body.find(R"("state":"better")"), std::string::npos);
    }
}

TEST(Serve, ServesTheInterfaceWithoutCaching) {
    TestDatabase database;
    TempDir dir;
    const std::uint16_t port = free_port();
    EnvChanges env = service_env(database, dir, port);
    dir.write("ui/index.html", "<h1>quolix</h1>");
    env["QUOLIX_UI_DIR"] = (dir.path() / "ui").string();
    Child served({quolix_binary()}, env);
    ASSERT_TRUE(served.wait_for_err("listening on")) << served.err();
    EXPECT_NE(served.err().find("serving the interface from " + (dir.path() / "ui").string()), std::string::npos);
    auto index = http_request(port, "GET", "/");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.body, "<h1>quolix</h1>");
    EXPECT_EQ(index.header("cache-control"), "no-cache");
    auto refused = http_request(port, "GET", "/api/surface");
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.header("cache-control"), "no-cache");
}

// The plugin guide's example, run as written against the served program: the command line it
// gives makes the token, and its example of registering hooks is taken with that token.
TEST(Serve, ThePluginGuidesHooksExampleWorksWithTheGuidesToken) {
    const std::string guide =
        testing::read_file(std::filesystem::path(testing::quolix_source_dir()) / "docs" / "plugins.md");
    const std::string command_start = "\n    quolix plugin ";
    const std::size_t command_at = guide.find(command_start);
    ASSERT_NE(command_at, std::string::npos);
    const std::string command =
        guide.substr(command_at + 5, guide.find('\n', command_at + 1) - command_at - 5);  // "quolix plugin crm …"
    std::vector<std::string> args = {quolix_binary()};
    std::istringstream words(command.substr(std::string("quolix ").size()));
    for (std::string word; words >> word;) args.push_back(word);
    const std::size_t example_at = guide.find("    POST /api/plugin/hooks");
    ASSERT_NE(example_at, std::string::npos);
    const std::size_t body_at = guide.find("    {", example_at);
    std::string body;
    std::istringstream lines(guide.substr(body_at, guide.find("\n\n", body_at) - body_at));
    for (std::string line; std::getline(lines, line);) body += line + "\n";

    TestDatabase database;
    TempDir dir;
    const std::uint16_t port = free_port();
    EnvChanges env = service_env(database, dir, port);
    Child served({quolix_binary()}, env);
    ASSERT_TRUE(served.wait_for_err("listening on")) << served.err();
    const auto made = run_process(args, env);
    ASSERT_EQ(made.status, 0) << command << ": " << made.err;
    std::string token = made.out;
    while (!token.empty() && (token.back() == '\n' || token.back() == ' ')) token.pop_back();

    auto registered = http_request(port, "POST", "/api/plugin/hooks",
                                   {{"authorization", "Bearer " + token}, {"content-type", "application/json"}}, body);
    EXPECT_EQ(registered.status, 200) << command << "\n" << body << registered.body;
    EXPECT_NE(registered.body.find(R"("registered":["events_url","surface_url","lookup_url"])"), std::string::npos)
        << registered.body;
}

TEST(Serve, AnInterfaceFolderThatIsNotThereIsSaidAndNotServed) {
    TestDatabase database;
    TempDir dir;
    const std::uint16_t port = free_port();
    EnvChanges env = service_env(database, dir, port);
    env["QUOLIX_UI_DIR"] = dir.write("a-file", "x").string();
    Child served({quolix_binary()}, env);
    ASSERT_TRUE(served.wait_for_err("listening on")) << served.err();
    EXPECT_NE(served.err().find("no interface at " + env["QUOLIX_UI_DIR"].value() +
                                ": the API still works, there is just nothing to look at"),
              std::string::npos);
    EXPECT_NE(http_request(port, "GET", "/").body.find("QUOLIX_UI_DIR"), std::string::npos);
    EXPECT_EQ(http_request(port, "GET", "/index.html").status, 404);
}

TEST(Serve, TakesCallbacksFromTheDialPlanAndStartsTheDialer) {
    TestDatabase database;
    TempDir dir;
    const std::uint16_t port = free_port();
    EnvChanges env = service_env(database, dir, port);
    env["QUOLIX_DIALPLAN_SECRET"] = "dial-plan-secret";
    Child served({quolix_binary()}, env);
    ASSERT_TRUE(served.wait_for_err("listening on")) << served.err();
    EXPECT_EQ(served.err().find("the callback dialer"), std::string::npos) << served.err();
    // The office dials numbers beginning with 0 out over a trunk of its own, so the number is one
    // it can call back.
    database.execute(
        "INSERT INTO trunks (name, host, username, secret, is_active) VALUES ('carrier', 'sip.example.org', 'u', "
        "'s', true);"
        "INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks, caller_id, position, strip, prepend, "
        "note, is_active) VALUES ('_0X.', 'carrier', '', '', 1, 0, '', '', true);"
        "INSERT INTO call_queues (number, offer_callback) VALUES ('700', true)");
    auto asked = http_request(port, "GET", "/callback?secret=dial-plan-secret&queue=700&number=%2B49%20171%202345678");
    EXPECT_EQ(asked.status, 200);
    EXPECT_EQ(asked.body, "ok");
    EXPECT_EQ(asked.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_TRUE(served.wait_for_out("callback  01712345678 asked, from queue 700")) << served.out();
    pqxx::connection c(database.conninfo());
    pqxx::nontransaction work(c);
    EXPECT_EQ(work.exec1("SELECT count(*) FROM callbacks WHERE number = '01712345678' AND done_at IS NULL")[0].as<int>(), 1);
}

// The dial plan wakes a sleeping phone before it rings it: the push service is asked with the
// phone's alias, the phone registers again, and the administrators see it with its alias.
TEST(Serve, WakesAPhoneThroughThePushServiceAndListsItsAlias) {
    TestDatabase database(testing::Schema::migrated);
    database.execute(
        "INSERT INTO endpoints (extension, display_name, secret) VALUES ('101', 'Anna', 's');"
        "INSERT INTO ps_contacts (id, endpoint, uri, expiration_time) VALUES "
        "('c1', '101', 'sip:101@10.0.0.5:5072^3Bpn-prid=alias-101', extract(epoch FROM now())::bigint + 1000);"
        "INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'h', true);"
        "INSERT INTO sessions (fingerprint, user_id, expires_at) SELECT '" + fingerprint_token("anna-session") +
        "', id, now() + interval '1 hour' FROM users WHERE username = 'anna';");
    // The phone registers again as soon as the push service has it woken.
    FakeHttpPeer push([&database](const FakeHttpPeer::Request&) {
        database.execute("INSERT INTO ps_contacts (id, endpoint, uri, expiration_time) VALUES "
                         "('c2', '101', 'sip:101@10.0.0.9:5072^3Bpn-prid=alias-101', "
                         "extract(epoch FROM now())::bigint + 2000)");
        return FakeHttpPeer::Answer{.status = 200};
    });
    TempDir dir;
    const std::uint16_t port = free_port();
    EnvChanges env = service_env(database, dir, port);
    env["QUOLIX_DIALPLAN_SECRET"] = "dial-plan-secret";
    env["QUOLIX_WAKE_URL"] = push.url("/v1/wake");
    env["QUOLIX_WAKE_TOKEN"] = "push-token";
    env["QUOLIX_SIP_DOMAIN"] = "pbx.example";
    Child served({quolix_binary()}, env);
    ASSERT_TRUE(served.wait_for_err("listening on")) << served.err();
    EXPECT_EQ(served.err().find("the wake-alias refresh"), std::string::npos) << served.err();

    auto woken = http_request(port, "GET", "/wake/101?secret=dial-plan-secret&caller=030123&call_id=c1");
    EXPECT_EQ(woken.status, 200);
    EXPECT_EQ(woken.body, "woken");
    EXPECT_EQ(woken.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_TRUE(served.wait_for_out("wake      101  woken")) << served.out();
    const auto request = push.wait_for_request();
    EXPECT_EQ(request.header("authorization"), "Bearer push-token");
    EXPECT_EQ(request.body,
              R"({"body":"","call_id":"c1","dedup":"","from":"","kind":"call","pbx_domain":"pbx.example",)"
              R"("pn_prid":"alias-101","pn_provider":"apns","sender":"030123","to":"101"})");

    auto listed = http_request(port, "GET", "/api/endpoints", {{"cookie", "quolix_session=anna-session"}});
    EXPECT_EQ(listed.status, 200);
    EXPECT_EQ(listed.body,
              R"([{"display_name":"Anna","extension":"101","mobile":false,"registered":true,)"
              R"("wake_alias":"alias-101","wake_driver":"ruvato-gateway"}])");
    EXPECT_EQ(database.first_text("SELECT alias FROM wake_aliases WHERE extension = '101'"), "alias-101");
}

TEST(Serve, UnreachableDatabaseEndsWithErrorAndStatusOne) {
    TempDir dir;
    TestDatabase database;
    EnvChanges env = service_env(database, dir, free_port());
    env["QUOLIX_DB"] = "host=127.0.0.1 port=" + std::to_string(free_port()) + " user=quolix dbname=quolix connect_timeout=5";
    auto result = run_process({quolix_binary()}, env);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Error: "), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("listening on"), std::string::npos);
}

TEST(Serve, ADatabaseThatGoesAwayEndsTheProcessWithStatusOne) {
    TestDatabase database;
    TempDir dir;
    const EnvChanges env = service_env(database, dir, free_port());
    Child served({quolix_binary()}, env);
    ASSERT_TRUE(served.wait_for_err("listening on")) << served.err();
    database.execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'served_" +
                     database.name() + "'");
    auto status = served.wait_exit();
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 1);
    EXPECT_NE(served.err().find("database connection lost: "), std::string::npos) << served.err();
}

TEST(Serve, AnAddressInUseEndsWithStatusOneBeforeListening) {
    TestDatabase database;
    TempDir dir;
    const std::uint16_t port = free_port();
    const EnvChanges env = service_env(database, dir, port);
    Child first({quolix_binary()}, env);
    ASSERT_TRUE(first.wait_for_err("listening on")) << first.err();
    auto second = run_process({quolix_binary()}, env);
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("Error: "), std::string::npos) << second.err;
    EXPECT_EQ(second.err.find("listening on"), std::string::npos);
}

// The manager's messages of one channel event.
std::string call_message(const std::string& event, const std::string& unique, const std::string& linked,
                         const std::string& channel, const std::string& more) {
    return "Event: " + event + "\r\nChannel: " + channel + "\r\nUniqueid: " + unique + "\r\nLinkedid: " + linked +
           "\r\n" + more + "\r\n";
}

TEST(Serve, FollowsACallIntoTheCallsTable) {
    TestDatabase database;
    TempDir dir;
    testing::FakeManager peer;
    const std::uint16_t port = free_port();
    EnvChanges env = service_env(database, dir, port);
    env["QUOLIX_AMI_ADDR"] = peer.address();
    env["QUOLIX_AMI_USER"] = peer.username();
    env["QUOLIX_AMI_SECRET"] = peer.secret();
    dir.write("recordings/quolix-1765000000.1.wav", std::string(100, 'r'));
    dir.write("recordings/quolix-1765000000.9.wav", std::string(10, 'r'));
    Child served({quolix_binary()}, env);
    ASSERT_TRUE(served.wait_for_err("listening on")) << served.err();
    peer.wait_for_request("QueueStatus");
    EXPECT_TRUE(served.wait_for_err("reading events from " + peer.address() + " as quolix")) << served.err();

    const std::string trunk = "PJSIP/telekom-00000001";
    const std::string phone = "PJSIP/101-00000002";
    peer.push_raw(call_message("Newchannel", "1765000000.1", "1765000000.1", trunk, "CallerIDNum: +49 30 1234567\r\n") +
                  call_message("Newchannel", "1765000000.2", "1765000000.1", phone,
                               "Context: quolix-internal\r\nExten: 101\r\n") +
                  call_message("Newstate", "1765000000.2", "1765000000.1", phone, "ChannelStateDesc: Ringing\r\n") +
                  call_message("BridgeEnter", "1765000000.2", "1765000000.1", phone, "") +
                  call_message("Hangup", "1765000000.2", "1765000000.1", phone, "Cause: 16\r\n") +
                  call_message("Hangup", "1765000000.1", "1765000000.1", trunk, "Cause: 16\r\n") +
                  // A second call ends after the first; the store says so once the first is stored.
                  call_message("Hangup", "1765000000.9", "1765000000.9", trunk, "Cause: 17\r\n"));
    ASSERT_TRUE(served.wait_for_out("ended     1765000000.1  from +49 30 1234567 to 101  answered by a person  ring "))
        << served.out();
    ASSERT_TRUE(served.wait_for_err("recording for 1765000000.9 holds no audio, so nothing is written down"))
        << served.err();
    EXPECT_NE(served.out().find("ringing   1765000000.1  from +49 30 1234567 to 101\n"), std::string::npos);
    EXPECT_NE(served.out().find("answered  1765000000.1  by 101\n"), std::string::npos);

    pqxx::connection connection(database.conninfo());
    pqxx::nontransaction work(connection);
    auto call = work.exec1(
        "SELECT from_number, dialled, answered_by, hangup_cause, ended_at IS NOT NULL AS ended, "
        "talk_ms IS NOT NULL AS talked FROM calls WHERE id = '1765000000.1'");
    EXPECT_EQ(call["from_number"].as<std::string>(), "0301234567");
    EXPECT_EQ(call["dialled"].as<std::string>(), "101");
    EXPECT_EQ(call["answered_by"].as<std::string>(), "101");
    EXPECT_EQ(call["hangup_cause"].as<std::string>(), "16");
    EXPECT_TRUE(call["ended"].as<bool>());
    EXPECT_TRUE(call["talked"].as<bool>());
    auto recording = work.exec1("SELECT file, bytes FROM recordings WHERE call_id = '1765000000.1'");
    EXPECT_EQ(recording["file"].as<std::string>(), "quolix-1765000000.1.wav");
    EXPECT_EQ(recording["bytes"].as<long long>(), 100);
    EXPECT_EQ(work.exec1("SELECT count(*) FROM recordings")[0].as<int>(), 1);
}

TEST(Serve, HttpsFollowsTheEnvironmentThenTheStoredDomain) {
    TestDatabase database(testing::Schema::migrated);
    database.execute("INSERT INTO settings (key, value) VALUES ('https_domain', 'pbx.example')");
    TempDir dir;
    // The stored domain is served on port 443, or said not to be when another holds that port.
    const std::string stored_domain_line = "for pbx.example";
    const auto stored_domain_used = [](const std::string& err) {
        return err.find("https on 0.0.0.0:443, with a Let's Encrypt certificate for pbx.example kept in ") !=
                   std::string::npos ||
               err.find("https for pbx.example not started: Port 443 could not be opened: ") != std::string::npos;
    };
    const auto https_state = [&] {
        pqxx::connection connection(database.conninfo());
        pqxx::nontransaction work(connection);
        const pqxx::result rows = work.exec("SELECT value FROM settings WHERE key = 'https_state'");
        return rows.empty() ? std::string() : rows[0][0].as<std::string>();
    };
    const auto domain_state = [](const std::string& state) {
        return state.find("pbx.example") != std::string::npos || state.starts_with("Port 443 could not be opened: ");
    };
    struct Case {
        const char* name;
        EnvChanges https;
        std::vector<std::string> said;
        bool stored_domain_used;
    };
    const Case cases[] = {
        {"nothing in the environment", {}, {}, true},
        {"settings in the environment",
         {{"QUOLIX_HTTPS_ADDR", "127.0.0.1:0"}, {"QUOLIX_TLS_CERT", "/c.pem"}, {"QUOLIX_TLS_KEY", "/k.pem"}},
         {"https not serving any more: Https stopped: the certificate file /c.pem could not be read"},
         false},
        {"variables that do not work",
         {{"QUOLIX_HTTPS_ADDR", "127.0.0.1:8443"}, {"QUOLIX_TLS_CERT", "/c.pem"}},
         {"certificate: Https did not start: QUOLIX_TLS_CERT and QUOLIX_TLS_KEY go together; only one of them is set"},
         true},
    };
    for (const Case& c : cases) {
        const std::uint16_t port = free_port();
        EnvChanges env = service_env(database, dir, port);
        env["QUOLIX_LANGUAGE"] = "en";
        for (const auto& [name, value] : c.https) env[name] = value;
        Child served({quolix_binary()}, env);
        ASSERT_TRUE(served.wait_for_err("listening on")) << c.name << "\n" << served.err();
        for (const std::string& line : c.said) EXPECT_TRUE(served.wait_for_err(line)) << c.name << "\n" << served.err();
        if (c.stored_domain_used) {
            EXPECT_TRUE(served.wait_for_err(stored_domain_line)) << c.name << "\n" << served.err();
            EXPECT_TRUE(stored_domain_used(served.err())) << c.name << "\n" << served.err();
        }
        EXPECT_EQ(http_request(port, "GET", "/wake/10").status, 401) << c.name;
        if (c.stored_domain_used) {
            // The stored domain's HTTPS records its state on a task of its own, after its line is
            // printed: wait until that record is in before the process is stopped.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!domain_state(https_state()) && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        served.kill();
        if (!c.stored_domain_used) EXPECT_FALSE(stored_domain_used(served.err())) << c.name;
        // HTTPS is said to be on only once it is: never for files it cannot read.
        EXPECT_EQ(served.err().find("https on 127.0.0.1"), std::string::npos) << c.name;
    }
    // The refusal was the certificate's state (said above), until the stored domain's HTTPS
    // recorded its own.
    const std::string state = https_state();
    EXPECT_TRUE(domain_state(state)) << state;
}

// HTTPS from certificate files beside HTTP: the same answers over both doors; a port it cannot
// open or files that make no configuration are said and recorded, and HTTP goes on alone.
TEST(Serve, HttpsFromFilesServesBesideHttp) {
    TestDatabase database(testing::Schema::migrated);
    TempDir dir;
    const auto made = testing::make_test_certificate("127.0.0.1", std::chrono::hours(24 * 90));
    const std::string cert = dir.write("tls/cert.pem", made.cert_pem).string();
    const std::string key = dir.write("tls/secret-key.pem", made.key_pem).string();
    const std::string two_keys = dir.write("tls/two-keys.pem", made.key_pem + made.key_pem).string();
    auto https_state = [&] {
        pqxx::connection connection(database.conninfo());
        pqxx::nontransaction work(connection);
        return work.exec1("SELECT value FROM settings WHERE key = 'https_state'")[0].as<std::string>();
    };
    // The state is recorded after its line is printed: waits (with room) until it is `sentence`.
    auto https_state_is = [&](const std::string& sentence) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (https_state() != sentence && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return https_state() == sentence;
    };
    auto start = [&](std::uint16_t http_port, const std::string& https_address, const std::string& key_file) {
        EnvChanges env = service_env(database, dir, http_port);
        env["QUOLIX_LANGUAGE"] = "en";
        env["QUOLIX_HTTPS_ADDR"] = https_address;
        env["QUOLIX_TLS_CERT"] = cert;
        env["QUOLIX_TLS_KEY"] = key_file;
        return std::make_unique<Child>(std::vector<std::string>{quolix_binary()}, env);
    };

    {
        const std::uint16_t port = free_port();
        const std::uint16_t https_port = free_port();
        auto served = start(port, "127.0.0.1:" + std::to_string(https_port), key);
        ASSERT_TRUE(served->wait_for_err("https on 127.0.0.1:" + std::to_string(https_port) +
                                         ", with the certificate in " + cert))
            << served->err();
        ASSERT_TRUE(served->wait_for_err("listening on")) << served->err();
        // The HTTPS listener is bound right after its line is printed: wait until it takes connections.
        testing::TlsReply over_tls;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(over_tls = testing::tls_request(https_port, made.cert_pem, "GET", "/wake/10")).handshake_done &&
               std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(over_tls.handshake_done) << over_tls.handshake_error << "\n" << served->err();
        const auto plain = http_request(port, "GET", "/wake/10");
        EXPECT_EQ(over_tls.status, 401u);
        EXPECT_EQ(plain.status, 401);
        EXPECT_EQ(over_tls.body, plain.body) << "the same router behind both doors";

        // With HTTPS on, plain HTTP from afar may not sign in; over TLS the password is checked.
        const std::string login = R"({"username":"nobody","password":"wrong"})";
        EXPECT_EQ(http_request(port, "POST", "/api/login",
                               {{"host", "pbx.example"}, {"content-type", "application/json"}}, login)
                      .status,
                  403);
        EXPECT_EQ(testing::tls_request(https_port, made.cert_pem, "POST", "/api/login", {"http/1.1"}, "pbx.example",
                                       login)
                      .status,
                  401u);
        served->kill();
        EXPECT_EQ(served->err().find(key), std::string::npos) << "the key's path is never printed";
    }
    {
        // A port already taken.
        boost::asio::io_context context;
        boost::asio::ip::tcp::acceptor held(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
        const std::uint16_t port = free_port();
        auto served = start(port, "127.0.0.1:" + std::to_string(held.local_endpoint().port()), key);
        const std::string sentence =
            "Port " + std::to_string(held.local_endpoint().port()) + " could not be opened: address in use";
        EXPECT_TRUE(served->wait_for_err("WARNING   https not started: " + sentence)) << "a line the guide's WARNING finds: " << served->err();
        EXPECT_EQ(http_request(port, "GET", "/wake/10").status, 401) << "HTTP goes on alone";
        EXPECT_TRUE(https_state_is(sentence)) << https_state();
        EXPECT_EQ(served->err().find("certificate: " + sentence), std::string::npos) << "said once: " << served->err();
        served->kill();
    }
    {
        // A key file with two keys: HTTPS ends, the process serves on.
        const std::uint16_t port = free_port();
        auto served = start(port, "127.0.0.1:" + std::to_string(free_port()), two_keys);
        const std::string sentence = "Https stopped: the key file holds more than one private key";
        ASSERT_TRUE(served->wait_for_err("https not serving any more: " + sentence)) << served->err();
        EXPECT_EQ(http_request(port, "GET", "/wake/10").status, 401) << "HTTP goes on alone";
        EXPECT_TRUE(https_state_is(sentence)) << https_state();
        EXPECT_EQ(served->err().find("certificate: " + sentence), std::string::npos) << "said once: " << served->err();
        EXPECT_FALSE(served->wait_exit(std::chrono::milliseconds(0))) << "the process keeps running";
        served->kill();
    }
    {
        // An address with a port past 65535 is refused by name, not as a port that did not open.
        const std::uint16_t port = free_port();
        auto served = start(port, "127.0.0.1:99999", key);
        const std::string sentence = "Https did not start: QUOLIX_HTTPS_ADDR is \"127.0.0.1:99999\", which is no address "
                                     "to listen on: write host:port with a port up to 65535, such as 0.0.0.0:443";
        ASSERT_TRUE(served->wait_for_err("certificate: " + sentence)) << served->err();
        EXPECT_TRUE(https_state_is(sentence)) << https_state();
        served->kill();
    }
}

// A start without HTTPS records nothing of its own: the failure an earlier start recorded is not
// shown any more.
TEST(Serve, AFailedHttpsStartIsForgottenByAStartWithoutHttps) {
    TestDatabase database(testing::Schema::migrated);
    TempDir dir;
    database.execute("INSERT INTO settings (key, value) VALUES ('https_state', 'Https did not start: earlier')");
    auto https_state = [&] { return database.first_text("SELECT value FROM settings WHERE key = 'https_state'"); };
    Child served({quolix_binary()}, service_env(database, dir, free_port()));
    ASSERT_TRUE(served.wait_for_err("listening on")) << served.err();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!https_state().empty() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(https_state(), "");
}

TEST(Serve, SweepsOldDataAtStartUp) {
    TestDatabase database(testing::Schema::migrated);
    TempDir dir;
    database.execute(R"(
        INSERT INTO users (username, password_hash) VALUES ('anna', 'x');
        INSERT INTO sessions (fingerprint, user_id, expires_at) VALUES ('old', 1, now() - interval '1 minute');
        INSERT INTO recordings (call_id, file, started_at) VALUES ('c1', 'c1.wav', now() - interval '91 days');
    )");
    const std::filesystem::path audio = dir.write("recordings/c1.wav", "RIFF");
    EnvChanges env = service_env(database, dir, free_port());
    env["QUOLIX_BACKUP_EVERY"] = std::nullopt;
    env["QUOLIX_STANDBY_FOR"] = std::nullopt;
    Child served({quolix_binary()}, env);
    ASSERT_TRUE(served.wait_for_out("swept     1 sessions, 0 pairings, 0 calls, 1 recordings, 0 plugins, 0 messages"))
        << served.out() << served.err();
    EXPECT_FALSE(std::filesystem::exists(audio));
    ASSERT_TRUE(served.wait_for_err("listening on")) << served.err();
    EXPECT_EQ(served.err().find("the retention sweep"), std::string::npos) << served.err();
    EXPECT_EQ(served.err().find("scheduled backups"), std::string::npos) << served.err();
}

TEST(Serve, AStoredSipDomainWinsAtStartEvenWhenEmpty) {
    TestDatabase database(testing::Schema::migrated);
    auto db = DbClient::connect(database.conninfo(), 1);
    ASSERT_TRUE(db) << db.error().text();
    auto starting = [&] {
        std::string domain;
        run_task([&]() -> Task<> { domain = co_await starting_sip_domain(**db, "from-env.local"); });
        return domain;
    };
    EXPECT_EQ(starting(), "from-env.local") << "nothing stored";
    database.execute("INSERT INTO settings (key, value) VALUES ('sip_domain', 'stored.example')");
    EXPECT_EQ(starting(), "stored.example");
    database.execute("UPDATE settings SET value = '' WHERE key = 'sip_domain'");
    EXPECT_EQ(starting(), "") << "a stored empty domain replaces the environment's all the same";
}

// Arrays inside each other, `depth` deep, as the value of an action's argument.
std::string nested_action(std::size_t depth) {
    return R"({"action":"x.y","arguments":{"a":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
}

// Waits until the server has closed `expected` of the connections (for at most `room`), then
// looks `beyond` longer for any it closes past them; how many it closed.
std::size_t count_closed(const std::vector<std::unique_ptr<RawConnection>>& connections, std::size_t expected,
                         std::chrono::milliseconds room, std::chrono::milliseconds beyond) {
    std::vector<pollfd> waiting;
    for (const auto& connection : connections) waiting.push_back({connection->fd(), POLLIN, 0});
    std::size_t closed = 0;
    // Takes what the connections have, waiting until `until` at most; false once it passed with nothing.
    const auto look = [&](std::chrono::steady_clock::time_point until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(waiting.data(), waiting.size(), static_cast<int>(left.count())) <= 0) return false;
        for (pollfd& connection : waiting) {
            if (connection.revents == 0) continue;
            char byte;
            if (::recv(connection.fd, &byte, 1, 0) <= 0) {
                ++closed;
                connection.fd = -1;  // poll skips it from now on
            }
        }
        return true;
    };
    const auto give_up = std::chrono::steady_clock::now() + room;
    while (closed < expected && look(give_up)) {
    }
    const auto enough = std::chrono::steady_clock::now() + beyond;
    while (look(enough)) {
    }
    return closed;
}

// Probes from outside as a hostile plugin or client would, with the production limits: after each,
// the process still runs and still answers.
TEST(Serve, NoBodyOrSenderTakesTheServiceDown) {
    using namespace std::chrono_literals;
    TestDatabase database;
    TempDir dir;
    const std::uint16_t port = free_port();
    Child served({quolix_binary()}, service_env(database, dir, port));
    ASSERT_TRUE(served.wait_for_err("listening on")) << served.err();
    database.execute("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('actor', '" +
                     fingerprint_token("actor-token") + "', '{act}'), ('bare', '" + fingerprint_token("bare-token") +
                     "', '{}')");
    auto still_serving = [&] {
        return !served.wait_exit(1ms) && ::kill(served.pid(), 0) == 0 &&
               http_request(port, "GET", "/wake/10").status == 401;
    };
    auto post = [&](const std::string& target, const std::string& token, const std::string& body) {
        return http_request(port, "POST", target,
                            {{"authorization", "Bearer " + token}, {"content-type", "application/json"}}, body);
    };

    // A body that drips, before any credential is looked at: its deadline runs while the other
    // probes go on.
    RawConnection dripping(port);
    const auto drip_started = std::chrono::steady_clock::now();
    ASSERT_TRUE(dripping.send("POST /api/login HTTP/1.1\r\nhost: t\r\ncontent-type: application/json\r\n"
                              "content-length: 1000\r\n\r\n{"));

    struct Case {
        const char* name;
        std::string target;
        std::string token;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"nested 80,000 deep through the action door", "/api/plugin/action", "actor-token", nested_action(80'000), 400},
        {"nested 30,000 deep through the hooks door", "/api/plugin/hooks", "bare-token", nested_action(30'000), 400},
        {"28 MiB of brackets through the hooks door", "/api/plugin/hooks", "bare-token",
         std::string(29'360'128, '['), 413},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(post(c.target, c.token, c.body).status, c.status) << c.name;
        EXPECT_TRUE(still_serving()) << c.name;
    }

    // Large bodies of brackets and of empty objects: refused, and their memory goes back.
    std::string empty_objects = "[{}";
    while (empty_objects.size() < 29'000'000) empty_objects += ",{}";
    for (const std::string& body : {std::string(29'360'128, '['), empty_objects + "]"}) {
        const long idle = status_kib(served.pid());
        const auto reply = post("/api/plugin/action", "actor-token", body);
        EXPECT_EQ(reply.status, 400) << reply.body;
        EXPECT_LT(status_kib(served.pid()), idle + 16 * 1024) << "idle at " << idle << " KiB";
        EXPECT_TRUE(still_serving());
    }

    // Nobody reads the service's output any more: its lines are lost, the service is not.
    served.close_output();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(post("/api/plugin/action", "actor-token", R"({"action": "trunk.fly"})").status, 200);
        EXPECT_TRUE(still_serving());
    }

    // More connections than the server keeps, from one address: it holds its share of them, its
    // newest ones taking the places of those that waited longest, and the others are served.
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (std::size_t i = 0; i < web::default_max_connections + 20; ++i) {
        crowd.push_back(std::make_unique<RawConnection>(port, "127.0.0.2"));
        ASSERT_TRUE(crowd.back()->connected()) << i;
    }
    // Those beyond the share are closed soon, and a moment more shows none closed past them.
    const std::size_t beyond_share = crowd.size() - web::SeatRules{}.share;
    EXPECT_EQ(count_closed(crowd, beyond_share, 60s, 1s), beyond_share);
    // One that kept its place is served. Which ones kept theirs follows the order the service
    // accepted them in, which a busy machine may shuffle a little: the newest still open is asked.
    RawConnection* kept = nullptr;
    for (auto at = crowd.rbegin(); at != crowd.rend() && kept == nullptr; ++at) {
        pollfd open{(*at)->fd(), POLLIN, 0};
        if (::poll(&open, 1, 0) == 0) kept = at->get();
    }
    ASSERT_NE(kept, nullptr) << "no connection of the crowd kept its place";
    ASSERT_TRUE(kept->send("GET /wake/10 HTTP/1.1\r\nhost: t\r\nconnection: close\r\n\r\n"));
    EXPECT_TRUE(kept->closed_within(30s));
    EXPECT_TRUE(kept->received().starts_with("HTTP/1.1 401")) << kept->received();
    EXPECT_TRUE(still_serving()) << "another address is served beside them";
    crowd.clear();
    bool served_again = false;
    for (const auto give_up = std::chrono::steady_clock::now() + 30s;
         !served_again && std::chrono::steady_clock::now() < give_up;) {
        served_again = http_request(port, "GET", "/wake/10").status == 401;
    }
    EXPECT_TRUE(served_again) << "places come free as connections leave";

    // The dripping body: a byte whenever four seconds pass without the server closing, until the
    // body's deadline (30 seconds) closes it. Were each byte to move the deadline on, the server
    // would never close it and the minute would run out.
    bool drip_closed = false;
    while (!drip_closed && std::chrono::steady_clock::now() - drip_started < 60s) {
        drip_closed = dripping.closed_within(4s);
        if (!drip_closed) dripping.send(" ");
    }
    const auto dripped_for = std::chrono::steady_clock::now() - drip_started;
    EXPECT_TRUE(drip_closed);
    EXPECT_GE(dripped_for, 29s) << "the deadline is the body's, not shorter";
    EXPECT_TRUE(still_serving());
}

}  // namespace
}  // namespace quolix
