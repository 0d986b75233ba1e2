// Every update changes only what it names: a change of one field keeps every other field of the
// thing as it was stored, whichever door sent it.

#include <gtest/gtest.h>

#include "actions/action_fixture.hpp"

namespace quolix {
namespace {

using nlohmann::json;

// One of everything an update changes, each field away from its default, so that a field an update
// wipes or resets shows.
constexpr const char* updates_keep_installation = R"sql(
INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'x', true), ('ben', 'x', true);
INSERT INTO endpoints (extension, display_name, secret, record_calls, mail, outbound_caller, user_id)
VALUES ('204', 'Anna Berg', 's', 'all', 'anna@example.org', '0301', (SELECT id FROM users WHERE username = 'anna')),
       ('205', 'Ben', 's', '', '', '', NULL);
INSERT INTO trunks (name, host, username, secret, from_user, outbound_caller)
VALUES ('main', 'sip.example.com', 'u1', 'secret1', 'f1', '0302'), ('spare', 'sip.example.net', 'u2', 's2', '', '');
INSERT INTO outbound_routes (pattern, trunk_name, caller_id, position, fallback_trunks, strip, prepend)
VALUES ('0X.', 'main', '0303', 3, 'spare', 1, '0049');
INSERT INTO schedules (name, hours, closed_announcement, closed_target)
VALUES ('Night', '18:00-23:00,mon-sat,*,*', 'quolix/welcome', '205'),
       ('Always', '*,mon-fri,*,*', 'quolix/welcome', '205');
INSERT INTO inbound_routes (did, target, announcement, priority, schedule)
VALUES ('0301111', '204', 'quolix/welcome', 2, 'Night');
INSERT INTO ring_groups (number, label, seconds, record_calls) VALUES ('600', 'Desk', 25, 'none');
INSERT INTO call_queues (number, label, strategy, max_wait, record_calls, announce_position, announce_holdtime,
                         announce_every, offer_callback, service_seconds)
VALUES ('700', 'Help', 'leastrecent', 90, 'all', true, false, 30, true, 40);
INSERT INTO menus (number, label, announcement, timeout_target, invalid_target)
VALUES ('800', 'Main', 'quolix/welcome', '204', '205');
INSERT INTO holidays (name, spec, announcement) VALUES ('Xmas', '*,*,25,dec', 'quolix/welcome');
)sql";

class UpdatesKeep : public testing::ActionTest {
protected:
    void SetUp() override {
        t_.database.execute(updates_keep_installation);
        sounds_.write("welcome.wav", "RIFF");
    }
};

TEST_F(UpdatesKeep, AnUpdateChangesOnlyTheFieldsItNames) {
    struct Case {
        const char* action;
        json arguments;
        const char* row_sql;  // the thing's stored fields as one text; $1 is the key
        std::string want;
        std::string sentence;
    } cases[] = {
        {"endpoint.update", {{"key", "204"}, {"endpoint_caller", "0309"}},
         "SELECT concat_ws('|', display_name, record_calls, mail, outbound_caller) FROM endpoints WHERE extension = $1",
         "Anna Berg|all|anna@example.org|0309", "Extension 204 is changed."},
        {"trunk.update", {{"key", "main"}, {"trunk_caller", "0305"}},
         "SELECT concat_ws('|', host, username, secret, from_user, outbound_caller) FROM trunks WHERE name = $1",
         "sip.example.com|u1|secret1|f1|0305", "main is changed."},
        {"outbound.update", {{"key", "0X."}, {"route_prepend", "+49"}},
         "SELECT concat_ws('|', trunk_name, caller_id, position, fallback_trunks, strip, prepend) FROM outbound_routes "
         "WHERE pattern = $1",
         "main|0303|3|spare|1|+49", "0X. goes out over main at position 3 now."},
        {"inbound.update", {{"key", "0301111"}, {"inbound_priority", "5"}},
         "SELECT concat_ws('|', target, announcement, priority, schedule) FROM inbound_routes WHERE did = $1",
         "204|quolix/welcome|5|Night", ""},
        {"group.update", {{"key", "600"}, {"group_label", "Front"}},
         "SELECT concat_ws('|', label, seconds, record_calls) FROM ring_groups WHERE number = $1", "Front|25|none",
         "Group 600 rings for 25s now."},
        {"queue.update", {{"key", "700"}, {"queue_label", "Help desk"}},
         "SELECT concat_ws('|', label, strategy, max_wait, record_calls, announce_position, announce_holdtime, "
         "announce_every, offer_callback, service_seconds) FROM call_queues WHERE number = $1",
         "Help desk|leastrecent|90|all|t|f|30|t|40", "Queue 700 is changed."},
        {"menu.update", {{"key", "800"}, {"menu_label", "Night line"}},
         "SELECT concat_ws('|', label, announcement, timeout_target, invalid_target) FROM menus WHERE number = $1",
         "Night line|quolix/welcome|204|205", "Menu 800 is changed."},
        {"schedule.update", {{"key", "Night"}, {"closed_target", "204"}},
         "SELECT concat_ws('|', hours, closed_announcement, closed_target) FROM schedules WHERE name = $1",
         "18:00-23:00,mon-sat,*,*|quolix/welcome|204", "Night keeps 18:00-23:00,mon-sat,*,* now."},
        {"schedule.update", {{"key", "Always"}, {"closed_target", "204"}},
         "SELECT concat_ws('|', hours, closed_announcement, closed_target) FROM schedules WHERE name = $1",
         "*,mon-fri,*,*|quolix/welcome|204", ""},
        {"holiday.update", {{"key", "Xmas"}, {"holiday_day", "26"}},
         "SELECT concat_ws('|', spec, announcement) FROM holidays WHERE name = $1", "*,*,26,dec|quolix/welcome",
         "Xmas is changed."},
        {"user.update", {{"key", "anna"}, {"user_extension", "205"}},
         "SELECT concat_ws('|', is_admin, (SELECT string_agg(extension, ',') FROM endpoints WHERE user_id = users.id)) "
         "FROM users WHERE username = $1",
         "t|205", "anna is changed."},
    };
    for (const auto& c : cases) {
        auto outcome = press(c.action, c.arguments);
        EXPECT_FALSE(outcome.refused) << c.action << ": " << outcome.sentence;
        if (!c.sentence.empty()) EXPECT_EQ(outcome.sentence, c.sentence) << c.action;
        EXPECT_EQ(stored(c.row_sql, c.arguments["key"].get<std::string>()), c.want) << c.action;
    }
}

TEST_F(UpdatesKeep, AFieldNamedEmptyIsStillChangedAndAThingNotThereIsStillRefused) {
    auto cleared = press("endpoint.update", {{"key", "204"}, {"display_name", ""}});
    EXPECT_FALSE(cleared.refused) << cleared.sentence;
    EXPECT_EQ(stored("SELECT concat_ws('|', display_name, record_calls, mail) FROM endpoints WHERE extension = '204'"),
              "|all|anna@example.org");

    // A thing not there fills nothing: what was given is checked, then the thing is named missing.
    auto missing = press("group.update", {{"key", "699"}, {"group_label", "Nobody"}, {"group_seconds", "20"}});
    EXPECT_TRUE(missing.refused);
    EXPECT_EQ(missing.sentence, "There is no group 699.");
}

TEST_F(UpdatesKeep, AnExtensionsPasswordIsNotChangedByAnUpdateAndTheRefusalSaysHowItIs) {
    auto outcome = press("endpoint.update", {{"key", "204"}, {"display_name", "Anna"}, {"secret", "newsecret1"}});
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.sentence,
              "An extension keeps the password it was given when it was added, and a change does not set a new one. To "
              "give 204 a new password, remove the extension and add it again.");
    EXPECT_EQ(stored("SELECT concat_ws('|', display_name, secret) FROM endpoints WHERE extension = '204'"), "Anna Berg|s");
}

// Two people change different fields of one thing at the same moment, each through an update that
// names only its own field. The updates take turns, the read of the stored thing and the write
// together, so the second reads what the first wrote: the thing ends with both changes, and
// neither writes back the field the other changed as it was before.
TEST_F(UpdatesKeep, TwoUpdatesOfOneThingAtOnceKeepBothChanges) {
    struct Case {
        const char* name;
        const char* table;  // whose writes wait until both updates are under way
        testing::Pressed first;
        testing::Pressed second;
        const char* row_sql;
        const char* want;
    } cases[] = {
        {"an extension's name and its caller number", "endpoints",
         {"endpoint.update", {{"key", "204"}, {"display_name", "Anna Meier"}}},
         {"endpoint.update", {{"key", "204"}, {"endpoint_caller", "0309"}}},
         "SELECT concat_ws('|', display_name, record_calls, mail, outbound_caller) FROM endpoints WHERE extension = '204'",
         "Anna Meier|all|anna@example.org|0309"},
        {"a queue's label and its wait", "call_queues", {"queue.update", {{"key", "700"}, {"queue_label", "Help desk"}}},
         {"queue.update", {{"key", "700"}, {"queue_wait", "120"}}},
         "SELECT concat_ws('|', label, strategy, max_wait) FROM call_queues WHERE number = '700'",
         "Help desk|leastrecent|120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WritesWait probe(t_.database, {c.table});
        std::optional<ActionOutcome> one, two;
        std::thread first([&] { one = press(c.first.action, c.first.arguments); });
        std::thread second([&] { two = press(c.second.action, c.second.arguments); });
        EXPECT_TRUE(probe.await_waiting(1)) << "neither update came to its write";
        // An update that read the thing beside the one writing now would wait at its own write; an
        // update waiting for its turn never gets there. Room for it to get there, were it able to.
        probe.await_waiting(2, std::chrono::seconds(3));
        probe.release();
        first.join();
        second.join();
        EXPECT_FALSE(one->refused) << one->sentence;
        EXPECT_FALSE(two->refused) << two->sentence;
        EXPECT_EQ(stored(c.row_sql), c.want);
    }
}

}  // namespace
}  // namespace quolix
