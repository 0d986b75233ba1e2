// A write pressed again says what happened: a setting asked for as it already is says that nothing
// changed, at the plugin door and through the API, and reloads nothing; while an earlier change
// still waits for Asterisk (its Manager port closed), the same write tries the apply again and
// answers as that went, rather than answering as done.

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "api/office_changes.hpp"
#include "support/http_client.hpp"

namespace quolix::api {
namespace {

using web::testing::Reply;
using RepeatedWrites = testing::OfficeChanges;

struct PressedTwice {
    const char* action;
    Json arguments;
    const char* first;   // how the first press's sentence begins
    const char* second;  // the second press's sentence
};

// Every action that sets something to a value it is given, asked twice for the same.
const std::vector<PressedTwice>& settings_pressed_twice() {
    static const std::vector<PressedTwice> cases = {
        {"menu.choice", {{"choice_menu", "70"}, {"choice_digit", "3"}, {"choice_target", "201"}},
         "3 goes to 201 in menu 70 now.", "Nothing changed: 70 already is as asked."},
        {"menu.choice", {{"choice_menu", "70"}, {"choice_digit", "1"}, {"choice_target", ""}},
         "1 does nothing in menu 70 now.", "1 did nothing in menu 70 already."},
        {"mail.set", {{"mail_host", "mail2.example.org"}, {"mail_from", "pbx@example.org"}},
         "Mail goes out over mail2.example.org as pbx@example.org now.",
         "Nothing changed: every setting already is as asked."},
        {"report.set", {{"report_mail", "boss@example.org"}, {"report_when", "weekly"}},
         "Every Monday at 7:00, the week's calls go to boss@example.org.",
         "Nothing changed: every setting already is as asked."},
        {"hours.set", {{"hours_from", "08:00"}, {"hours_to", "18:00"}, {"hours_days", "mon-fri"}}, "Calls now ring",
         "Nothing changed: Standard already is as asked."},
        {"installation.name", {{"sip_domain", "pbx.example.org"}}, "Phones register against pbx.example.org",
         "Nothing changed: every setting already is as asked."},
        {"agent.pause", {{"agent", "81/201"}, {"paused", "yes"}, {"pause_reason", "lunch"}},
         "201 is paused in queue 81: lunch", "Nothing changed: 81/201 already is as asked."},
        {"retention.set", {{"retention_subject", "calls"}, {"retention_days", "400"}},
         "calls is removed after 400 days.", "Nothing changed: every setting already is as asked."},
        {"announcement.set", {{"closed_announcement", "hello-world"}}, "A caller outside the hours hears hello-world",
         "Nothing changed: Standard already is as asked."},
        {"hold.set", {{"hold_music", "default"}}, "Callers waiting in a queue hear default now.",
         "Nothing changed: every setting already is as asked."},
        {"callback.announcement", {{"callback_announcement", "hello-world"}}, "After asking for a call back",
         "Nothing changed: every setting already is as asked."},
        {"voicemail.toggle", {{"voicemail", "none"}}, "Nobody can leave a message now",
         "Nobody could leave a message before either; nothing changed."},
        {"first_steps.hide", Json::object(), "The first steps are off the overview.",
         "Nothing changed: every setting already is as asked."},
    };
    return cases;
}

TEST_F(RepeatedWrites, ASettingPressedTwiceSaysTheChangeOnceAndThenThatNothingChanged) {
    peer.on("QueuePause", quolix::testing::FakeManager::success());
    for (const PressedTwice& c : settings_pressed_twice()) {
        SCOPED_TRACE(fmt::format("{} {}", c.action, c.arguments.dump()));
        const Json first = press(c.action, c.arguments);
        EXPECT_EQ(first.at("refused"), false) << first;
        EXPECT_EQ(first.at("applied"), true) << first;
        EXPECT_TRUE(first.at("said").get<std::string>().starts_with(c.first)) << "the first press says the change: " << first;
        const std::string stored = configuration();
        const std::size_t reloaded = reloads();

        const Json second = press(c.action, c.arguments);
        EXPECT_EQ(second.at("refused"), false) << second;
        EXPECT_EQ(second.at("applied"), true) << second;
        EXPECT_TRUE(second.at("said").get<std::string>().starts_with(c.second)) << second;
        EXPECT_EQ(configuration(), stored);
        EXPECT_EQ(reloads(), reloaded) << "nothing is applied for a press that changed nothing";
    }
}

// The API's change of an agent's pause says that nothing changed as every other change does.
TEST_F(RepeatedWrites, AnAgentPausedAgainThroughTheApiSaysNothingChanged) {
    peer.on("QueuePause", quolix::testing::FakeManager::success());
    const char* body = R"({"paused":true,"reason":"lunch"})";
    const Reply first = send_json("PUT", "/api/v1/queues/81/agents/201", "act", body);
    ASSERT_EQ(first.status, 200u) << first.body;
    EXPECT_EQ(Json::parse(first.body).at("said"), "201 is paused in queue 81: lunch");
    const Reply again = send_json("PUT", "/api/v1/queues/81/agents/201", "act", body);
    ASSERT_EQ(again.status, 200u) << again.body;
    EXPECT_EQ(Json::parse(again.body).at("said"), "Nothing changed: it already is as asked.");
    EXPECT_EQ(Json::parse(again.body).at("result").at("reason"), "lunch");
}

// Asterisk's Manager port closed: a change is stored and answered as not live; the same write
// again finds it stored, tries the apply all the same, and says again that it is not live. Once the
// Manager answers, the same write brings the change in and says that nothing changed, live.
TEST_F(RepeatedWrites, TheSameWriteAgainWhileAsteriskLacksTheChangeTriesTheApplyAndSaysHowItWent) {
    const std::string manager = t.state->ami.address;
    t.state->ami.address = fmt::format("127.0.0.1:{}", quolix::testing::free_port());
    const Json arguments = {{"choice_menu", "70"}, {"choice_digit", "3"}, {"choice_target", "201"}};

    const Json first = press("menu.choice", arguments);
    EXPECT_EQ(first.at("applied"), false) << first;
    EXPECT_TRUE(first.at("said").get<std::string>().starts_with(
        "3 goes to 201 in menu 70 now. It is stored, but Asterisk has not taken it up yet: "))
        << first;
    const int applies = static_cast<int>(t.state->applies.load());

    const Json again = press("menu.choice", arguments);
    EXPECT_EQ(again.at("refused"), false) << again;
    EXPECT_EQ(again.at("applied"), false) << "Asterisk still lacks the change: " << again;
    EXPECT_TRUE(again.at("said").get<std::string>().starts_with(
        "Nothing changed: 70 already is as asked. It is stored, but Asterisk has not taken it up yet: "))
        << again;
    EXPECT_EQ(static_cast<int>(t.state->applies.load()), applies + 1) << "the apply was tried again";

    // The API's change of the same menu alike: 202, not the 200 of a change of nothing.
    const Reply put = send_json("PUT", "/api/v1/menus/70", "act", R"({"choices":{"1":"201","3":"201"}})");
    EXPECT_EQ(put.status, 202u) << put.body;
    EXPECT_EQ(Json::parse(put.body).at("refused"), false) << put.body;
    EXPECT_TRUE(Json::parse(put.body).at("error").get<std::string>().starts_with(
        "Nothing changed: 70 already is as asked. It is stored, but Asterisk has not taken it up yet: "))
        << put.body;

    // What Asterisk never reads is as asked whatever Asterisk lacks.
    const Json mail = press("mail.set", {{"mail_host", "mail.example.org"}, {"mail_from", "pbx@example.org"},
                                         {"mail_tls", "starttls"}});
    EXPECT_EQ(mail.at("applied"), true) << mail;
    EXPECT_EQ(mail.at("said"), "Nothing changed: every setting already is as asked.");

    t.state->ami.address = manager;
    const std::size_t reloaded = reloads();
    const Json live = press("menu.choice", arguments);
    EXPECT_EQ(live.at("applied"), true) << live;
    EXPECT_EQ(live.at("said"), "Nothing changed: 70 already is as asked.");
    EXPECT_GT(reloads(), reloaded) << "the change waiting for Asterisk was applied";
    EXPECT_TRUE(t.state->routing_live.load());

    const std::size_t applied = reloads();
    const Json after = press("menu.choice", arguments);
    EXPECT_EQ(after.at("said"), "Nothing changed: 70 already is as asked.");
    EXPECT_EQ(reloads(), applied) << "with Asterisk holding everything, nothing is applied again";
}

}  // namespace
}  // namespace quolix::api
