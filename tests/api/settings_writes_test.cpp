#include "api/settings_writes.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/scripted_backend.hpp"
#include "api/served_api.hpp"
#include "support/run_task.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using testing::RunAction;
using testing::ScriptedBackend;
using web::testing::Reply;

const web::Plugin settings_crm{.name = "crm", .scopes = {"act"}};

// Every call recorded, voicemail off, a mail server with every field set and a daily report.
Snapshot current_settings() {
    Snapshot snapshot;
    snapshot.record_calls = "all";
    snapshot.voicemail_mode = "none";
    snapshot.hold_music = "default";
    snapshot.mail = {.host = "a.example.org", .port = "587", .user = "u", .from = "f@example.org", .tls = "starttls",
                     .configured = true};
    snapshot.report = {.mail = "boss@example.org", .when = "daily", .hour = "7"};
    return snapshot;
}

struct SettingsApplied {
    std::optional<SettingsWritten> written;
    std::optional<Halt> halt;
    std::vector<RunAction> runs;
    int reads = 0;
};

SettingsApplied apply(const SettingsBody& body, std::vector<PressResult> outcomes = {}) {
    ScriptedBackend backend;
    backend.snapshots = {current_settings()};
    backend.outcomes.assign(outcomes.begin(), outcomes.end());
    SettingsApplied applied;
    quolix::testing::run_task([&]() -> Task<> {
        OrHalt<SettingsWritten> got = co_await apply_settings_body(backend, settings_crm, body);
        if (got) applied.written = got.value();
        else applied.halt = got.halt();
    });
    applied.runs = backend.runs;
    applied.reads = backend.reads;
    return applied;
}

RunAction run_settings(std::string action, ActionArguments arguments) {
    return {.caller = "crm", .action = std::move(action), .arguments = std::move(arguments)};
}

TEST(SettingsBody, AnEmptyBodyRunsNothingAndGivesTheSettingsAsTheyAre) {
    const SettingsApplied applied = apply({});
    ASSERT_TRUE(applied.written);
    EXPECT_EQ(applied.written->said, "");
    EXPECT_EQ(applied.written->settings.recording, "all");
    EXPECT_EQ(applied.written->settings.mail.host, "a.example.org");
    EXPECT_TRUE(applied.runs.empty());
    EXPECT_EQ(applied.reads, 1) << "read once, for the answer";
}

// The body's parts go to settings.set as one action, each field it gives under the argument the
// action takes, as given (the action judges every value); what it leaves out is not named, and the
// action keeps that as stored, a mail password included.
TEST(SettingsBody, EveryFieldGivenIsNamedInTheOneActionAndNothingElse) {
    struct Case {
        const char* name;
        SettingsBody body;
        ActionArguments want;
    };
    const std::vector<Case> cases = {
        {.name = "every part, numbers as plain decimal",
         .body = {.recording = "none",
                  .voicemail = "all",
                  .hold_music = "",
                  .closed_announcement = "",
                  .mail = MailBody{.port = 465},
                  .report = ReportBody{.hour = 8}},
         .want = {{"recording", "none"},
                  {"voicemail", "all"},
                  {"hold_music", ""},
                  {"closed_announcement", ""},
                  {"mail_port", "465"},
                  {"report_hour", "8"}}},
        {.name = "a recording as sent, for the action to judge",
         .body = {.recording = " ALL"},
         .want = {{"recording", " ALL"}}},
        {.name = "a mail part with every field",
         .body = {.mail = MailBody{.host = "b", .port = 25, .username = "", .password = "secret", .from = "g@x.org",
                                   .tls = "none"}},
         .want = {{"mail_host", "b"},
                  {"mail_port", "25"},
                  {"mail_user", ""},
                  {"mail_password", "secret"},
                  {"mail_from", "g@x.org"},
                  {"mail_tls", "none"}}},
        {.name = "the highest port", .body = {.mail = MailBody{.port = 65535}}, .want = {{"mail_port", "65535"}}},
        {.name = "hour 0 and a report switched off",
         .body = {.report = ReportBody{.mail = "", .when = "off", .hour = 0}},
         .want = {{"report_mail", ""}, {"report_when", "off"}, {"report_hour", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings_arguments(c.body), c.want);
        const SettingsApplied applied = apply(c.body, {testing::done_saying("Done.")});
        ASSERT_TRUE(applied.written);
        EXPECT_EQ(applied.written->said, "Done.");
        EXPECT_EQ(applied.runs, std::vector<RunAction>{run_settings("settings.set", c.want)});
    }
    EXPECT_TRUE(settings_arguments({.mail = MailBody{}, .report = ReportBody{}}).empty())
        << "parts that give no field name nothing";
    EXPECT_TRUE(apply({.mail = MailBody{}}).runs.empty());
}

TEST(SettingsBody, ARefusalOrAChangeNotLiveIsAnsweredWithTheActionsSentence) {
    const SettingsBody body{.recording = "none", .voicemail = "maybe", .hold_music = "jazz"};
    const SettingsApplied refused = apply(body, {testing::refused_saying("Voicemail is switched for everybody: all or none.")});
    ASSERT_TRUE(refused.halt);
    EXPECT_EQ(refused.halt->status, 422u);
    EXPECT_EQ(refused.halt->sentence, "Voicemail is switched for everybody: all or none.");
    EXPECT_EQ(refused.runs.size(), 1u);
    EXPECT_EQ(refused.reads, 0) << "a halt reads nothing";

    const SettingsApplied stored = apply(body, {testing::stored_not_live("Stored, but Asterisk did not take it.")});
    ASSERT_TRUE(stored.halt);
    EXPECT_EQ(stored.halt->status, 202u);
    EXPECT_EQ(stored.halt->sentence, "Stored, but Asterisk did not take it.");
}

// The same served on the test database, with the real decide behind it and the fake applier in
// Asterisk's place.
struct SettingsWrites : testing::ServedApi {
    Reply put(const std::string& body) { return send_json("PUT", "/api/v1/settings", "act", body); }
    std::string setting(const std::string& key) {
        return t.database.first_text("SELECT coalesce((SELECT value FROM settings WHERE key = '" + key + "'), '-')");
    }
};

TEST_F(SettingsWrites, AnEmptyBodyAnswersTheSettingsAndChangesNothing) {
    const Reply reply = put("{}");
    EXPECT_EQ(reply.status, 200u) << reply.body;
    EXPECT_EQ(Json::parse(reply.body).at("said"), "Nothing changed: it already is as asked.");
    EXPECT_EQ(Json::parse(reply.body).at("result"), Json::parse(ask("GET", "/api/v1/settings", "read").body));

    const Reply nulls = put(R"({"mail":null,"report":null,"recording":null})");
    EXPECT_EQ(nulls.body, reply.body) << "a part given as null is left out";
    EXPECT_EQ(setting("mail_host"), "-");
    EXPECT_EQ(t.applier->applies, 0);
}

TEST_F(SettingsWrites, ABodyThatCannotBeTakenOrARecordingNotAllOrNoneChangesNothing) {
    const std::string before = ask("GET", "/api/v1/settings", "read").body;
    for (const char* body : {R"({"recording":5,"voicemail":"all"})", "{", R"({"mail":{"port":70000}})"}) {
        const Reply reply = put(body);
        EXPECT_EQ(reply.status, 400u) << body;
        EXPECT_EQ(Json::parse(reply.body).at("error").get<std::string>().rfind("That is not the JSON this takes: ", 0),
                  0u)
            << reply.body;
        EXPECT_EQ(Json::parse(reply.body).at("refused"), true);
    }

    const Reply upper = put(R"({"recording":"ALL","voicemail":"all"})");
    EXPECT_EQ(upper.status, 422u);
    EXPECT_EQ(upper.body, R"({"error":"Recording is switched for everybody: all or none.","refused":true})");
    EXPECT_EQ(ask("GET", "/api/v1/settings", "read").body, before);
    EXPECT_EQ(t.applier->applies, 0);
}

TEST_F(SettingsWrites, AMailPartSetsTheServerAndKeepsTheStoredPassword) {
    t.database.execute("INSERT INTO settings (key, value) VALUES ('mail_password', 'hunter2')");
    const Reply reply =
        put(R"({"recording":"none","mail":{"host":"mail.example.org","port":465,"from":"pbx@example.org","tls":"tls"}})");
    EXPECT_EQ(reply.status, 200u) << reply.body;
    EXPECT_EQ(reply.body, R"({"said":"Mail goes out over mail.example.org as pbx@example.org now.","result":{)"
                          R"("recording":"none","voicemail":"none","hold_music":"","closed_announcement":"vm-goodbye",)"
                          R"("mail":{"host":"mail.example.org","port":"465","username":"","from":"pbx@example.org",)"
                          R"("tls":"tls","configured":true},)"
                          R"("report":{"mail":"","when":"off","hour":"7","sent_on":"","attempted_on":""}}})");
    EXPECT_EQ(setting("mail_password"), "hunter2");

    const Reply renamed = put(R"({"mail":{"username":"pbx","password":"new"}})");
    EXPECT_EQ(renamed.status, 200u) << renamed.body;
    EXPECT_EQ(Json::parse(renamed.body).at("result").at("mail").at("host"), "mail.example.org");
    EXPECT_EQ(Json::parse(renamed.body).at("result").at("mail").at("port"), "465");
    EXPECT_EQ(Json::parse(renamed.body).at("result").at("mail").at("username"), "pbx");
    EXPECT_EQ(setting("mail_password"), "new");
    EXPECT_EQ(renamed.body.find("new\""), std::string::npos) << "the password is never answered";

    // The description's example shows the password as "******": sent back, it keeps the stored one.
    EXPECT_EQ(put(R"({"mail":{"password":"******"}})").status, 200u);
    EXPECT_EQ(setting("mail_password"), "new");
}

TEST_F(SettingsWrites, ARecordingChangeIsSaidAndARefusedBodyChangesNoPartOfIt) {
    const Reply on = put(R"({"recording":"all"})");
    EXPECT_EQ(on.status, 200u) << on.body;
    EXPECT_EQ(on.body.find(R"("said":"Every call is recorded from now on)"), 1u) << on.body;
    EXPECT_EQ(Json::parse(on.body).at("result").at("recording"), "all");
    const int applies = t.applier->applies;

    const Reply refused = put(R"({"recording":"none","voicemail":"sometimes","hold_music":"jazz"})");
    EXPECT_EQ(refused.status, 422u);
    EXPECT_EQ(refused.body, R"({"error":"Voicemail is switched for everybody: all or none.","refused":true})");
    EXPECT_EQ(Json::parse(ask("GET", "/api/v1/settings", "read").body).at("recording"), "all")
        << "the recording before the refused part is not switched either";
    EXPECT_EQ(setting("hold_music"), "");

    const Reply bad_mail = put(R"({"mail":{"host":"m"},"report":{"when":"off"}})");
    EXPECT_EQ(bad_mail.status, 422u);
    EXPECT_EQ(bad_mail.body, R"({"error":"A mail server and a sender, or nothing can be sent.","refused":true})");
    EXPECT_EQ(setting("mail_host"), "-");
    EXPECT_EQ(setting("report_when"), "-") << "the report after the refused mail is not set";
    EXPECT_EQ(t.applier->applies, applies) << "nothing refused is applied";
}

TEST_F(SettingsWrites, AChangeAsteriskDidNotTakeIsA202AndStaysStoredWhole) {
    t.applier->apply_fails_with = "Asterisk did not answer.";
    const Reply stored = put(R"({"recording":"all","report":{"mail":"boss@example.org","when":"daily"}})");
    EXPECT_EQ(stored.status, 202u) << stored.body;
    EXPECT_EQ(Json::parse(stored.body).at("refused"), false);
    EXPECT_EQ(Json::parse(stored.body).at("error"),
              "Every call is recorded from now on, and the other side hears a tone before it starts. Every day at "
              "7:00, yesterday's calls go to boss@example.org. It is stored, but Asterisk has not taken it up yet: "
              "Asterisk did not answer.");
    EXPECT_EQ(Json::parse(ask("GET", "/api/v1/settings", "read").body).at("recording"), "all");
    EXPECT_EQ(setting("report_when"), "daily") << "every part of it is stored";
}

}  // namespace
}  // namespace quolix::api
