#include "web/plugin_doors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "web/guards.hpp"
#include "support/widget_text_check.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/test_state.hpp"

namespace quolix::web {
namespace {

using nlohmann::json;
using quolix::testing::run_task;
using quolix::testing::TestState;

// Runs a plugin door for a plugin with the given scopes, as the guard would have attached it.
Response call(const Handler& door, std::vector<std::string> scopes, const std::string& body) {
    auto request = Request::make("POST", "/door", {{"Content-Type", "application/json"}});
    EXPECT_TRUE(request);
    request->set_body(body);
    request->attach(Plugin{"crm", std::move(scopes)});
    Response response;
    run_task([&]() -> Task<> { response = co_await door(*request); });
    return response;
}

std::string stored(TestState& t, const std::string& column) {
    pqxx::connection c(t.database.conninfo());
    pqxx::nontransaction work(c);
    auto field = work.exec1("SELECT " + column + " FROM plugins WHERE name = 'crm'")[0];
    return field.is_null() ? "(null)" : field.as<std::string>();
}

struct PluginDoors : ::testing::Test {
    PluginDoors() { t.database.execute("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('crm', 'f', '{}')"); }
    TestState t;
};

TEST_F(PluginDoors, FirstRegistrationMakesTheSecretOnceAndRotationMakesANewOne) {
    auto hooks = register_plugin_hooks(t.state);
    auto first = call(hooks, {}, "{}");
    ASSERT_EQ(first.status, 200u) << first.body;
    auto answer = json::parse(first.body);
    ASSERT_TRUE(answer["hook_secret"].is_string());
    EXPECT_EQ(answer["hook_secret"].get<std::string>().size(), 64u);
    EXPECT_EQ(answer["registered"], json::array());
    EXPECT_EQ(stored(t, "hook_secret"), answer["hook_secret"].get<std::string>());
    EXPECT_EQ(first.body.find("\"hook_secret\""), 1u) << "hook_secret comes first";

    EXPECT_TRUE(json::parse(call(hooks, {}, "{}").body)["hook_secret"].is_null());
    EXPECT_TRUE(json::parse(call(hooks, {}, R"({"rotate": false})").body)["hook_secret"].is_null());
    EXPECT_TRUE(json::parse(call(hooks, {}, R"({"rotate": null})").body)["hook_secret"].is_null());
    auto rotated = json::parse(call(hooks, {}, R"({"rotate": true})").body);
    ASSERT_TRUE(rotated["hook_secret"].is_string());
    EXPECT_NE(rotated["hook_secret"], answer["hook_secret"]);
}

TEST_F(PluginDoors, HooksNeedTheirScopesAndRealUrls) {
    auto hooks = register_plugin_hooks(t.state);
    const std::string no_object = "the hooks door takes a JSON object of events_url, surface_url, lookup_url and rotate";
    struct Case {
        const char* name;
        std::vector<std::string> scopes;
        std::string body;
        unsigned status;
        std::string answer;
    } cases[] = {
        {"surface without contribute stops the whole body", {"read", "listen"},
         R"({"events_url": "https://crm.example/events", "surface_url": "https://crm.example/s"})", 403,
         "this plugin may not contribute, so it cannot name a surface_url"},
        {"scheme in capitals", {"listen"}, R"({"events_url": "HTTPS://crm.example"})", 400,
         "events_url is not an http or https URL"},
        {"a tab inside", {"listen"}, "{\"events_url\": \"https://crm.example/\\tx\"}", 400,
         "events_url has a control character in it, so it is not a URL"},
        {"a C1 control character inside", {"answer"}, "{\"lookup_url\": \"https://crm.\\u0085example/\"}", 400,
         "lookup_url has a control character in it, so it is not a URL"},
        {"a misspelt hook stops the whole body", {"listen"},
         R"({"events_url": "https://crm.example/events", "event_url": "https://crm.example/e"})", 400,
         "the hooks door takes events_url, surface_url, lookup_url and rotate, not event_url"},
        // A value of another JSON kind would be passed over, and the request answered as registered.
        {"a hook that is a number stops the whole body", {"listen", "answer"},
         R"({"events_url": "https://crm.example/events", "lookup_url": 5})", 400,
         "lookup_url is a text: the URL, or empty to clear it"},
        {"a hook that is a list", {"listen"}, R"({"events_url": ["https://crm.example/events"]})", 400,
         "events_url is a text: the URL, or empty to clear it"},
        {"a rotation written as a text", {"listen"}, R"({"events_url": "https://crm.example/events", "rotate": "yes"})",
         400, "rotate is true or false"},
        // A body of another JSON kind names no hook; it was answered as registered, with a secret.
        {"hooks as a list of pairs", {"listen"}, R"([["events_url", "https://crm.example/events"]])", 400, no_object},
        {"a number", {"listen"}, "5", 400, no_object},
        {"a text", {"listen"}, R"("https://crm.example/events")", 400, no_object},
        {"null", {"listen"}, "null", 400, no_object},
        {"true", {"listen"}, "true", 400, no_object},
    };
    for (const auto& c : cases) {
        auto response = call(hooks, c.scopes, c.body);
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.body, c.answer) << c.name;
    }
    EXPECT_EQ(stored(t, "events_url"), "") << "nothing was written by a refused body";
    EXPECT_EQ(stored(t, "hook_secret"), "") << "nor the secret";

    auto accepted = call(hooks, {"listen"}, R"({"events_url": "  https://crm.example/events  ", "lookup_url": null})");
    ASSERT_EQ(accepted.status, 200u) << accepted.body;
    EXPECT_EQ(json::parse(accepted.body)["registered"], json::array({"events_url"}));
    EXPECT_EQ(stored(t, "events_url"), "https://crm.example/events");

    auto cleared = call(hooks, {}, R"({"events_url": "   "})");
    ASSERT_EQ(cleared.status, 200u) << cleared.body;
    EXPECT_EQ(json::parse(cleared.body)["registered"], json::array({"events_url"}));
    EXPECT_EQ(stored(t, "events_url"), "");
}

TEST_F(PluginDoors, ActionsArePressedAsAnAdministratorInEnglish) {
    auto door = press_plugin_action(t.state);
    auto no_scope = call(door, {"read"}, R"({"action": "open"})");
    EXPECT_EQ(no_scope.status, 403u);
    EXPECT_EQ(no_scope.body, "this plugin may not act");
    auto no_name = call(door, {"act"}, R"({"action": 5})");
    EXPECT_EQ(no_name.status, 400u);
    EXPECT_EQ(no_name.body, "which action?");

    ::testing::internal::CaptureStdout();
    auto refused = call(door, {"act"}, R"({"action": "trunk.fly", "arguments": {"a": "x\ny"}})");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "plugin    crm performed trunk.fly\n");
    ASSERT_EQ(refused.status, 200u);
    EXPECT_EQ(refused.body, R"({"applied":false,"refused":true,"said":"a is one line, and this is more than one."})");

    // A mistyped or made-up action is a refusal like any other, never a change.
    for (const char* name : {"trunk.fly", "trunk.ad", "user.delete", "extension.find"}) {
        auto unknown = call(door, {"act"}, json{{"action", name}}.dump());
        EXPECT_EQ(unknown.body,
                  json({{"applied", false}, {"refused", true}, {"said", std::string("Nothing here does ") + name + "."}})
                      .dump())
            << name;
    }
}

// Only what went live is answered applied: a routing.apply that Asterisk did not take is refused
// and not applied, one it took is both done and applied.
TEST_F(PluginDoors, ARoutingApplyThatFailedIsNotAnsweredApplied) {
    auto door = press_plugin_action(t.state);
    t.applier->apply_fails_with = "the manager did not answer";
    auto failed = call(door, {"act"}, R"({"action": "routing.apply"})");
    ASSERT_EQ(failed.status, 200u);
    EXPECT_EQ(failed.body,
              R"({"applied":false,"refused":true,"said":"The routing was not applied: the manager did not answer"})");

    t.applier->apply_fails_with.reset();
    auto took = call(door, {"act"}, R"({"action": "routing.apply"})");
    EXPECT_EQ(took.body, R"({"applied":true,"refused":false,"said":"The routing is live."})");
    EXPECT_EQ(t.applier->applies, 2);
}

TEST_F(PluginDoors, TheStateIsEveryAreaInEnglishAfterWhatThePluginAdded) {
    auto state_door = read_plugin_state(t.state);
    auto no_scope = call(state_door, {"act"}, "");
    EXPECT_EQ(no_scope.status, 403u);
    EXPECT_EQ(no_scope.body, "this plugin may not read");

    t.database.execute("INSERT INTO endpoints (extension, display_name, secret) VALUES ('21', 'Anna', 's')");
    auto action = press_plugin_action(t.state);
    for (const json& press : {
             json{{"action", "trunk.add"},
                  {"arguments", {{"trunk_name", "carrier"}, {"trunk_host", "sip.example.org"}, {"trunk_user", "u"}, {"trunk_secret", "s"}}}},
             json{{"action", "outbound.add"}, {"arguments", {{"route_shape", "emergency"}, {"route_trunk", "carrier"}}}},
             json{{"action", "inbound.add"}, {"arguments", {{"inbound_did", "0301"}, {"inbound_target", "21"}}}},
             json{{"action", "holiday.add"},
                  {"arguments", {{"holiday_name", "Weihnachten"}, {"holiday_day", "25"}, {"holiday_month", "dec"}}}},
             json{{"action", "group.add"}, {"arguments", {{"group_number", "80"}, {"group_label", "Sales"}, {"group_seconds", "20"}}}},
             json{{"action", "queue.add"}, {"arguments", {{"queue_number", "81"}, {"queue_label", "Support"}, {"queue_wait", "120"}}}},
             json{{"action", "menu.add"}, {"arguments", {{"menu_number", "900"}, {"menu_label", "Main"}, {"menu_announcement", "vm-goodbye"}}}},
         }) {
        auto pressed = call(action, {"act"}, press.dump());
        ASSERT_EQ(json::parse(pressed.body)["refused"], false) << pressed.body;
    }

    ::testing::internal::CaptureStdout();
    auto read = call(state_door, {"read"}, "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "plugin    crm read the installation\n");
    ASSERT_EQ(read.status, 200u);
    const json reply = json::parse(read.body);
    quolix::testing::expect_surface_reply_ok(reply);
    EXPECT_FALSE(reply.contains("rail")) << "a plugin is no person";
    const auto reading = quolix::testing::read_widget_text(reply["widgets"].get<std::string>());
    ASSERT_TRUE(reading.ok()) << reading.describe();
    std::vector<std::string> rows;
    for (const auto* table : quolix::testing::find_widgets(reading, "Table")) {
        for (const auto& row : table->member("rows")->items) {
            std::string line;
            for (const auto& cell : row.member("cells")->items) line += cell.text + "|";
            rows.push_back(line);
        }
    }
    auto has_row = [&](const std::string& begins, const std::string& ends) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const std::string& row) { return row.starts_with(begins) && row.ends_with(ends); });
    };
    EXPECT_TRUE(has_row("Standard|", "|0301, any other number|")) << "the catch-all falls to the first schedule";
    EXPECT_TRUE(has_row("0301|21|Standard|the schedule's own announcement||", ""));
    EXPECT_TRUE(has_row("Weihnachten|25 December|what the schedule gives outside its hours||", ""));
    EXPECT_TRUE(has_row("carrier|sip.example.org|the provider decides|", ""));
    EXPECT_TRUE(has_row("80|Sales|nobody in it — a call here rings no phone at all|20s||", ""));
    EXPECT_TRUE(has_row("81|Support|Everybody at once|nobody in it — a caller here waits and nobody ever comes|120s||", ""));
    EXPECT_TRUE(has_row("900|Main|vm-goodbye|no keys — the announcement, and then nobody||", ""));
    EXPECT_TRUE(has_row("", "|carrier|||")) << "the emergency route over the trunk, with no state: "
                                            << ::testing::PrintToString(rows);
}

TEST_F(PluginDoors, ABodyThatCannotBeTakenIsAnsweredBeforeAnyRight) {
    const std::string nested = R"({"action": "x.y", "arguments": {"a": )" + std::string(80'000, '[') +
                               std::string(80'000, ']') + "}}";
    struct Case {
        const char* name;
        bool hooks;
        std::vector<std::string> scopes;
        std::string body;
        unsigned status;
        std::string answer_begins;
    } cases[] = {
        {"action door, not JSON, no act", false, {}, "{", 400, "Failed to parse the request body as JSON: "},
        {"action door, nested, no act", false, {}, nested, 400,
         "Failed to parse the request body as JSON: arrays and objects nest deeper than 64 levels"},
        {"action door, nested, with act", false, {"act"}, nested, 400,
         "Failed to parse the request body as JSON: arrays and objects nest deeper than 64 levels"},
        {"action door, fine body, no act", false, {"read"}, R"({"action": "open"})", 403, "this plugin may not act"},
        {"hooks door, nested, no scope", true, {}, "[" + nested + "]", 400,
         "Failed to parse the request body as JSON: arrays and objects nest deeper than 64 levels"},
        // Two readers of a body with a member twice would read two different presses.
        {"action door, the action twice", false, {"act"}, R"({"action": "trunk.toggle", "action": "user.remove"})",
         400, "Failed to parse the request body as JSON: duplicate field `action`"},
        {"action door, an argument twice", false, {"act"},
         R"({"action": "hold.set", "arguments": {"hold_music": "default", "hold_music": ""}})", 400,
         "Failed to parse the request body as JSON: duplicate field `hold_music`"},
        {"hooks door, a URL twice", true, {"listen"},
         R"({"events_url": "https://crm.example.org/a", "events_url": "https://evil.example.org/b"})", 400,
         "Failed to parse the request body as JSON: duplicate field `events_url`"},
    };
    auto action = press_plugin_action(t.state);
    auto hooks = register_plugin_hooks(t.state);
    for (const auto& c : cases) {
        auto response = call(c.hooks ? hooks : action, c.scopes, c.body);
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_TRUE(response.body.starts_with(c.answer_begins)) << c.name << ": " << response.body;
    }
    EXPECT_EQ(stored(t, "hook_secret"), "") << "a refused body registers nothing";
}

// What the door does not know is refused, never taken as a default and answered done: an argument
// that is no JSON text, a word a switch or choice does not take, a member beside "action" and
// "arguments", arguments that are no object. Nothing of a refused press is stored.
TEST_F(PluginDoors, TheActionDoorRefusesWhatItDoesNotKnowAndStoresNothing) {
    const std::string text_sentence =
        " is a text, written in quotes, also when it holds a number, a switch or a list. Nothing was changed.";
    const json group = {{"group_number", "606"}, {"group_label", "Sales"}};
    auto with = [](json arguments, const json& changes) {
        arguments.update(changes);
        return arguments;
    };
    struct Case {
        const char* name;
        json body;
        unsigned status;
        std::string answer;  // the sentence said, or the plain text of a 400
    } cases[] = {
        {"seconds as a JSON number", {{"action", "group.add"}, {"arguments", with(group, {{"group_seconds", 25}})}}, 200,
         "group_seconds" + text_sentence},
        {"members as a JSON list",
         {{"action", "group.add"}, {"arguments", with(group, {{"group_members", {"200", "201"}}})}}, 200,
         "group_members" + text_sentence},
        {"a label that is a JSON true", {{"action", "group.add"}, {"arguments", with(group, {{"group_label", true}})}},
         200, "group_label" + text_sentence},
        {"a period the call list does not know", {{"action", "report.send"}, {"arguments", {{"calls_since", "ALL"}}}},
         200, "calls_since takes one of these words or nothing: today, 7, 30, all. Nothing was changed."},
        {"an outcome the call list does not know", {{"action", "report.send"}, {"arguments", {{"calls_only", "MISSED"}}}},
         200,
         "calls_only takes one of these words or nothing: all, answered, missed, abandoned, recorded. Nothing was "
         "changed."},
        {"a switch written another way",
         {{"action", "user.add"}, {"arguments", {{"username", "zoe"}, {"user_admin", "true"}}}}, 200,
         "user_admin takes one of these words or nothing: yes, no. Nothing was changed."},
        {"a member beside action and arguments", {{"action", "group.add"}, {"arguments", group}, {"bogus", 1}}, 400,
         "an action request holds action and arguments, not bogus"},
        {"arguments that are a list", {{"action", "group.add"}, {"arguments", {"606"}}}, 400,
         "arguments is a JSON object of texts"},
        {"arguments that are a text", {{"action", "routing.apply"}, {"arguments", "now"}}, 400,
         "arguments is a JSON object of texts"},
    };
    auto door = press_plugin_action(t.state);
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        auto response = call(door, {"act"}, c.body.dump());
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(response.status, c.status) << c.name;
        if (c.status == 200) {
            EXPECT_EQ(response.body, json({{"applied", false}, {"refused", true}, {"said", c.answer}}).dump()) << c.name;
        } else {
            EXPECT_EQ(response.body, c.answer) << c.name;
        }
    }
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM ring_groups"), "0");
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM users"), "0");
    EXPECT_EQ(t.applier->applies, 0) << "nothing was applied";
}

// No plugin door takes a query parameter: one sent is refused by name and changes nothing, rather
// than passed over; the same request without it goes through.
TEST_F(PluginDoors, AQueryParameterIsRefusedAtEveryDoorAndChangesNothing) {
    const struct {
        Handler door;
        const char* method;
        const char* path;
        const char* body;
    } cases[] = {
        {read_plugin_state(t.state), "GET", "/api/plugin/state", ""},
        {press_plugin_action(t.state), "POST", "/api/plugin/action",
         R"({"action":"group.add","arguments":{"group_number":"606","group_label":"Sales"}})"},
        {register_plugin_hooks(t.state), "POST", "/api/plugin/hooks", R"({"rotate":true})"},
    };
    auto send = [](const Handler& door, const char* method, const std::string& target, const char* body) {
        auto request = Request::make(method, target, {{"Content-Type", "application/json"}});
        EXPECT_TRUE(request);
        request->set_body(body);
        request->attach(Plugin{"crm", {"read", "act"}});
        Response response;
        ::testing::internal::CaptureStdout();
        run_task([&]() -> Task<> { response = co_await door(*request); });
        ::testing::internal::GetCapturedStdout();
        return response;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const int applies = t.applier->applies;
        auto kept = [&] { return t.database.first_text("SELECT count(*) FROM ring_groups") + " " + stored(t, "hook_secret"); };
        const std::string before = kept();
        for (const char* query : {"?x=1", "?since=all", "?%01=1"}) {
            const Response refused = send(c.door, c.method, std::string(c.path) + query, c.body);
            EXPECT_EQ(refused.status, 400u) << refused.body;
            const std::string name = query == std::string("?%01=1") ? "\"\\x01\"" : std::string(query + 1, std::strchr(query, '='));
            EXPECT_EQ(refused.body, std::string(c.path) + " takes no query parameter, not " + name);
        }
        EXPECT_EQ(kept(), before) << "nothing is stored";
        EXPECT_EQ(t.applier->applies, applies) << "nothing is applied";

        const Response taken = send(c.door, c.method, c.path, c.body);
        EXPECT_EQ(taken.status, 200u) << taken.body;
    }
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM ring_groups"), "1");
    EXPECT_EQ(stored(t, "hook_secret").size(), 64u);
}

TEST_F(PluginDoors, InstallationActionsArePressedThroughTheActionDoor) {
    quolix::testing::ScopedEnv env;
    env.unset("QUOLIX_BACKUP_TO").unset("QUOLIX_BACKUP_KEY").unset("QUOLIX_BACKUP_COMMAND");
    auto door = press_plugin_action(t.state);
    auto said = [&](const json& body) {
        ::testing::internal::CaptureStdout();
        auto response = call(door, {"act"}, body.dump());
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(response.status, 200u) << response.body;
        return json::parse(response.body);
    };

    auto mail = said({{"action", "mail.set"},
                      {"arguments", {{"mail_host", "smtp.example.org"}, {"mail_from", "pbx@example.org"}}}});
    EXPECT_EQ(mail["said"], "Mail goes out over smtp.example.org as pbx@example.org now.");
    EXPECT_EQ(mail["refused"], false);

    auto named = said({{"action", "installation.name"}, {"arguments", {{"sip_domain", "PBX.Example.org"}}}});
    EXPECT_EQ(named["refused"], false) << named;
    EXPECT_EQ(t.database.first_text("SELECT value FROM settings WHERE key = 'sip_domain'"), "pbx.example.org");

    auto kept = said({{"action", "retention.set"}, {"arguments", {{"retention_subject", "calls"}, {"retention_days", "7"}}}});
    EXPECT_EQ(kept["said"],
              "calls is removed after 7 days. The check that notices the phones have gone quiet compares the last 3 "
              "hours against the same hours a week ago, so with fewer than 8 days of calls kept it can no longer "
              "fire.");

    auto backup = said({{"action", "backup.send"}});
    EXPECT_EQ(backup["refused"], true);
    EXPECT_EQ(backup["said"],
              "There is nowhere to send a backup. The destination is set on the machine, in its environment file.");
}

}  // namespace
}  // namespace quolix::web
