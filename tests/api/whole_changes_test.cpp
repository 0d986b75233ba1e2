// A change is stored whole or not at all, through the API and through the plugin door alike: a
// request that gives one field the action takes and one it refuses, in either order, leaves every
// row as it was and reloads nothing, and the same request without the refused field goes
// through. A change of nothing says so and reloads nothing either. Asterisk's side is the
// service's own applier, reloading through a fake manager peer that counts the reloads.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"
#include "support/applying_state.hpp"
#include "support/run_task.hpp"
#include "web/guards.hpp"
#include "web/plugin_doors.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using web::testing::Reply;

// An office with a thing of each kind a change is refused for: a group and a queue with one
// member each, a menu with one key, a trunk that is the only way out for the emergency numbers,
// and a mail server and a daily report.
constexpr const char* office = R"sql(
INSERT INTO endpoints (extension, display_name, secret) VALUES ('201', 'Anna', 's'), ('202', 'Ben', 's');
INSERT INTO ring_groups (number, label, seconds) VALUES ('60', 'Sales', 30);
INSERT INTO ring_group_members (group_number, extension) VALUES ('60', '201');
INSERT INTO call_queues (number, label, strategy, max_wait) VALUES ('81', 'Support', 'ringall', 120);
INSERT INTO call_queue_members (queue_number, extension) VALUES ('81', '201');
INSERT INTO menus (number, label, announcement, timeout_target, invalid_target) VALUES ('70', 'Main', 'hello-world', '', '');
INSERT INTO menu_choices (menu_number, digit, target) VALUES ('70', '1', '201');
INSERT INTO trunks (name, host, username, secret, from_user, outbound_caller) VALUES
    ('carrier', 'sip.example.net', 'office', 'trunk-password', '', '');
INSERT INTO outbound_routes (pattern, trunk_name, position) VALUES ('_11[02]', 'carrier', 1);
INSERT INTO settings (key, value) VALUES ('record_calls', 'all'), ('voicemail', 'all'), ('mail_host', 'mail.example.org'),
    ('mail_port', '587'), ('mail_from', 'pbx@example.org'), ('mail_tls', 'starttls'), ('report_mail', 'boss@example.org'),
    ('report_when', 'daily'), ('report_hour', '7')
ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value;
)sql";

// Every row a change of the configuration can touch, as one text.
constexpr const char* configuration_sql = R"sql(
SELECT string_agg(line, E'\n' ORDER BY line) FROM (
    SELECT 'group ' || to_jsonb(x)::text AS line FROM ring_groups x
    UNION ALL SELECT 'member ' || to_jsonb(x)::text FROM ring_group_members x
    UNION ALL SELECT 'queue ' || to_jsonb(x)::text FROM call_queues x
    UNION ALL SELECT 'agent ' || to_jsonb(x)::text FROM call_queue_members x
    UNION ALL SELECT 'menu ' || to_jsonb(x)::text FROM menus x
    UNION ALL SELECT 'key ' || to_jsonb(x)::text FROM menu_choices x
    UNION ALL SELECT 'trunk ' || to_jsonb(x)::text FROM trunks x
    UNION ALL SELECT 'route ' || to_jsonb(x)::text FROM outbound_routes x
    UNION ALL SELECT 'schedule ' || to_jsonb(x)::text FROM schedules x
    UNION ALL SELECT 'setting ' || to_jsonb(x)::text FROM settings x
) rows
)sql";

struct WholeChanges : testing::ServedApi {
    WholeChanges() {
        quolix::testing::use_own_applier(t, folder.path() / "asterisk", peer, env);
        t.database.execute(office);
    }

    std::string configuration() { return t.database.first_text(configuration_sql); }

    // The module reloads Asterisk was asked for so far: an apply of the routing reloads the modules
    // whose files it changed.
    std::size_t reloads() const {
        std::size_t count = 0;
        for (const auto& request : peer.requests()) count += request.action() == "Reload" ? 1 : 0;
        return count;
    }

    // The plugin door's answer to one action, pressed as a plugin with "act".
    Json press(const std::string& action, const Json& arguments) {
        auto request = web::Request::make("POST", "/api/plugin/action", {{"Content-Type", "application/json"}});
        EXPECT_TRUE(request);
        request->set_body(nlohmann::json{{"action", action}, {"arguments", arguments}}.dump());
        request->attach(web::Plugin{"crm", {"act"}});
        web::Response response;
        const web::Handler door = web::press_plugin_action(t.state);
        quolix::testing::run_task([&]() -> Task<> { response = co_await door(*request); });
        EXPECT_EQ(response.status, 200u) << response.body;
        return Json::parse(response.body);
    }

    quolix::testing::TempDir folder;
    quolix::testing::FakeManager peer;
    quolix::testing::ScopedEnv env;
};

// One field taken and one refused, in the order the change meets them, and how the refusal begins.
struct RefusedField {
    const char* name;
    const char* path;
    const char* body;
    const char* action;  // the same change pressed at the plugin door
    Json arguments;
    const char* error;
};

const std::vector<RefusedField>& refused_changes() {
    static const std::vector<RefusedField> cases = {
        {"a group switched off, then a member that is no extension", "/api/v1/groups/60",
         R"({"active":false,"members":["999"]})", "group.update",
         {{"key", "60"}, {"group_active", "no"}, {"group_members", "999"}}, "There is no extension 999"},
        {"a group renamed, then a member that is no extension", "/api/v1/groups/60",
         R"({"label":"Front desk","members":["202","999"]})", "group.update",
         {{"key", "60"}, {"group_label", "Front desk"}, {"group_members", "202,999"}}, "There is no extension 999"},
        {"a group's ringing time refused, then switched off", "/api/v1/groups/60", R"({"seconds":0,"active":false})",
         "group.update", {{"key", "60"}, {"group_seconds", "0"}, {"group_active", "no"}}, "Rings for is a number"},
        {"a queue renamed, then an agent that is no extension", "/api/v1/queues/81",
         R"({"label":"QP","agents":["999"]})", "queue.update",
         {{"key", "81"}, {"queue_label", "QP"}, {"queue_agents", "999"}}, "There is no extension 999"},
        {"a queue switched off, then an agent that is no extension", "/api/v1/queues/81",
         R"({"active":false,"agents":["202","999"]})", "queue.update",
         {{"key", "81"}, {"queue_active", "no"}, {"queue_agents", "202,999"}}, "There is no extension 999"},
        {"a queue's strategy refused, then switched off", "/api/v1/queues/81", R"({"strategy":"loudest","active":false})",
         "queue.update", {{"key", "81"}, {"queue_strategy", "loudest"}, {"queue_active", "no"}}, "Pick how the queue"},
        {"a menu renamed, then a key to nothing", "/api/v1/menus/70", R"({"label":"PA1","choices":{"3":"999"}})",
         "menu.update", {{"key", "70"}, {"menu_label", "PA1"}, {"menu_keys", "3=999"}}, "Nothing answers 999"},
        {"a menu switched off, then a key to nothing", "/api/v1/menus/70",
         R"({"active":false,"announcement":"hello-world","choices":{"1":"202","3":"999"}})", "menu.update",
         {{"key", "70"}, {"menu_active", "no"}, {"menu_keys", "1=202,3=999"}}, "Nothing answers 999"},
        {"a menu's timeout to nothing, then switched off", "/api/v1/menus/70",
         R"({"timeout_target":"999","active":false})", "menu.update",
         {{"key", "70"}, {"menu_timeout", "999"}, {"menu_active", "no"}}, "Nothing answers 999"},
        {"a trunk's login and caller changed, then switched off while it is the emergency way out",
         "/api/v1/trunks/carrier", R"({"active":false,"username":"changed03","caller":"0711555"})", "trunk.update",
         {{"key", "carrier"}, {"trunk_active", "no"}, {"trunk_user", "changed03"}, {"trunk_caller", "0711555"}},
         "carrier stays on"},
        {"a trunk's caller refused, then its host changed", "/api/v1/trunks/carrier",
         R"({"caller":"abc","host":"sip2.example.net"})", "trunk.update",
         {{"key", "carrier"}, {"trunk_caller", "abc"}, {"trunk_host", "sip2.example.net"}}, ""},
        {"recording switched off, then a mail encryption refused", "/api/v1/settings",
         R"({"recording":"none","mail":{"tls":"ssl3"}})", "settings.set",
         {{"recording", "none"}, {"mail_tls", "ssl3"}}, "Encryption is by the port"},
        {"the mail host changed, then a report time refused", "/api/v1/settings",
         R"({"mail":{"host":"m1.example.org"},"report":{"when":"hourly"}})", "settings.set",
         {{"mail_host", "m1.example.org"}, {"report_when", "hourly"}}, "A report goes out daily"},
        {"voicemail refused, then the hold music silenced", "/api/v1/settings",
         R"({"voicemail":"maybe","hold_music":""})", "settings.set", {{"voicemail", "maybe"}, {"hold_music", ""}},
         "Voicemail is switched for everybody"},
    };
    return cases;
}

TEST_F(WholeChanges, ARefusedChangeThroughTheApiStoresNothingAndReloadsNothing) {
    const std::string before = configuration();
    for (const RefusedField& c : refused_changes()) {
        SCOPED_TRACE(c.name);
        const Reply reply = send_json("PUT", c.path, "act", c.body);
        EXPECT_EQ(reply.status, 422u) << reply.body;
        const std::string error = Json::parse(reply.body).value("error", "");
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(configuration(), before) << "nothing of the change is stored";
        EXPECT_EQ(reloads(), 0u) << "Asterisk is not reloaded for a change that was not stored";
    }
}

TEST_F(WholeChanges, ARefusedChangeThroughThePluginDoorStoresNothingAndReloadsNothing) {
    const std::string before = configuration();
    for (const RefusedField& c : refused_changes()) {
        SCOPED_TRACE(c.name);
        const Json answer = press(c.action, c.arguments);
        EXPECT_EQ(answer.at("refused"), true) << answer;
        EXPECT_EQ(answer.at("applied"), false) << "nothing of a refusal is live: " << answer;
        EXPECT_EQ(answer.at("said").get<std::string>().rfind(c.error, 0), 0u) << answer;
        EXPECT_EQ(configuration(), before) << "nothing of the change is stored";
        EXPECT_EQ(reloads(), 0u);
    }
}

// The field that was taken goes through alone, at either door, and Asterisk is reloaded for it:
// the counter sees a reload where there is one.
TEST_F(WholeChanges, TheTakenFieldAloneIsStoredAndReloaded) {
    const Reply off = send_json("PUT", "/api/v1/groups/60", "act", R"({"active":false,"members":["202"]})");
    ASSERT_EQ(off.status, 200u) << off.body;
    EXPECT_EQ(Json::parse(off.body).at("said"), "Group 60 is switched off. Group 60 rings 202 now.");
    EXPECT_EQ(Json::parse(off.body).at("result").at("active"), false);
    const std::size_t after_group = reloads();
    EXPECT_GT(after_group, 0u);

    const Json renamed = press("queue.update", {{"key", "81"}, {"queue_label", "QP"}, {"queue_agents", "201,202"}});
    EXPECT_EQ(renamed.at("refused"), false) << renamed;
    EXPECT_EQ(renamed.at("said"), "Queue 81 is changed. Queue 81 is answered by 201, 202 now.");
    EXPECT_EQ(t.database.first_text("SELECT label FROM call_queues WHERE number = '81'"), "QP");
    const std::size_t after_queue = reloads();
    EXPECT_GT(after_queue, after_group);

    const Reply settings = send_json("PUT", "/api/v1/settings", "act", R"({"recording":"none","mail":{"tls":"tls"}})");
    ASSERT_EQ(settings.status, 200u) << settings.body;
    EXPECT_EQ(Json::parse(settings.body).at("result").at("recording"), "none");
    EXPECT_EQ(Json::parse(settings.body).at("result").at("mail").at("tls"), "tls");
    EXPECT_EQ(Json::parse(settings.body).at("result").at("mail").at("host"), "mail.example.org")
        << "what the mail part leaves out stays";
    EXPECT_GT(reloads(), after_queue) << "recording is in the routing";
}

// A change whose values are those stored says so, stores nothing new and reloads nothing.
TEST_F(WholeChanges, AChangeToWhatIsStoredSaysNothingChangedAndReloadsNothing) {
    const std::string before = configuration();
    const struct {
        const char* path;
        const char* body;
    } same[] = {
        {"/api/v1/groups/60", R"({"label":"Sales","seconds":30,"active":true,"members":["201"]})"},
        {"/api/v1/queues/81", R"({"label":"Support","strategy":"ringall","max_wait":120,"agents":["201"],"active":true})"},
        {"/api/v1/menus/70", R"({"label":"Main","announcement":"hello-world","choices":{"1":"201"},"active":true})"},
        {"/api/v1/trunks/carrier", R"({"host":"sip.example.net","username":"office","active":true})"},
        {"/api/v1/settings", R"({"recording":"all","voicemail":"all","mail":{"host":"mail.example.org","tls":"starttls"}})"},
    };
    for (const auto& c : same) {
        SCOPED_TRACE(c.path);
        const Reply reply = send_json("PUT", c.path, "act", c.body);
        EXPECT_EQ(reply.status, 200u) << reply.body;
        EXPECT_EQ(Json::parse(reply.body).at("said"), "Nothing changed: it already is as asked.");
    }
    const Json plugin = press("group.update", {{"key", "60"}, {"group_label", "Sales"}, {"group_members", "201"}});
    EXPECT_EQ(plugin.at("refused"), false);
    EXPECT_EQ(plugin.at("said"), "Nothing changed: 60 already is as asked.");
    EXPECT_EQ(configuration(), before);
    EXPECT_EQ(reloads(), 0u);
}


// Every kind's change of what a read shows, field for field as the body takes it, says that
// nothing changed and reloads nothing: the read and the change agree on every value.
TEST_F(WholeChanges, PuttingBackWhatAReadShowsChangesNothing) {
    const struct {
        const char* collection;
        const char* key;
        const char* made;  // made through the API first, where the office has none
        std::vector<std::string> fields;
    } kinds[] = {
        {"extensions", "201", nullptr, {"display_name", "recording", "mail", "caller", "woken"}},
        {"numbers", "0711123", R"({"did":"0711123","target":"60","announcement":"hello-world","priority":2})",
         {"target", "announcement", "priority", "schedule", "active"}},
        {"routes", "_11%5B02%5D", nullptr, {"trunk", "fallbacks", "caller", "position", "strip", "prepend", "active"}},
        {"holidays", "Easter", R"({"name":"Easter","day":5,"month":"apr","announcement":"hello-world"})",
         {"day", "month", "announcement", "active"}},
        {"schedules", "Standard", nullptr, {"from", "to", "days", "closed_announcement", "closed_target"}},
        {"groups", "60", nullptr, {"label", "seconds", "recording", "members", "active", "unanswered"}},
        {"queues", "81", nullptr,
         {"label", "strategy", "max_wait", "recording", "announce", "announce_every", "offer_callback",
          "service_seconds", "agents", "active", "unanswered"}},
        {"menus", "70", nullptr, {"label", "announcement", "timeout_target", "invalid_target", "choices", "active"}},
        {"trunks", "carrier", nullptr, {"host", "username", "caller", "active"}},
    };
    for (const auto& kind : kinds) {
        if (kind.made == nullptr) continue;
        const Reply made = send_json("POST", std::string("/api/v1/") + kind.collection, "act", kind.made);
        ASSERT_EQ(made.status, 201u) << made.body;
    }
    const std::string before = configuration();
    const std::size_t reloaded = reloads();
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.collection);
        const std::string path = std::string("/api/v1/") + kind.collection + "/" + kind.key;
        const Reply read = ask("GET", path, "read");
        ASSERT_EQ(read.status, 200u) << read.body;
        const Json shown = Json::parse(read.body);
        Json body = Json::object();
        for (const std::string& field : kind.fields) {
            if (shown.contains(field)) body[field] = shown.at(field);
        }
        // A queue shows its agents with their state; a change names them by extension.
        if (body.contains("agents")) {
            Json extensions = Json::array();
            for (const Json& agent : body["agents"]) extensions.push_back(agent.at("extension"));
            body["agents"] = extensions;
        }
        EXPECT_EQ(body.size(), kind.fields.size()) << "the read shows every field the change takes: " << shown;
        const Reply reply = send_json("PUT", path, "act", body.dump());
        EXPECT_EQ(reply.status, 200u) << body << " " << reply.body;
        EXPECT_EQ(Json::parse(reply.body).value("said", ""), "Nothing changed: it already is as asked.")
            << body << " " << reply.body;
    }
    EXPECT_EQ(configuration(), before);
    EXPECT_EQ(reloads(), reloaded);
}

// A text no stored text holds is refused by the body's field that carries it, not by the name the
// action gives it inside, and the rest of the change goes in no more than at any other refusal.
TEST_F(WholeChanges, AControlCharacterIsRefusedByTheFieldOfTheBody) {
    const std::string before = configuration();
    const struct {
        const char* path;
        const char* body;
        const char* error;
    } cases[] = {
        {"/api/v1/groups/60", R"({"label":"Front desk","unanswered":"201\u0007"})",
         "unanswered holds a control character such as NUL or escape"},
        {"/api/v1/queues/81", R"({"announce":"position\u001b","label":"QP"})",
         "announce holds a control character such as NUL or escape"},
        {"/api/v1/queues/81", R"({"label":"QP","unanswered":"201\n202"})", "unanswered is one line"},
        {"/api/v1/settings", R"({"recording":"none","mail":{"host":"m1.example.org\u0000"}})",
         "mail.host holds a control character such as NUL or escape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const Reply reply = send_json("PUT", c.path, "act", c.body);
        EXPECT_EQ(reply.status, 422u) << reply.body;
        const std::string error = Json::parse(reply.body).value("error", "");
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    EXPECT_EQ(configuration(), before);
    EXPECT_EQ(reloads(), 0u);
}

}  // namespace
}  // namespace quolix::api
