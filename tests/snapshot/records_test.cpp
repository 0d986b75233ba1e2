#include "snapshot/records.hpp"

#include <gtest/gtest.h>

#include "core/pg_array.hpp"
#include "snapshot_fixture.hpp"

namespace quolix {
namespace {

using Texts = std::vector<std::string>;

TEST(Records, QueueMembersFromTheirText) {
    struct Case {
        const char* text;
        std::optional<AgentRecord> want;
    };
    const Case cases[] = {
        {"12|true|false|", AgentRecord{"12", true, false, ""}},
        {"12|t|t|at lunch|back soon", AgentRecord{"12", true, true, "at lunch|back soon"}},
        {"12|false|true", AgentRecord{"12", false, true, ""}},
        {"12|yes|no|x", AgentRecord{"12", false, false, "x"}},
        {"12|TRUE|T|", AgentRecord{"12", false, false, ""}},
        {"||", AgentRecord{"", false, false, ""}},
        {"12|1|yes|", AgentRecord{"12", false, false, ""}},
        {"201 | t | f |", AgentRecord{"201 ", false, false, ""}},
        {"12|true", std::nullopt},
        {"12", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_agent(c.text), c.want) << c.text;
}

TEST(Records, FallbackTrunksSplit) {
    EXPECT_EQ(split_fallback_trunks("a, ,b ,"), (Texts{"a", "b"}));
    EXPECT_EQ(split_fallback_trunks(""), Texts{});
    EXPECT_EQ(split_fallback_trunks(" \u00a0b\u2003 "), Texts{"b"}) << "Unicode white space is trimmed too";
}

// One small installation with a row in every table the records are read from.
constexpr const char* installation = R"sql(
INSERT INTO users (username, password_hash, is_admin) VALUES ('zoe', 'h', false), ('anna', 'h', true), ('ben', 'h', false);
INSERT INTO endpoints (extension, display_name, secret, wake_driver, record_calls, mail, outbound_caller, user_id) VALUES
    ('21', 'Anna Berg', 'sip-secret', 'none', 'all', 'anna@example.org', '0301234',
     (SELECT id FROM users WHERE username = 'anna')),
    ('12', 'Büro', 's', 'ruvato-gateway', '', '', '', (SELECT id FROM users WHERE username = 'anna')),
    ('31', 'Ben', 's', 'ruvato-gateway', 'none', '', '', (SELECT id FROM users WHERE username = 'ben')),
    ('100', '', 's', 'ruvato-gateway', '', '', '', (SELECT id FROM users WHERE username = 'ben'));
UPDATE endpoints SET registered_at = '2026-01-05 10:00' WHERE extension = '31';
INSERT INTO ps_contacts (id, uri, expiration_time, endpoint) VALUES
    ('c1', 'sip:12@10.0.0.5', extract(epoch FROM now())::bigint + 100, '12'),
    ('c2', 'sip:21@10.0.0.6', extract(epoch FROM now())::bigint - 600, '21');
INSERT INTO app_tokens (fingerprint, user_id, label, created_at, last_seen_at) VALUES
    ('fp-new', (SELECT id FROM users WHERE username = 'anna'), 'iPhone', '2026-09-02 09:00', NULL),
    ('fp-old', (SELECT id FROM users WHERE username = 'anna'), 'Pixel', '2026-09-01 09:00', '2026-09-17 08:05');
INSERT INTO trunks (name, host, username, secret, from_user, outbound_caller, registers, is_active) VALUES
    ('sipgate', 'sip.example.org', 'u1', 'trunk-secret', 'from1', '0309', true, true),
    ('old', 'h', 'u', 's', '', '', false, false);
INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks, caller_id, position, strip, prepend, note, is_active) VALUES
    ('_0X.', 'sipgate', ' old , , x ', '0301', 5, 1, '+49', 'national', true),
    ('_11[02]', 'sipgate', '', '', 1, 0, '', '', false),
    ('_00X.', 'old', '', '', 5, 0, '', '', true);
INSERT INTO schedules (name, hours, closed_announcement, closed_target) VALUES
    ('Abend', '18:00-21:59,mon-fri,*,*', 'evening', '600'), ('standard', '08:00-12:00,mon-sat,*,*', 'vm-goodbye', '');
INSERT INTO inbound_routes (did, target, is_active, announcement, priority, schedule) VALUES
    ('0301', '700', true, 'welcome', 3, 'Abend'), ('0300', '21', false, '', -2, 'Standard');
INSERT INTO ring_groups (number, label, seconds, is_active, record_calls) VALUES
    ('600', 'Vertrieb', 25, true, 'in'), ('601', 'Leer', 30, false, '');
INSERT INTO ring_group_members (group_number, extension, position) VALUES
    ('600', '21', 2), ('600', '12', 1), ('600', '100', 1);
INSERT INTO call_queues (number, label, strategy, max_wait, is_active, record_calls, announce_position,
                         announce_holdtime, announce_every, offer_callback, service_seconds) VALUES
    ('700', 'Support', 'leastrecent', 120, true, 'all', true, false, 45, true, 30),
    ('701', 'Aus', 'ringall', 0, false, '', false, false, 60, false, 20);
INSERT INTO call_queue_members (queue_number, extension, position, signed_in, paused, pause_reason) VALUES
    ('700', '21', 1, true, true, 'at lunch|back soon'), ('700', '12', 0, true, false, ''),
    ('700', '100', 2, false, false, '');
INSERT INTO menus (number, label, announcement, seconds, timeout_target, invalid_target, is_active) VALUES
    ('800', 'Haupt', 'welcome-menu', 7, '600', '700', true), ('801', 'Bare', 'x', 5, '', '', false);
INSERT INTO menu_choices (menu_number, digit, target) VALUES ('800', '2', '700'), ('800', '1', '600');
INSERT INTO holidays (name, spec, announcement, is_active) VALUES
    ('Weihnachten', '*,*,24-26,dec', 'xmas', true), ('Neujahr', '*,*,1,jan', '', false);
INSERT INTO callbacks (queue, number, asked_at, attempts) VALUES ('700', '0301555', '2026-09-17 08:05', 2);
INSERT INTO callbacks (queue, number, asked_at, attempts) VALUES ('700', '0301444', '2026-09-16 17:30', 0);
INSERT INTO callbacks (queue, number, asked_at, attempts, done_at) VALUES ('700', '0301333', '2026-09-15 12:00', 1, now());
UPDATE retention SET days = 30 WHERE subject = 'calls';
)sql";

class RecordsFromDatabase : public testing::SnapshotTest {};

TEST_F(RecordsFromDatabase, EveryRecordReadBackFieldByField) {
    execute(installation);
    const Snapshot s = load();

    EXPECT_EQ(s.endpoints, (std::vector<EndpointRecord>{
                               {.extension = "100", .wake_driver = "ruvato-gateway"},
                               {.extension = "12", .display_name = "Büro", .registered = true, .ever_registered = true,
                                .wake_driver = "ruvato-gateway"},
                               {.extension = "21", .display_name = "Anna Berg", .wake_driver = "none",
                                .record_calls = "all", .mail = "anna@example.org", .outbound_caller = "0301234"},
                               {.extension = "31", .display_name = "Ben", .ever_registered = true,
                                .wake_driver = "ruvato-gateway", .record_calls = "none"},
                           }))
        << "by extension text; a contact both registers and stamps the first registration, one that ran out "
           "does neither";
    EXPECT_EQ(s.trunks, (std::vector<TrunkRecord>{
                            {"old", "h", "u", "", "", false, false},
                            {"sipgate", "sip.example.org", "u1", "from1", "0309", true, true},
                        }));
    EXPECT_EQ(s.outbound, (std::vector<OutboundRecord>{
                              {.pattern = "_11[02]", .trunk_name = "sipgate", .position = 1},
                              {.pattern = "_00X.", .trunk_name = "old", .position = 5, .is_active = true},
                              {.pattern = "_0X.", .trunk_name = "sipgate", .fallback_trunks = {"old", "x"},
                               .caller_id = "0301", .position = 5, .strip = 1, .prepend = "+49", .note = "national",
                               .is_active = true},
                          }))
        << "by position, then pattern";
    EXPECT_EQ(s.inbound, (std::vector<InboundRecord>{
                             {"0300", "21", false, "", -2, "Standard"},
                             {"0301", "700", true, "welcome", 3, "Abend"},
                         }));
    EXPECT_EQ(s.groups, (std::vector<GroupRecord>{
                            {"600", "Vertrieb", 25, {"100", "12", "21"}, true, "in"},
                            {"601", "Leer", 30, {}, false, ""},
                        }))
        << "members by position, then extension text";
    EXPECT_EQ(s.queues, (std::vector<QueueRecord>{
                            {.number = "700", .label = "Support", .strategy = "leastrecent", .max_wait = 120,
                             .members = {{"12", true, false, ""},
                                         {"21", true, true, "at lunch|back soon"},
                                         {"100", false, false, ""}},
                             .is_active = true, .record_calls = "all", .announce_position = true,
                             .announce_holdtime = false, .announce_every = 45, .offer_callback = true,
                             .service_seconds = 30},
                            {.number = "701", .label = "Aus", .strategy = "ringall", .announce_every = 60,
                             .service_seconds = 20},
                        }));
    EXPECT_EQ(s.menus, (std::vector<MenuRecord>{
                           {"800", "Haupt", "welcome-menu", "600", "700", {"1 → 600", "2 → 700"}, true},
                           {"801", "Bare", "x", "", "", {}, false},
                       }));
    EXPECT_EQ(s.holidays, (std::vector<HolidayRecord>{
                              {"Neujahr", "*,*,1,jan", "", false},
                              {"Weihnachten", "*,*,24-26,dec", "xmas", true},
                          }));
    EXPECT_EQ(s.schedules, (std::vector<ScheduleRecord>{
                               {"Standard", "09:00-17:00,mon-fri,*,*", "vm-goodbye", ""},
                               {"Abend", "18:00-21:59,mon-fri,*,*", "evening", "600"},
                               {"standard", "08:00-12:00,mon-sat,*,*", "vm-goodbye", ""},
                           }))
        << "Standard first; the same name in other letters sorts with the rest";
    ASSERT_EQ(s.callbacks.size(), 2U) << "a done callback is not listed";
    EXPECT_EQ(s.callbacks[0].number, "0301444") << "oldest request first";
    EXPECT_EQ(s.callbacks[0].asked, "16.09. 17:30");
    EXPECT_EQ(s.callbacks[1], (CallbackRecord{s.callbacks[1].id, "700", "0301555", "17.09. 08:05", 2}));
    EXPECT_LT(s.callbacks[1].id, s.callbacks[0].id) << "by the time of the request, not by id";
    EXPECT_EQ(s.retention, (std::vector<RetentionRecord>{
                               {"app_tokens", 365}, {"calls", 30}, {"plugins", 365}, {"recordings", 90}, {"voicemail", 180},
                           }));
    EXPECT_EQ(s.users, (std::vector<UserRecord>{
                           {"anna", true, "12",
                            {{"fp-old", "Pixel", "2026-09-17 08:05"}, {"fp-new", "iPhone", std::nullopt}}},
                           {"ben", false, "100", {}},
                           {"zoe", false, std::nullopt, {}},
                       }))
        << "by user name; the first extension in text order; phones by pairing, a phone never seen has no seen";
}

TEST_F(RecordsFromDatabase, EmptyTablesGiveEmptyLists) {
    execute("DELETE FROM schedules; DELETE FROM retention;");
    const Snapshot s = load();
    EXPECT_TRUE(s.endpoints.empty() && s.trunks.empty() && s.outbound.empty() && s.inbound.empty());
    EXPECT_TRUE(s.groups.empty() && s.queues.empty() && s.menus.empty() && s.holidays.empty());
    EXPECT_TRUE(s.schedules.empty() && s.callbacks.empty() && s.retention.empty() && s.users.empty());
}

}  // namespace
}  // namespace quolix

namespace quolix {
namespace {

// The texts of an array come back whole, whatever characters they hold: a pause reason with a
// semicolon, a label with a comma, quotes, braces, backslashes, blanks and the word NULL.
TEST_F(RecordsFromDatabase, ArraysOfTextsReadBackWhole) {
    execute(
        "INSERT INTO endpoints (extension, secret) VALUES ('21', 's');"
        "INSERT INTO call_queues (number) VALUES ('30');"
        "INSERT INTO call_queue_members (queue_number, extension, paused, pause_reason) VALUES"
        " ('30', '21', true, 'lunch;break');");
    const Snapshot s = load();
    ASSERT_EQ(s.queues.size(), 1u);
    ASSERT_EQ(s.queues[0].members.size(), 1u);
    EXPECT_EQ(s.queues[0].members[0].pause_reason, "lunch;break");

    const Texts texts = {"lunch;break", "a,b", "say \"hi\"", "{x}", "back\\slash", " blank ", "NULL", "", "ä;ö"};
    pqxx::connection connection(t_.database.conninfo());
    pqxx::nontransaction work(connection);
    auto row = work.exec_params1("SELECT $1::text[] AS texts", text_array_literal(texts));
    EXPECT_EQ(read_text_array(row["texts"]), texts);
    EXPECT_EQ(read_text_array(work.exec1("SELECT '{}'::text[] AS texts")["texts"]), Texts{});
    EXPECT_EQ(read_text_array(work.exec1("SELECT ARRAY['a', NULL, 'b'] AS texts")["texts"]), (Texts{"a", "b"}))
        << "a null is no text";
}

}  // namespace
}  // namespace quolix
