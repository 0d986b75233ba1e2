#include "asterisk/routing_data.hpp"
#include "asterisk/dial_patterns.hpp"

#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "core/migrations.hpp"
#include "core/text.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/statement_trace.hpp"
#include "support/test_database.hpp"

namespace quolix::asterisk {
namespace {

using testing::run_task;
using testing::ScopedEnv;
using testing::TestDatabase;

// A migrated database of its own, which the loads reach through QUOLIX_DB.
class RoutingDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        pqxx::connection connection(database_.conninfo());
        auto applied = apply_migrations(connection);
        ASSERT_TRUE(applied) << applied.error().text();
        env_.set("QUOLIX_DB", database_.conninfo()).unset("QUOLIX_INBOUND_TARGET");
    }

    Result<LoadedRoutingTables> load_tables() {
        std::optional<Result<LoadedRoutingTables>> loaded;
        run_task([&]() -> Task<> { loaded.emplace(co_await load_routing_tables()); });
        return std::move(*loaded);
    }

    Result<DialPlan> load_plan() {
        std::optional<Result<DialPlan>> loaded;
        run_task([&]() -> Task<> { loaded.emplace(co_await load_dial_plan(empty_dial_plan({}, "secret", false))); });
        return std::move(*loaded);
    }

    TestDatabase database_;
    ScopedEnv env_;
};

constexpr const char* configured = R"sql(
INSERT INTO endpoints (extension, display_name, secret, record_calls, outbound_caller) VALUES
    ('11', 'Anna', 's', 'all', ''), ('12', 'Ben', 's', 'none', '0301111'), ('13', '', 's', '', '');
INSERT INTO schedules (name, hours, closed_announcement, closed_target) VALUES
    ('Abend', '18:00-21:59,mon-fri,*,*', 'evening', '20'), ('Zentrale', '08:00-17:59,*,*,*', 'vm-goodbye', '');
INSERT INTO inbound_routes (did, target, announcement, priority, schedule, is_active) VALUES
    ('0301', '20', 'hello', 5, 'Abend', true), ('', '00', '', 0, 'Standard', false),
    ('0302', '30', '', -1, 'Standard', false);
INSERT INTO ring_groups (number, seconds, is_active, record_calls) VALUES ('20', 25, true, 'in'), ('21', 30, false, '');
INSERT INTO ring_group_members (group_number, extension, position) VALUES
    ('20', '13', 1), ('20', '12', 0), ('20', '11', 0);
INSERT INTO call_queues (number, max_wait, is_active, record_calls) VALUES ('30', 120, true, 'none'), ('31', 0, false, '');
INSERT INTO call_queue_members (queue_number, extension, position) VALUES ('30', '12', 2), ('30', '11', 1);
INSERT INTO menus (number, announcement, seconds, timeout_target, invalid_target, is_active) VALUES
    ('40', 'welcome', 7, '20', '', true), ('41', 'empty', 5, '', '', false);
INSERT INTO menu_choices (menu_number, digit, target) VALUES ('40', '2', '30'), ('40', '1', 'a=b'), ('40', '#', '20');
INSERT INTO trunks (name, host, username, secret, outbound_caller, is_active) VALUES
    ('b-trunk', 'h', 'u', 's', '0309', true), ('a-trunk', 'h', 'u', 's', '', true), ('0-off', 'h', 'u', 's', '0300', false);
INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks, caller_id, position, strip, prepend, note, is_active) VALUES
    ('_0X.', 'a-trunk', ' b-trunk ,   , 0-off ', '0301000', 2, 1, '+49', 'national', true),
    ('_11[02]', 'b-trunk', '', '', 1, 0, '', '', true),
    ('_112', 'a-trunk', '', '', 1, 0, '', '', true),
    ('_00X.', '0-off', '', '', 0, 0, '', '', true),
    ('_01X.', '0-off', 'b-trunk', '', 3, 0, '', '', true),
    ('_9X.', 'a-trunk', '', '', 0, 0, '', '', false);
INSERT INTO holidays (name, spec, announcement, is_active) VALUES
    ('Weihnachten', '*,*,24-26,dec', 'xmas', true), ('Neujahr', '*,*,1,jan', '', true), ('Alt', '*,*,2,jan', '', false);
UPDATE settings SET value = '' WHERE key = 'record_calls';
INSERT INTO settings (key, value) VALUES ('callback_announcement', 'cb-sorry');
DELETE FROM settings WHERE key = 'voicemail';
)sql";

TEST_F(RoutingDatabase, TablesAreReadInTheirOrderWithTheirMembers) {
    database_.execute(configured);
    auto loaded = load_tables();
    ASSERT_TRUE(loaded) << loaded.error().text();

    RoutingTables want;
    want.inbound = {
        {.did = "", .target = "00", .announcement = "", .priority = 0, .schedule = "Standard", .is_active = false},
        {.did = "0301", .target = "20", .announcement = "hello", .priority = 5, .schedule = "Abend", .is_active = true},
        {.did = "0302", .target = "30", .announcement = "", .priority = -1, .schedule = "Standard", .is_active = false},
    };
    want.schedules = {
        {"Standard", "09:00-17:00,mon-fri,*,*", "vm-goodbye", ""},
        {"Abend", "18:00-21:59,mon-fri,*,*", "evening", "20"},
        {"Zentrale", "08:00-17:59,*,*,*", "vm-goodbye", ""},
    };
    want.groups = {
        {.number = "20", .members = {"11", "12", "13"}, .seconds = 25, .is_active = true},
        {.number = "21", .members = {}, .seconds = 30, .is_active = false},
    };
    want.queues = {
        {.number = "30", .members = {"11", "12"}, .max_wait = 120, .is_active = true},
        {.number = "31", .members = {}, .max_wait = 0, .is_active = false},
    };
    want.menus = {
        {.number = "40", .announcement = "welcome", .choices = {{"#", "20"}, {"1", "a=b"}, {"2", "30"}},
         .timeout_target = "20", .invalid_target = "", .seconds = 7, .is_active = true},
        {.number = "41", .announcement = "empty", .choices = {}, .timeout_target = "", .invalid_target = "",
         .seconds = 5, .is_active = false},
    };
    want.routes = {
        {.pattern = "_112", .trunk_name = "a-trunk"},
        {.pattern = "_11[02]", .trunk_name = "b-trunk"},
        {.pattern = "_0X.", .trunk_name = "a-trunk", .fallback_trunks = {"b-trunk"}, .caller_id = "0301000",
         .strip = 1, .prepend = "+49", .note = "national"},
        {.pattern = "_01X.", .trunk_name = "b-trunk"},
    };
    want.trunk = DialTrunk{"a-trunk", ""};
    want.stranded_routes = {"_00X."};

    const RoutingTables& got = loaded->tables;
    EXPECT_EQ(got.inbound, want.inbound) << "every inbound number, active or not, by did";
    EXPECT_EQ(got.schedules, want.schedules) << "Standard first, then by name";
    EXPECT_EQ(got.groups, want.groups) << "members by position, then extension";
    EXPECT_EQ(got.queues, want.queues);
    EXPECT_EQ(got.menus, want.menus) << "choices split at the first '=', in digit order";
    EXPECT_EQ(got.routes, want.routes)
        << "active routes with a trunk on, by position then pattern, each over its trunks that are on";
    EXPECT_EQ(got.stranded_routes, want.stranded_routes) << "active routes none of whose trunks is on";
    EXPECT_EQ(got.trunk, want.trunk) << "the active trunk whose name sorts first";
    EXPECT_EQ(loaded->settings.at("record_calls"), "");
    EXPECT_EQ(loaded->settings.at("callback_announcement"), "cb-sorry");
    EXPECT_FALSE(loaded->settings.contains("voicemail"));
}

// A removed menu, ring group or queue stays in the load for a day, for the callers still inside it,
// unless a thing of its kind has its number again; a thing of another kind on the number does not
// take it over.
TEST_F(RoutingDatabase, RemovedMenusGroupsAndQueuesStayForTheirCallers) {
    pqxx::connection connection(database_.conninfo());
    pqxx::nontransaction work(connection);
    work.exec(R"sql(
INSERT INTO ring_groups (number) VALUES ('20'), ('21');
INSERT INTO call_queues (number) VALUES ('30'), ('31');
INSERT INTO menus (number, announcement) VALUES ('40', 'x');
DELETE FROM ring_groups; DELETE FROM call_queues; DELETE FROM menus;
INSERT INTO ring_groups (number) VALUES ('31');
INSERT INTO call_queues (number) VALUES ('20');
INSERT INTO groups_and_queues_leaving (kind, number, left_at) VALUES ('group', '22', now() - interval '2 days');
)sql");
    auto loaded = load_tables();
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(loaded->tables.leaving_groups, (std::vector<std::string>{"20", "21"}));
    EXPECT_EQ(loaded->tables.leaving_queues, (std::vector<std::string>{"30", "31"}));
    EXPECT_EQ(loaded->tables.leaving_menus, (std::vector<std::string>{"40"}));

    work.exec("INSERT INTO ring_groups (number) VALUES ('21'); INSERT INTO call_queues (number) VALUES ('30')");
    loaded = load_tables();
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(loaded->tables.leaving_groups, (std::vector<std::string>{"20"})) << "21 is a group again";
    EXPECT_EQ(loaded->tables.leaving_queues, (std::vector<std::string>{"31"})) << "30 is a queue again";
}

TEST_F(RoutingDatabase, WithoutStandardTheSchedulesGoByNameAndWithoutTrunksThereIsNone) {
    database_.execute(R"sql(
        INSERT INTO schedules (name, hours) VALUES ('Zentrale', '*'), ('Abend', '*'), ('standard', '*');
        DELETE FROM schedules WHERE name = 'Standard';
    )sql");
    auto loaded = load_tables();
    ASSERT_TRUE(loaded) << loaded.error().text();
    std::vector<std::string> names;
    for (const auto& schedule : loaded->tables.schedules) names.push_back(schedule.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Abend", "Zentrale", "standard"}));
    EXPECT_EQ(loaded->tables.trunk, std::nullopt);
}

TEST_F(RoutingDatabase, DialPlanListsAndSettings) {
    database_.execute(configured);
    database_.execute("UPDATE settings SET value = '0301' WHERE key = 'inbound_target'");
    auto plan = load_plan();
    ASSERT_TRUE(plan) << plan.error().text();

    EXPECT_EQ(plan->tables.routes.size(), 4u) << "the routing tables are part of the plan";
    EXPECT_EQ(plan->dialplan_secret, "secret") << "the environment part stays as given";
    EXPECT_EQ(plan->record_calls, "") << "a stored empty setting stays empty";
    EXPECT_EQ(plan->callback_announcement, "cb-sorry");
    EXPECT_EQ(plan->voicemail, "none") << "an absent setting takes its default";
    EXPECT_EQ(plan->inbound_target, "0301");
    EXPECT_EQ(plan->holidays, (std::vector<DialHoliday>{{"Neujahr", "*,*,1,jan", ""}, {"Weihnachten", "*,*,24-26,dec", "xmas"}}))
        << "only the active holidays, by name";
    EXPECT_EQ(plan->endpoints, (std::vector<DialEndpoint>{{"11", "Anna"}, {"12", "Ben"}, {"13", ""}}));
    EXPECT_EQ(plan->recorded,
              (std::vector<RecordedNumber>{{"11", "all"}, {"12", "none"}, {"20", "in"}, {"30", "none"}}))
        << "extensions, queues and groups with a wish of their own, by number";
    EXPECT_EQ(plan->outbound_callers, (std::vector<OutboundCaller>{{"12", "0301111"}}));
    EXPECT_EQ(plan->trunk_callers, (std::vector<DialTrunk>{{"b-trunk", "0309"}}))
        << "active trunks with a number of their own: the dial plan shows it on the way out";
}

// The load runs a fixed set of statements: the members of all groups and of all queues are one
// statement each, so ten times the groups and queues cost no statement more.
TEST_F(RoutingDatabase, StatementsDoNotGrowWithGroupsAndQueues) {
    constexpr const char* grow = R"sql(
        INSERT INTO endpoints (extension, display_name, secret)
        SELECT (100 + i)::text, '', 's' FROM generate_series(1, 20) AS i
        ON CONFLICT DO NOTHING;
        INSERT INTO ring_groups (number) SELECT (500 + i)::text FROM generate_series({from}, {to}) AS i;
        INSERT INTO ring_group_members (group_number, extension, position)
        SELECT (500 + i)::text, (100 + m)::text, m FROM generate_series({from}, {to}) AS i, generate_series(1, 3) AS m;
        INSERT INTO call_queues (number) SELECT (700 + i)::text FROM generate_series({from}, {to}) AS i;
        INSERT INTO call_queue_members (queue_number, extension, position)
        SELECT (700 + i)::text, (100 + m)::text, m FROM generate_series({from}, {to}) AS i, generate_series(1, 3) AS m;
    )sql";
    auto grown_to = [&](int from, int to) {
        std::string sql = grow;
        sql = replace_all(std::move(sql), "{from}", std::to_string(from));
        database_.execute(replace_all(std::move(sql), "{to}", std::to_string(to)));
    };
    testing::StatementTrace trace;
    pqxx::connection connection(database_.conninfo());
    connection.trace(trace.file());
    auto statements_of_a_load = [&](std::size_t groups) {
        trace.take_count();
        auto plan = read_dial_plan(connection, empty_dial_plan({}, "secret", false));
        EXPECT_TRUE(plan) << plan.error().text();
        if (plan) {
            EXPECT_EQ(plan->tables.groups.size(), groups);
            EXPECT_EQ(plan->tables.queues.size(), groups);
            for (const auto& queue : plan->tables.queues) EXPECT_EQ(queue.members, (std::vector<std::string>{"101", "102", "103"}));
        }
        return trace.take_count();
    };

    grown_to(1, 10);
    const std::size_t at_ten = statements_of_a_load(10);
    grown_to(11, 100);
    EXPECT_EQ(statements_of_a_load(100), at_ten) << "no statement per group or queue";
    EXPECT_EQ(at_ten, 16u)
        << "the tables, their two member lists, the settings, the plan's five lists and the menus just removed";
}

TEST_F(RoutingDatabase, InboundTargetFromSettingThenEnvironmentThenDefault) {
    struct Case {
        const char* name;
        const char* sql;
        std::optional<std::string> env;
        std::string want;
    };
    const Case cases[] = {
        {"setting wins over the environment", "UPDATE settings SET value = '10' WHERE key = 'inbound_target'", "77", "10"},
        {"stored empty stays empty", "UPDATE settings SET value = '' WHERE key = 'inbound_target'", "77", ""},
        {"absent setting: the environment", "DELETE FROM settings WHERE key = 'inbound_target'", "77", "77"},
        {"absent everywhere: 00", "DELETE FROM settings WHERE key = 'inbound_target'", std::nullopt, "00"},
    };
    for (const auto& c : cases) {
        database_.execute("INSERT INTO settings (key, value) VALUES ('inbound_target', '00') ON CONFLICT DO NOTHING");
        database_.execute(c.sql);
        ScopedEnv env;
        if (c.env) env.set("QUOLIX_INBOUND_TARGET", *c.env);
        auto plan = load_plan();
        ASSERT_TRUE(plan) << c.name << ": " << plan.error().text();
        EXPECT_EQ(plan->inbound_target, c.want) << c.name;
    }
}

TEST_F(RoutingDatabase, UnreadableSettingsGiveDefaultsButUnreadableRoutesGiveNothing) {
    database_.execute(configured);
    database_.execute("ALTER TABLE settings RENAME TO settings_elsewhere");
    env_.set("QUOLIX_INBOUND_TARGET", "99");
    auto plan = load_plan();
    ASSERT_TRUE(plan) << plan.error().text();
    EXPECT_EQ(plan->record_calls, "none");
    EXPECT_EQ(plan->callback_announcement, "vm-goodbye");
    EXPECT_EQ(plan->voicemail, "none");
    EXPECT_EQ(plan->inbound_target, "99");
    EXPECT_EQ(plan->tables.trunk, (DialTrunk{"a-trunk", ""})) << "the statements after the failed one still ran";
    EXPECT_EQ(plan->tables.routes.size(), 4u);

    database_.execute("ALTER TABLE holidays RENAME TO holidays_elsewhere");
    EXPECT_FALSE(load_plan()) << "a failing holiday query fails the plan";
    database_.execute("ALTER TABLE holidays_elsewhere RENAME TO holidays");
    database_.execute("ALTER TABLE ring_group_members RENAME TO members_elsewhere");
    auto tables = load_tables();
    ASSERT_FALSE(tables) << "a failing member query fails the whole load";
    EXPECT_EQ(tables.error().kind(), Error::Kind::database);
}

// The routes read for one number are narrowed by their leading digits only: every route whose
// pattern matches the number is among them, whatever the pattern begins with.
TEST_F(RoutingDatabase, TheRoutesForANumberKeepEveryRouteThatMatchesIt) {
    database_.execute(R"sql(
INSERT INTO trunks (name, host, username, secret, is_active) VALUES ('carrier', 'sip.example.org', 'u', 's', true);
INSERT INTO outbound_routes (pattern, trunk_name, position, is_active) VALUES
    ('_0X.', 'carrier', 1, true), ('_00X.', 'carrier', 2, true), ('110', 'carrier', 3, true),
    ('112', 'carrier', 4, true), ('_X.', 'carrier', 5, true), ('_[0-4]XX', 'carrier', 6, true),
    ('_NXXXX', 'carrier', 7, true), ('_9ZXX', 'carrier', 8, true), ('_0171X.', 'carrier', 9, false);
)sql");
    const char* numbers[] = {"0301234", "004930", "110", "112", "113", "1", "299", "20000", "9123", "01712345", ""};
    pqxx::connection connection(database_.conninfo());
    pqxx::work work(connection);
    const std::vector<DialRoute> live = read_live_routes(work);
    ASSERT_EQ(live.size(), 8u);
    for (const char* number : numbers) {
        std::vector<std::string> want;
        for (const auto& route : live) {
            if (match_dial_pattern(route.pattern, number)) want.push_back(route.pattern);
        }
        std::vector<std::string> got;
        for (const auto& route : read_live_routes_for(work, number)) {
            if (match_dial_pattern(route.pattern, number)) got.push_back(route.pattern);
        }
        EXPECT_EQ(got, want) << number;
    }
    EXPECT_EQ(read_live_routes_for(work, "0301234").size(), 4u)
        << "only the routes beginning with other digits (_00X., 110, 112, _9ZXX) are left out";
}

TEST(LoadRoutingTables, DatabaseThatDoesNotAnswerGivesNothing) {
    ScopedEnv env;
    env.set("QUOLIX_DB", "host=127.0.0.1 port=1 user=nobody dbname=nothing connect_timeout=5");
    std::optional<Result<DialPlan>> plan;
    testing::run_task([&]() -> Task<> { plan.emplace(co_await load_dial_plan(empty_dial_plan({}, "", false))); });
    ASSERT_FALSE(*plan);
    EXPECT_EQ(plan->error().kind(), Error::Kind::database);
}

TEST(EmptyDialPlan, EnvironmentValuesWithTheirDefaults) {
    ScopedEnv env;
    env.unset("QUOLIX_DIALPLAN_URL").unset("QUOLIX_PUBLIC_URL").unset("QUOLIX_AMI_SECRET").unset("QUOLIX_AMI_BIND");
    env.unset("QUOLIX_RTP_PORTS").unset("QUOLIX_EXTERNAL_ADDRESS").unset("QUOLIX_LOCAL_NETS");
    AsteriskDb route{"db.local", 5433, "pbx", "asterisk", "pw"};

    DialPlan plan = empty_dial_plan(route, "dp-secret", true);
    EXPECT_EQ(plan.asterisk_db, route);
    EXPECT_EQ(plan.dialplan_secret, "dp-secret");
    EXPECT_TRUE(plan.standby);
    EXPECT_EQ(plan.dialplan_url, "http://127.0.0.1:8080");
    EXPECT_EQ(plan.ami_secret, default_ami_secret);
    EXPECT_EQ(plan.ami_secret.size(), 14u);
    EXPECT_EQ(plan.ami_bind, "127.0.0.1");
    EXPECT_EQ(plan.rtp_ports, (RtpPorts{10000, 20000}));
    EXPECT_EQ(plan.external_address, "");
    EXPECT_TRUE(plan.local_nets.empty());
    EXPECT_TRUE(plan.inbound_target.empty() && plan.record_calls.empty() && plan.callback_announcement.empty() &&
                plan.voicemail.empty() && !plan.tables.trunk && plan.endpoints.empty());

    env.set("QUOLIX_DIALPLAN_URL", "http://10.0.0.2:8080").set("QUOLIX_AMI_SECRET", "s3cr3t");
    env.set("QUOLIX_AMI_BIND", "0.0.0.0").set("QUOLIX_RTP_PORTS", "12000-12100");
    env.set("QUOLIX_EXTERNAL_ADDRESS", " 203.0.113.7 ").set("QUOLIX_LOCAL_NETS", "10.0.0.0/8, ,192.168.0.0/16");
    plan = empty_dial_plan(route, "", false);
    EXPECT_FALSE(plan.standby);
    EXPECT_EQ(plan.dialplan_url, "http://10.0.0.2:8080");
    EXPECT_EQ(plan.ami_secret, "s3cr3t");
    EXPECT_EQ(plan.ami_bind, "0.0.0.0");
    EXPECT_EQ(plan.rtp_ports, (RtpPorts{12000, 12100}));
    EXPECT_EQ(plan.external_address, "203.0.113.7");
    EXPECT_EQ(plan.local_nets, (std::vector<std::string>{"10.0.0.0/8", "192.168.0.0/16"}));
}

}  // namespace
}  // namespace quolix::asterisk
