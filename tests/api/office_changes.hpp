#pragma once
// An office served through the API and the plugin door, with a thing of each kind a change can
// touch, whose Asterisk side is the service's own applier reloading through a fake manager peer
// that counts the reloads: for the tests of what a change stores, reloads and answers.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"
#include "support/applying_state.hpp"
#include "support/run_task.hpp"
#include "web/guards.hpp"
#include "web/plugin_doors.hpp"

namespace quolix::api::testing {

using Json = nlohmann::ordered_json;

// An office with a thing of each kind a change is refused for: a group and a queue with one
// member each, a menu with one key, a trunk that is the only way out for the emergency numbers,
// and a mail server and a daily report.
inline constexpr const char* office = R"sql(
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
inline constexpr const char* configuration_sql = R"sql(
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

struct OfficeChanges : ServedApi {
    OfficeChanges() {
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

}  // namespace quolix::api::testing
