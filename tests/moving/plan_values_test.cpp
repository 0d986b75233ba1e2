// Every value a plan proposes is one its own checks take: names cut and cleaned with a note, the
// parts a step can do without left out, and a step whose number or pattern would be refused left
// behind with the steps that hang on it. The fuzz seeds are read through both readers and held to
// the same checks as the fixtures.

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "3cx_fixture.hpp"
#include "plan_lookups.hpp"
#include "actions/move_plan_values.hpp"
#include "moving/3cx_backup.hpp"
#include "moving/freepbx_reader.hpp"
#include "moving/plan_names.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace quolix::moving {
namespace {

namespace fs = std::filesystem;
using namespace test_3cx;

Plan read_fitted_dump(const std::string& dump) {
    auto plan = read_freepbx_tables(read_sql_dump(dump), "");
    if (!plan) throw std::runtime_error("refused: " + plan.error().text());
    fit_plan_values(*plan);
    expect_own_choices_pass(*plan);
    return std::move(plan).value();
}

// A name of megabytes is cut in its step and quoted briefly in its note, which says how long it
// was; any other note that quotes a value from the export whole is cut in its middle, keeping
// what it ends with: the plan of a bloated export is not itself megabytes of notes.
TEST(PlanValues, AValueOfMegabytesIsQuotedBriefly) {
    const std::string huge(std::size_t{15} << 20, 'a');
    Plan plan = read_plan(configuration(
        "<DN><Extension><Number>104</Number><FirstName>" + huge +
        "</FirstName><Enabled>True</Enabled><AuthPassword>long enough</AuthPassword></Extension>"
        "<Extension><Number>105</Number><FirstName>" + huge + "</FirstName><Enabled>False</Enabled></Extension></DN>"));
    cut_notes(plan);
    const std::string cut(79, 'a');
    EXPECT_TRUE(holds(plan.skipped, "extension 104, " + cut + ": the display name " + std::string(100, 'a') +
                                        "… (15728640 characters in all) is " + cut +
                                        " here; the display name holds at most 79 bytes"))
        << ::testing::PrintToString(plan.skipped);
    std::size_t bytes = 0;
    bool switched_off = false;
    for (const std::string& note : plan.skipped) {
        EXPECT_LE(note.size(), longest_note);
        bytes += note.size();
        switched_off = switched_off || (note.starts_with("extension 105, aaa") && note.ends_with(
                                                                                    "aaa, was switched off and was not carried over"));
    }
    EXPECT_TRUE(switched_off) << ::testing::PrintToString(plan.skipped);
    EXPECT_LE(bytes, std::size_t{64} << 10);
    for (const Step& step : plan.steps) EXPECT_LE(step.what.size(), 200u) << step.action;
}

// A display name longer than the 79 bytes a caller id name holds lost the extension, and the
// group that rang it rang without it: the name is cut where a character ends, and both stay.
TEST(PlanValues, ALongDisplayNameIsCutAndTheExtensionStays) {
    const std::string long_name = std::string(78, 'a') + "\u00fc" + "bbb";  // 83 bytes, the ü across byte 79
    const Plan plan = read_plan(configuration(
        "<DN><Extension><Number>104</Number><FirstName>" + long_name +
        "</FirstName><Enabled>True</Enabled><AuthPassword>long enough</AuthPassword></Extension>"
        "<RingGroup><Number>600</Number><Name>Verkauf\u202e</Name><RingStrategy>RingAll</RingStrategy><Members>"
        "<Member DN=\"104\"/></Members></RingGroup></DN>"));
    const std::string cut(78, 'a');
    const Step* added = find_step(plan, "endpoint.add", "extension", "104");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->arguments.at("display_name"), cut);
    EXPECT_EQ(added->what, "extension 104, " + cut);
    EXPECT_NE(find_step(plan, "group.member", "member_extension", "104"), nullptr);
    const Step* group = find_step(plan, "group.add", "group_number", "600");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->arguments.at("group_label"), "Verkauf");
    EXPECT_TRUE(holds(plan.skipped, "extension 104, " + cut + ": the display name " + long_name + " is " + cut +
                                        " here; the display name holds at most 79 bytes"))
        << ::testing::PrintToString(plan.skipped);
    EXPECT_TRUE(holds(plan.skipped, "ring group 600, Verkauf: the label Verkauf\u202e is Verkauf here; characters that "
                                    "turn or hide text were dropped"))
        << ::testing::PrintToString(plan.skipped);
}

// A name with control characters has them as blanks; a day off's name is cut to its 80
// characters, umlauts counted as one.
TEST(PlanValues, NamesAreCleanedAndCutToWhatTheirFieldHolds) {
    const std::string long_day = std::string(79, 'x') + "\u00e4\u00e4";  // 81 characters
    const Plan plan = read_fitted_dump(
        "INSERT INTO users (extension, name) VALUES ('201','Anna\tBerg');\n"
        "INSERT INTO ringgroups (grpnum, description, grptime, grplist) VALUES ('600','Sales\x1bteam','20','201');\n"
        "INSERT INTO timegroups_groups (id, description) VALUES (1,'" + long_day + "');\n"
        "INSERT INTO timegroups_details (timegroupid, time) VALUES (1,'*|*|25|dec');\n"
        "INSERT INTO timeconditions (timeconditions_id, displayname, time, truegoto, falsegoto) VALUES "
        "(1,'Feiertag',1,'app-blackhole,hangup,1','ext-local,201,1');\n"
        "INSERT INTO incoming (extension, description, destination) VALUES ('4930100','Main','timeconditions,1,1');\n");
    EXPECT_EQ(find_step(plan, "endpoint.add", "extension", "201")->arguments.at("display_name"), "Anna Berg");
    EXPECT_EQ(find_step(plan, "group.add", "group_number", "600")->arguments.at("group_label"), "Sales team");
    const std::string day = std::string(79, 'x') + "\u00e4";
    EXPECT_NE(find_step(plan, "holiday.add", "holiday_name", day), nullptr);
    EXPECT_TRUE(holds(plan.skipped, "extension 201, Anna Berg: the display name Anna\tBerg is Anna Berg here; control "
                                    "characters became blanks"))
        << ::testing::PrintToString(plan.skipped);
    EXPECT_TRUE(holds(plan.skipped, "holiday " + day + " on 25 dec: the name of a day off " + long_day + " is " + day +
                                        " here; the name of a day off holds at most 80 characters"))
        << ::testing::PrintToString(plan.skipped);
}

// What a trunk or route can do without is left out; a trunk the provider's checks refuse stays
// behind with the routes that go out over it first, and a route falls back past it.
TEST(PlanValues, PartsThatWouldBeRefusedAreLeftOutOrLeftBehind) {
    const Plan plan = read_fitted_dump(
        "INSERT INTO trunks (trunkid, name, tech, outcid) VALUES ('1','main','sip',''),('2','spare','sip','');\n"
        "INSERT INTO sip (id, keyword, data) VALUES ('tr-peer-1','host','sip.example.org'),"
        "('tr-peer-1','username','u1'),('tr-peer-1','secret','s1'),('tr-peer-1','fromuser','u 1'),"
        "('tr-peer-2','host','sip.example.org,evil'),('tr-peer-2','username','u2'),('tr-peer-2','secret','s2');\n"
        "INSERT INTO outbound_routes (route_id, name) VALUES ('1','Out'),('2','Spare');\n"
        "INSERT INTO outbound_route_sequence (route_id, seq) VALUES ('1','0'),('2','1');\n"
        "INSERT INTO outbound_route_trunks (route_id, trunk_id, seq) VALUES ('1','1','0'),('1','2','1'),('2','2','0');\n"
        "INSERT INTO outbound_route_patterns (route_id, match_pattern_prefix, match_pattern_pass) VALUES "
        "('1','0','X.'),('1','','1[2'),('2','00','X.');\n");
    std::vector<std::string> patterns;
    for (const Step& step : plan.steps) {
        if (step.action == "outbound.add") patterns.push_back(step.arguments.value("route_pattern", ""));
    }
    EXPECT_EQ(patterns, std::vector<std::string>{"_0X."});
    const Step* route = find_step(plan, "outbound.add", "route_pattern", "_0X.");
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->arguments.at("route_fallback_1"), "");
    const Step* trunk = find_step(plan, "trunk.add", "trunk_name", "main");
    ASSERT_NE(trunk, nullptr);
    EXPECT_EQ(trunk->arguments.at("trunk_from_user"), "");
    EXPECT_EQ(find_step(plan, "trunk.add", "trunk_name", "spare"), nullptr);
    const auto left_behind = [&](const std::string& start) {
        return std::any_of(plan.skipped.begin(), plan.skipped.end(),
                           [&](const std::string& note) { return note.starts_with(start); });
    };
    EXPECT_TRUE(left_behind("trunk main at sip.example.org: the from-user u 1 is left out, since "));
    EXPECT_TRUE(left_behind("trunk spare at sip.example.org,evil was not carried over: "));
    EXPECT_TRUE(left_behind("outbound route Out: _1[2 over main, else spare was not carried over: "));
    EXPECT_TRUE(left_behind("outbound route Spare: _00X. over spare was not carried over: its trunk stays behind"));
    EXPECT_TRUE(left_behind("outbound route Out: _0X. over main, else spare: it no longer falls back to spare"));
}

// A day off is known by its name: one without a name is called after its date, the same day of
// one name twice comes over once, and a second date of a name takes the date into its name.
TEST(PlanValues, DaysOffGetNamesOfTheirOwn) {
    Plan plan;
    for (const auto& [name, day] : std::vector<std::pair<std::string, std::string>>{
             {"  ", "25"}, {"Feiertage", "25"}, {"Feiertage", "25"}, {"Feiertage", "26"}, {"Feiertage (26. dec)", "27"}}) {
        add_step(plan, "holiday " + name + " on " + day + " dec", "holiday.add",
                 {{"holiday_name", name}, {"holiday_day", day}, {"holiday_month", "dec"}, {"holiday_announcement", ""}});
    }
    fit_plan_values(plan);
    expect_own_choices_pass(plan);
    std::vector<std::string> names;
    for (const Step& step : plan.steps) names.push_back(step.arguments.at("holiday_name"));
    EXPECT_EQ(names, (std::vector<std::string>{"25. dec", "Feiertage", "Feiertage (26. dec)", "Feiertage (26. dec) (27. dec)"}));
    EXPECT_EQ(plan.skipped,
              (std::vector<std::string>{
                  "the day off without a name on 25 dec is called 25. dec here: a day off needs a name",
                  "holiday Feiertage on 25 dec: that day off is listed twice, and comes over once",
                  "the day off Feiertage on 26 dec is called Feiertage (26. dec) here: two days off may not share a name",
                  "the day off Feiertage (26. dec) on 27 dec is called Feiertage (26. dec) (27. dec) here: two days off may "
                  "not share a name"}));
}

// A number of seconds beyond what the action takes lost the group or queue, and with it the
// numbers that rang it: each comes over fitted to the nearest the action takes, with a note, and
// one at a bound as it stands.
TEST(PlanValues, SecondsBeyondWhatTheActionsTakeAreFittedToThem) {
    struct Case {
        std::string name;
        std::string ring_time;
        std::string wait;
        std::string want_seconds;
        std::string want_wait;
        std::vector<std::string> want_notes;
    };
    const std::vector<Case> cases = {
        {.name = "at the bounds", .ring_time = "600", .wait = "3600", .want_seconds = "600", .want_wait = "3600",
         .want_notes = {}},
        {.name = "one past",
         .ring_time = "601",
         .wait = "3601",
         .want_seconds = "600",
         .want_wait = "3600",
         .want_notes = {"ring group 600, Sales: the ringing time 601 is 600 seconds here; it is 1 to 600 seconds",
                        "queue 620, Desk: the longest wait 3601 is 3600 seconds here; it is 0 to 3600 seconds"}},
        {.name = "far past",
         .ring_time = "700",
         .wait = "4000",
         .want_seconds = "600",
         .want_wait = "3600",
         .want_notes = {"ring group 600, Sales: the ringing time 700 is 600 seconds here; it is 1 to 600 seconds",
                        "queue 620, Desk: the longest wait 4000 is 3600 seconds here; it is 0 to 3600 seconds"}},
        {.name = "more digits than a number holds",
         .ring_time = "4294967295",
         .wait = "99999999999",
         .want_seconds = "600",
         .want_wait = "3600",
         .want_notes = {"ring group 600, Sales: the ringing time 4294967295 is 600 seconds here; it is 1 to 600 seconds",
                        "queue 620, Desk: the longest wait 99999999999 is 3600 seconds here; it is 0 to 3600 seconds"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Plan plan = read_plan(configuration(
            "<DN><Extension><Number>201</Number><FirstName>Anna</FirstName><Enabled>True</Enabled></Extension>"
            "<RingGroup><Number>600</Number><Name>Sales</Name><RingStrategy>RingAll</RingStrategy><RingTime>" +
            c.ring_time +
            "</RingTime><Members><Member DN=\"201\"/></Members></RingGroup>"
            "<Queue><Number>620</Number><Name>Desk</Name><PollingStrategy>RingAll</PollingStrategy><MasterTimeout>" +
            c.wait + "</MasterTimeout><Members><Member DN=\"201\"/></Members></Queue></DN>"));
        const Step* group = find_step(plan, "group.add", "group_number", "600");
        const Step* queue = find_step(plan, "queue.add", "queue_number", "620");
        ASSERT_NE(group, nullptr);
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(group->arguments.at("group_seconds"), c.want_seconds);
        EXPECT_EQ(queue->arguments.at("queue_wait"), c.want_wait);
        EXPECT_NE(find_step(plan, "group.member", "member_group", "600"), nullptr);
        EXPECT_NE(find_step(plan, "queue.member", "agent_queue", "620"), nullptr);
        for (const std::string& note : c.want_notes) EXPECT_TRUE(holds(plan.skipped, note)) << ::testing::PrintToString(plan.skipped);
        EXPECT_EQ(std::count_if(plan.skipped.begin(), plan.skipped.end(),
                                [](const std::string& note) { return note.find(" seconds here") != std::string::npos; }),
                  static_cast<std::ptrdiff_t>(c.want_notes.size()))
            << ::testing::PrintToString(plan.skipped);
    }

    // A FreePBX group that rang 0 seconds (no ringing time, so the usual one), or past 600, and its
    // update naming the same; a queue whose wait is past the hour.
    const Plan dump = read_fitted_dump(
        "INSERT INTO users (extension, name) VALUES ('201','Anna');\n"
        "INSERT INTO ringgroups (grpnum, description, grptime, grplist, postdest) VALUES "
        "('600','Zero','0','201','app-blackhole,hangup,1'),('601','Long','601','201',''),('602','Edge','1','201','');\n"
        "INSERT INTO queues_config (extension, descr, maxwait) VALUES ('620','Desk','3601');\n"
        "INSERT INTO incoming (extension, description, destination) VALUES ('051418830','Main','ext-group,600,1');\n");
    EXPECT_EQ(find_step(dump, "group.add", "group_number", "600")->arguments.at("group_seconds"), "30");
    EXPECT_EQ(find_step(dump, "group.update", "key", "600")->arguments.at("group_seconds"), "30");
    EXPECT_EQ(find_step(dump, "group.add", "group_number", "601")->arguments.at("group_seconds"), "600");
    EXPECT_EQ(find_step(dump, "group.add", "group_number", "602")->arguments.at("group_seconds"), "1");
    EXPECT_EQ(find_step(dump, "queue.add", "queue_number", "620")->arguments.at("queue_wait"), "3600");
    EXPECT_NE(find_step(dump, "inbound.add", "inbound_did", "051418830"), nullptr);
    for (const std::string& note : {"ring group 600, Zero: the ringing time 0 is 30 seconds here; it is 1 to 600 seconds",
                                    "ring group 601, Long: the ringing time 601 is 600 seconds here; it is 1 to 600 seconds",
                                    "queue 620, Desk: the longest wait 3601 is 3600 seconds here; it is 0 to 3600 seconds"}) {
        EXPECT_TRUE(holds(dump.skipped, note)) << note << "\n" << ::testing::PrintToString(dump.skipped);
    }
    EXPECT_EQ(std::count_if(dump.skipped.begin(), dump.skipped.end(),
                            [](const std::string& note) { return note.find(" seconds here") != std::string::npos; }),
              3);
}

// A ring group whose add would be refused stays behind, and the steps that would change it go
// with it: its members and its way for the calls nobody answered would otherwise reach whatever
// has that number by then.
TEST(PlanValues, AThingLeftBehindTakesItsLaterStepsAlong) {
    Plan plan;
    add_step(plan, "extension 201, Anna", "endpoint.add", {{"extension", "201"}, {"display_name", "Anna"}});
    add_step(plan, "ring group 6, Desk", "group.add", {{"group_number", "6"}, {"group_label", "Desk"}, {"group_seconds", "20"}});
    add_step(plan, "ring group 6 rings 201", "group.member",
             {{"member_group", "6"}, {"member_extension", "201"}, {"member_on", "yes"}});
    add_unanswered_step(plan, "group", "6", "mailbox:201", {{"group_label", "Desk"}, {"group_seconds", "20"}, {"recording", ""}});
    add_step(plan, "ring group 60, Sales", "group.add", {{"group_number", "60"}, {"group_label", "Sales"}});
    add_step(plan, "ring group 60 rings 201", "group.member",
             {{"member_group", "60"}, {"member_extension", "201"}, {"member_on", "yes"}});
    add_step(plan, "number 0301234520 rings 6", "inbound.add", {{"inbound_did", "0301234520"}, {"inbound_target", "6"}});
    add_step(plan, "menu 9001, Main", "menu.add",
             {{"menu_number", "9001"}, {"menu_label", "Main"}, {"menu_timeout", "6"}, {"menu_invalid", "201"}});
    add_step(plan, "menu 9001: key 1 rings 6", "menu.choice", {{"choice_menu", "9001"}, {"choice_digit", "1"}, {"choice_target", "6"}});
    add_step(plan, "menu 9001: key 2 rings 60", "menu.choice", {{"choice_menu", "9001"}, {"choice_digit", "2"}, {"choice_target", "60"}});
    add_step(plan, "schedule Office", "schedule.add",
             {{"schedule_name", "Office"}, {"hours_from", "08:00"}, {"hours_to", "17:00"}, {"hours_days", "mon-fri"},
              {"closed_target", "6"}});
    add_step(plan, "number 0301234599 rings 60", "inbound.add",
             {{"inbound_did", "0301234599"}, {"inbound_target", "60"}, {"inbound_schedule", "Office"}});
    fit_plan_values(plan);
    expect_own_choices_pass(plan);
    std::vector<std::string> kept;
    for (const Step& step : plan.steps) kept.push_back(step.what);
    EXPECT_EQ(kept, (std::vector<std::string>{"extension 201, Anna", "ring group 60, Sales", "ring group 60 rings 201",
                                              "menu 9001, Main", "menu 9001: key 2 rings 60", "schedule Office",
                                              "number 0301234599 rings 60"}));
    EXPECT_EQ(find_step(plan, "schedule.add", "schedule_name", "Office")->arguments.at("closed_target"), "");
    const Step* menu = find_step(plan, "menu.add", "menu_number", "9001");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->arguments.at("menu_timeout"), "");
    EXPECT_EQ(menu->arguments.at("menu_invalid"), "201");
    ASSERT_EQ(plan.skipped.size(), 5u) << ::testing::PrintToString(plan.skipped);
    EXPECT_TRUE(plan.skipped[0].starts_with("ring group 6, Desk was not carried over: 6 is one digit.")) << plan.skipped[0];
    EXPECT_EQ(std::vector<std::string>(plan.skipped.begin() + 1, plan.skipped.end()),
              (std::vector<std::string>{
                  "number 0301234520 rings 6 was not carried over: it leads to 6, and 6 stays behind",
                  "menu 9001, Main: a caller who presses nothing no longer goes to 6, since 6 stays behind",
                  "menu 9001: key 1 rings 6 was not carried over: it leads to 6, and 6 stays behind",
                  "schedule Office: a call while it is closed no longer goes to 6, since 6 stays behind"}));
}

// What the office has already keeps the plan's things off it: a number it has leaves the plan's
// thing of that number behind, and with it every step that would change what has the number or
// lead to it; a trunk of a name it has leaves the plan's trunk behind with the routes over it; a
// day off it has comes over once, and one of its names on another date is renamed.
TEST(PlanValues, WhatTheOfficeHasKeepsThePlansThingsOffIt) {
    const OfficeAsItIs office{.numbers = {{"620", "a queue"}, {"201", "an extension"}},
                              .trunks = {"main"},
                              .days_off = {{"Neujahr", "1 jan"}, {"Weihnachten", "25 dec"}}};
    const Plan plan = [&] {
        auto read = read_freepbx_tables(
            read_sql_dump(
                "INSERT INTO users (extension, name) VALUES ('201','Anna'),('202','Ben');\n"
                "INSERT INTO ringgroups (grpnum, description, grptime, grplist) VALUES ('620','Lager','20','201-202'),"
                "('630','Kasse','20','201-202');\n"
                "INSERT INTO incoming (extension, description, destination) VALUES ('0301234520','Warehouse',"
                "'ext-group,620,1'),('0301234521','Anna','from-did-direct,201,1'),('0301234530','Till','ext-group,630,1');\n"
                "INSERT INTO trunks (trunkid, name, tech, outcid) VALUES ('1','main','sip',''),('2','spare','sip','');\n"
                "INSERT INTO sip (id, keyword, data) VALUES ('tr-peer-1','host','sip.example.org'),"
                "('tr-peer-1','username','u1'),('tr-peer-1','secret','s1'),('tr-peer-2','host','sip.example.org'),"
                "('tr-peer-2','username','u2'),('tr-peer-2','secret','s2');\n"
                "INSERT INTO outbound_routes (route_id, name) VALUES ('1','Out'),('2','Abroad');\n"
                "INSERT INTO outbound_route_sequence (route_id, seq) VALUES ('1','0'),('2','1');\n"
                "INSERT INTO outbound_route_trunks (route_id, trunk_id, seq) VALUES ('1','1','0'),('2','2','0'),"
                "('2','1','1');\n"
                "INSERT INTO outbound_route_patterns (route_id, match_pattern_prefix, match_pattern_pass) VALUES "
                "('1','0','X.'),('2','00','X.');\n"),
            "");
        if (!read) throw std::runtime_error("refused: " + read.error().text());
        fit_plan_values(*read, office);
        expect_own_choices_pass(*read);
        return std::move(read).value();
    }();
    for (const Step& step : plan.steps) {
        EXPECT_EQ(step.arguments.dump().find("\"620\""), std::string::npos) << step.what;
        EXPECT_EQ(step.arguments.dump().find("\"201\""), std::string::npos) << step.what;
        EXPECT_EQ(step.arguments.dump().find("\"main\""), std::string::npos) << step.what;
    }
    EXPECT_NE(find_step(plan, "group.member", "member_extension", "202"), nullptr);
    EXPECT_NE(find_step(plan, "trunk.add", "trunk_name", "spare"), nullptr);
    for (const std::string& note :
         {std::string("ring group 620, Lager was not carried over: 620 is already a queue in this office, and what would "
                      "lead to it here stays behind too"),
          std::string("extension 201, Anna was not carried over: 201 is already an extension in this office, and what "
                      "would lead to it here stays behind too"),
          std::string("number 0301234520 rings 620, keeping At any hour to 620 was not carried over: it leads to 620, "
                      "and 620 is a queue in this office"),
          // The schedule made for that number alone goes with it.
          std::string("schedule At any hour to 620: 00:00 to 23:59, every day, and on the days off 620 rings was not "
                      "carried over: it leads to 620, and 620 is a queue in this office"),
          std::string("ring group 630 rings 201 was not carried over: it leads to 201, and 201 is an extension in this "
                      "office")}) {
        EXPECT_TRUE(holds(plan.skipped, note)) << note << "\n" << ::testing::PrintToString(plan.skipped);
    }
    const auto noted = [&](const std::string& start) {
        return std::any_of(plan.skipped.begin(), plan.skipped.end(), [&](const std::string& n) { return n.starts_with(start); });
    };
    EXPECT_TRUE(noted("trunk main")) << ::testing::PrintToString(plan.skipped);
    EXPECT_TRUE(noted("outbound route Out: _0X. over main was not carried over: its trunk stays behind"))
        << ::testing::PrintToString(plan.skipped);
    EXPECT_TRUE(noted("outbound route Abroad: _00X. over spare, else main: it no longer falls back to main"))
        << ::testing::PrintToString(plan.skipped);

    Plan days;
    for (const auto& [name, day, month] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"Neujahr", "1", "jan"}, {"Weihnachten", "26", "dec"}}) {
        add_step(days, "holiday " + name + " on " + day + " " + month, "holiday.add",
                 {{"holiday_name", name}, {"holiday_day", day}, {"holiday_month", month}, {"holiday_announcement", ""}});
    }
    fit_plan_values(days, office);
    ASSERT_EQ(days.steps.size(), 1u);
    EXPECT_EQ(days.steps[0].arguments.at("holiday_name"), "Weihnachten (26. dec)");
    EXPECT_EQ(days.skipped, (std::vector<std::string>{
                                "holiday Neujahr on 1 jan: this office has that day off already",
                                "the day off Weihnachten on 26 dec is called Weihnachten (26. dec) here: this office has a "
                                "day off of that name"}));
}

// The seeds the fuzzers start from, read as move.plan reads them, hold to the same checks.
TEST(PlanValues, EveryFuzzSeedsPlanPassesItsChecks) {
    const fs::path seeds = fs::path(testing::quolix_source_dir()) / "fuzz" / "seeds";
    int read = 0;
    const auto check = [&](const fs::path& file, Result<Plan> plan) {
        SCOPED_TRACE(file.string());
        if (!plan) return;
        fit_plan_names(*plan);
        fit_plan_values(*plan);
        expect_own_choices_pass(*plan);
        ++read;
    };
    for (const char* folder : {"3cx-reader", "3cx-xml"}) {
        for (const auto& entry : fs::directory_iterator(seeds / folder)) {
            check(entry.path(), read_3cx_configuration(testing::read_file(entry.path()), {}, test_day));
        }
    }
    for (const auto& entry : fs::directory_iterator(seeds / "3cx-backup")) {
        auto backup = open_3cx_backup(entry.path().string());
        if (!backup) continue;
        check(entry.path(), read_3cx_configuration(std::move(backup->configuration), backup->member_names, test_day));
    }
    for (const char* folder : {"freepbx", "freepbx-reader", "dump"}) {
        for (const auto& entry : fs::directory_iterator(seeds / folder)) {
            check(entry.path(), read_freepbx_dump(testing::read_file(entry.path()), "", {}));
        }
    }
    // The seed that ends inside a quoted value is a dump cut short, and refused as one.
    const auto cut = read_freepbx_dump(testing::read_file(seeds / "dump" / "spanning.sql"), "", {});
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().text().starts_with("the dump ends inside the INSERT INTO u that begins on line"))
        << cut.error().text();
    // The seed written in UTF-16 says so.
    const auto wide = read_freepbx_dump(testing::read_file(seeds / "dump" / "utf16.sql"), "", {});
    ASSERT_FALSE(wide);
    EXPECT_TRUE(wide.error().text().starts_with("the dump is written in UTF-16 (little-endian)")) << wide.error().text();
    EXPECT_GE(read, 13);
}

}  // namespace
}  // namespace quolix::moving

namespace quolix::moving {
namespace {

// Emergency reach is judged from the steps that will really be pressed: a route out whose trunk
// the fitting leaves behind, or that names a trunk neither the plan nor the office has, does not
// carry 112; one over the office's own trunk does.
TEST(PlanValues, EmergencyNumbersAreJudgedOnceThePlanIsFitted) {
    const auto route = [](std::string pattern, std::string trunk) {
        return Step{"outbound route Notruf: " + pattern + " over " + trunk, "outbound.add",
                    nlohmann::json{{"route_pattern", pattern},
                                   {"route_trunk", trunk},
                                   {"route_fallback_1", ""},
                                   {"route_fallback_2", ""},
                                   {"route_caller", ""},
                                   {"route_position", "1"},
                                   {"route_strip", "0"},
                                   {"route_prepend", ""}}};
    };
    const auto trunk = [](std::string name, std::string host) {
        return Step{"trunk " + name, "trunk.add",
                    nlohmann::json{{"trunk_name", name}, {"trunk_host", host}, {"trunk_user", "user"},
                                   {"trunk_secret", "secret12"}, {"trunk_from_user", ""}, {"trunk_caller", ""}}};
    };
    const std::string lost_note =
        "EMERGENCY CALLS: no route out of this plan carries 110 or 112: after the move, dialling 110 or 112 reaches a "
        "trunk only over a route this system already has, so look under Getting out that one carries 110 and 112 "
        "before the old system is switched off";
    struct Case {
        std::string name;
        std::vector<Step> steps;
        OfficeAsItIs office;
        bool lost;
        std::string left_note;  // a note the fitting adds for the route, or empty
    } cases[] = {
        {"over a trunk that comes over", {trunk("telekom", "tel.example"), route("_11[02]", "telekom")}, {}, false, ""},
        {"over a trunk whose host is refused", {trunk("telekom", "tel example"), route("_11[02]", "telekom")}, {}, true,
         "outbound route Notruf: _11[02] over telekom was not carried over: its trunk stays behind"},
        {"over a trunk nothing makes", {route("_11[02]", "gone")}, {}, true,
         "outbound route Notruf: _11[02] over gone was not carried over: its trunk gone does not come over"},
        {"over the office's own trunk", {route("_11[02]", "amt")}, {.numbers = {}, .trunks = {"amt"}, .days_off = {}},
         false, ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plan plan;
        plan.steps = c.steps;
        plan.dials_out = true;
        fit_plan_values(plan, c.office);
        EXPECT_EQ(!plan.skipped.empty() && plan.skipped.front() == lost_note, c.lost) << ::testing::PrintToString(plan.skipped);
        if (!c.left_note.empty()) EXPECT_TRUE(holds(plan.skipped, c.left_note)) << ::testing::PrintToString(plan.skipped);
    }
    // A plan of a system that never dialled out says nothing of emergency numbers.
    Plan quiet;
    quiet.steps = {route("_11[02]", "gone")};
    fit_plan_values(quiet);
    for (const std::string& note : quiet.skipped) EXPECT_FALSE(note.starts_with("EMERGENCY")) << note;
}

}  // namespace
}  // namespace quolix::moving
