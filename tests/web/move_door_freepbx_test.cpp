// FreePBX dumps planned and carried over through the plugin door: plan.json holds the steps and
// notes the reader writes for them, and carrying the plan over makes what it says.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "move_door_fixture.hpp"

#include "asterisk/wav_bytes.hpp"
#include "core/base64.hpp"
#include "support/temp_dir.hpp"

namespace quolix::web {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quolix::testing::read_file;

// Three extensions (one whose password is eight bytes but seven characters once trimmed), three
// trunks (PJSIP, chan_sip with a prefix and a dial pattern, IAX2), a route out over all three
// and a ring group that rang in turn.
const std::string extensions_trunks_and_group = R"(
INSERT INTO `users` (`extension`, `name`, `voicemail`, `recording_in_external`, `recording_out_external`, `recording_in_internal`, `recording_out_internal`, `outboundcid`) VALUES
('201','Anna Berg','default','force','dontcare','dontcare','dontcare','"Anna" <+49 30 1234>'),
('202','Bo','novm','dontcare','dontcare','dontcare','dontcare',''),
('203','Carl','default','never','never','no','never','');
INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES
('201','secret','correct horse battery'),('202','secret','abcdefg '),('203','secret','12345678'),
('tr-peer-2','host','sip.example.net'),('tr-peer-2','port','5060'),('tr-peer-2','username','backup-user'),
('tr-peer-2','secret','trunk-secret-2');
INSERT INTO `trunks` (`trunkid`, `name`, `tech`, `outcid`, `disabled`, `dialoutprefix`) VALUES
(1,'Main Trunk','PJSIP','"Office" <+49 30 1000>','off',''),
(2,'backup','sip','','off',' 0 '),
(3,'Old IAX','IAX2','','off','');
INSERT INTO `pjsip` (`id`, `keyword`, `data`) VALUES
('1','sip_server','sip.example.org'),('1','sip_server_port','5061'),('1','username','office'),
('1','secret','trunk-secret-1'),('1','from_user','4930100');
INSERT INTO `trunk_dialpatterns` (`trunkid`, `match_pattern_prefix`, `match_pattern_pass`, `prepend_digits`) VALUES
(2,'0','NXXNXXXXXX','49');
INSERT INTO `outbound_routes` (`route_id`, `name`, `outcid`, `outcid_mode`, `password`, `time_group_id`) VALUES
(1,'Out','','','',NULL);
INSERT INTO `outbound_route_sequence` (`route_id`, `seq`) VALUES (1,0);
INSERT INTO `outbound_route_trunks` (`route_id`, `trunk_id`, `seq`) VALUES (1,1,0),(1,2,1),(1,3,2);
INSERT INTO `outbound_route_patterns` (`route_id`, `match_pattern_prefix`, `match_pattern_pass`, `prepend_digits`, `match_cid`) VALUES
(1,'0','X.','','');
INSERT INTO `ringgroups` (`grpnum`, `description`, `grptime`, `strategy`, `recording`, `grplist`, `postdest`) VALUES
('600','Sales','25','hunt',' force ','201-202-0301234#','ext-local,203,1');
)";

// A queue, two menus whose fallbacks lead into menus, a greeting in front of a time condition,
// an extension rung at any hour and a route limited to a caller, with the one recording they
// play.
const std::string queue_menus_and_routes = R"(
INSERT INTO `users` (`extension`, `name`, `recording_in_external`) VALUES ('201','Anna','dontcare');
INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES ('201','secret','correct horse battery');
INSERT INTO `recordings` (`id`, `displayname`, `filename`) VALUES (1,'welcome','custom/welcome');
INSERT INTO `queues_config` (`extension`, `descr`, `maxwait`) VALUES ('700','Support','5 min');
INSERT INTO `queues_details` (`id`, `keyword`, `data`) VALUES
('700','strategy','linear'),('700','member','Local/201@from-queue/n,0'),('700','member','PJSIP/203,0');
INSERT INTO `ivr_details` (`id`, `name`, `announcement`, `timeout_destination`, `invalid_destination`) VALUES
(1,'Main',1,'ivr-2,s,1','app-blackhole,hangup,1'),
(2,'Second',1,'','ivr-2,s,1');
INSERT INTO `ivr_entries` (`ivr_id`, `selection`, `dest`) VALUES
(1,'1','ext-local,201,1'),(1,'2','ext-queues,700,1'),(1,'10','ext-local,201,1'),(2,'*','ivr-1,s,1');
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(1,'Office',3,'ext-queues,700,1','ivr-1,s,1');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES (3,'08:00-17:00|mon-fri|*|*');
INSERT INTO `announcement` (`announcement_id`, `description`, `recording_id`, `post_dest`) VALUES
(5,'Greeting',1,'timeconditions,1,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4930100','Main line','app-announcement-5,s,1',''),
('4930101','Direct','ext-local,201,1',''),
('4930102','Night','ivr-2,s,1','0301234');
)";

// Builds one expected step in the shape plan.json gives it. The arguments arrive as a braced list
// of pairs whose first items are strings, which nlohmann::json turns into an object, so even the
// single pair of voicemail.toggle becomes an object and not an array.
json json_step(std::string_view what, std::string_view action, json arguments) {
    // The order of these keys makes no difference to the comparison, because nlohmann::json keeps
    // object keys sorted and dumps them that way.
    return {{"action", action}, {"arguments", std::move(arguments)}, {"what", what}};
}

// plan.json as move.plan writes it for a FreePBX dump.
std::string plan_file(json steps, json sounds, json skipped) {
    // The three arguments are arrays, and their order survives the dump. A step or note that is
    // right but stands in another place therefore fails the comparison.
    const json plan = {{"skipped", std::move(skipped)}, {"sounds", std::move(sounds)}, {"steps", std::move(steps)}};
    // dump() without an indent gives compact text with sorted keys, and the tests compare it with
    // the file as a string. A change in spacing, an extra key or a number in place of a string
    // such as "25" makes them differ.
    return json({{"plan", plan}, {"source", "asterisk.sql"}, {"system", "freepbx"}}).dump();
}

// GoogleTest constructs a new fixture object for each test, so the two tests share neither the
// folder that holds plan.json and report.json nor the TestState. MovePresser is the base without
// the service's own applier, so press expects the door's line alone on standard output.
struct MoveDoorFreePbx : ::testing::Test, testing_moves::MovePresser {
    // Sends the dump the way a form sends a chosen file, as a base64 data URL, so its quotes,
    // backticks and line breaks need no escaping. press has already checked the status and the
    // printed line when this returns the parsed answer, which leaves refused and said to the test.
    json plan_dump(const std::string& dump) {
        return press("move.plan", {{"freepbx_file", "data:application/sql;base64," + encode_base64(dump)}});
    }
};

// Plans the first dump, compares the whole of plan.json, then carries it over and looks in the
// database, the fake applier and the report. The password lengths stand on both sides of the
// limit: 'abcdefg ' is eight bytes but seven characters once trimmed and is replaced, while
// '12345678' is exactly eight and is kept.
TEST_F(MoveDoorFreePbx, ExtensionsTrunksAndARingGroupArePlannedAndTheShortPasswordIsShownOnce) {
    const json planned = plan_dump(extensions_trunks_and_group);
    EXPECT_EQ(planned["refused"], false);
    // The counts are those of the arrays below: 14 entries in steps and 12 in skipped. A row added
    // to the dump usually changes this sentence as well as the arrays.
    EXPECT_EQ(planned["said"],
              "Read from asterisk.sql: 14 steps and 0 recordings will come over, and 12 things will not. Read through "
              "the list, then carry it over.");

    // The order lets a step use what earlier ones made: extensions and trunks come before the
    // route and the group, and group.add before its members. Values are rewritten on the way: "+49
    // 30 1234" becomes 0049301234, port 5061 stays in the trunk's host while 5060 is left off, and
    // prefix 0 with X. becomes _0X. with one digit stripped. Extension 202 has dontcare in all
    // four directions and so gets no recording step, and no secret because its own is too short.
    const json steps = {
        json_step("extension 201, Anna Berg", "endpoint.add",
             {{"extension", "201"}, {"display_name", "Anna Berg"}, {"secret", "correct horse battery"}}),
        json_step("extension 201 records every call, shows 0049301234 outside", "endpoint.update",
             {{"key", "201"}, {"display_name", "Anna Berg"}, {"recording", "all"}, {"endpoint_caller", "0049301234"}}),
        json_step("extension 202, Bo", "endpoint.add", {{"extension", "202"}, {"display_name", "Bo"}}),
        json_step("extension 203, Carl", "endpoint.add",
             {{"extension", "203"}, {"display_name", "Carl"}, {"secret", "12345678"}}),
        json_step("extension 203 records no call", "endpoint.update",
             {{"key", "203"}, {"display_name", "Carl"}, {"recording", "none"}, {"endpoint_caller", ""}}),
        json_step("voicemail on, if it is not already", "voicemail.toggle", {{"voicemail", "all"}}),
        json_step("trunk Main Trunk at sip.example.org:5061", "trunk.add",
             {{"trunk_name", "main-trunk"}, {"trunk_host", "sip.example.org:5061"}, {"trunk_user", "office"},
              {"trunk_secret", "trunk-secret-1"}, {"trunk_from_user", "4930100"}, {"trunk_caller", "0049301000"}}),
        json_step("trunk backup at sip.example.net", "trunk.add",
             {{"trunk_name", "backup"}, {"trunk_host", "sip.example.net"}, {"trunk_user", "backup-user"},
              {"trunk_secret", "trunk-secret-2"}, {"trunk_from_user", ""}, {"trunk_caller", ""}}),
        json_step("outbound route Out: _0X. over Main Trunk, else backup", "outbound.add",
             {{"route_pattern", "_0X."}, {"route_trunk", "main-trunk"}, {"route_fallback_1", "backup"},
              {"route_fallback_2", ""}, {"route_caller", ""}, {"route_position", "10"}, {"route_strip", "1"},
              {"route_prepend", ""}}),
        json_step("ring group 600, Sales", "group.add",
             {{"group_number", "600"}, {"group_label", "Sales"}, {"group_seconds", "25"}}),
        json_step("ring group 600 records every call", "group.update",
             {{"key", "600"}, {"group_label", "Sales"}, {"group_seconds", "25"}, {"recording", "all"}}),
        json_step("ring group 600 rings 201", "group.member",
             {{"member_group", "600"}, {"member_extension", "201"}, {"member_on", "yes"}}),
        json_step("ring group 600 rings 202", "group.member",
             {{"member_group", "600"}, {"member_extension", "202"}, {"member_on", "yes"}}),
        // Where the group went when nobody answered, extension 203, comes along.
        json_step("ring group 600: where a call goes that nobody answered", "group.update",
             {{"key", "600"}, {"group_label", "Sales"}, {"group_seconds", "25"}, {"recording", "all"},
              {"group_unanswered", "203"}}),
    };
    // The emergency note follows from the one route: _0X. needs a leading 0, so neither 110 nor
    // 112 matches it. Old IAX causes two notes, one for the trunk itself and one for the route
    // that fell back to it, and its place in the route step, route_fallback_2, is empty.
    const json skipped = {
        // Judged once the plan is fitted, the loudest note stands first.
        "EMERGENCY CALLS: no route out of this plan carries 110 or 112: after the move, dialling 110 or 112 reaches a "
        "trunk only over a route this system already has, so look under Getting out that one carries 110 and 112 "
        "before the old system is switched off",
        "extension 201 recorded by direction (in from outside force, out to outside dontcare, in from inside "
        "dontcare, out to inside dontcare); here a number records every call or none, so it records every call",
        "extension 203 recorded by direction (in from outside never, out to outside never, in from inside no, out to "
        "inside never); here a number records every call or none, so it records none",
        "extension 202 had no mailbox; here voicemail is on for every extension or none, and 201, 203 had one",
        "trunk backup put 0 in front of every number it dialled, which is not carried over: here what goes out is what "
        "the route wrote",
        "trunk backup had dial patterns of its own (0NXXNXXXXXX becomes 49NXXNXXXXXX), which are not carried over: "
        "only the route a call goes out over takes digits off and puts digits in front",
        "trunk Old IAX is iax2, which this system does not speak",
        "outbound route Out fell back to Old IAX, which was not carried over",
        "ring group 600 rang its members in turn (hunt); here a group rings everybody at once, a queue rings in turn",
        "ring group 600 rang the outside number 0301234#, which a group here does not",
        // What changes no call comes after.
        "extension 202: its password is shorter than eight characters, so a new one is generated and the phone needs it",
        "trunk Main Trunk is called main-trunk here: a trunk's name is what the dial plan dials, and it takes letters, "
        "digits and dashes",
    };
    // This compares the complete file, so it also fails on a step or note that nobody expected,
    // which looking for single entries would miss.
    EXPECT_EQ(read_file(moves() / "plan.json"), plan_file(steps, json::array(), skipped));

    // Takes no arguments: the door works from the plan that the earlier move.plan left behind, so
    // plan_dump has to come first.
    const json carried = press("move.apply");
    // The new password for 202 is generated while the plan is carried over, so the test cannot
    // know it beforehand. It is read back from the database and then looked for in the answer,
    // which shows that the password announced is the one stored.
    const std::string secret = stored("SELECT secret FROM endpoints WHERE extension = '202'");
    EXPECT_EQ(carried["refused"], false);
    // The 16 done are two more than the 14 planned steps, so this count is not simply the length
    // of the steps array. 202 is the one extension named, as 201 and 203 kept their passwords.
    EXPECT_EQ(carried["said"],
              "Carried over: 16 done, 0 refused. The report is below until it is discarded. These extensions were "
              "given a new password, and this is the only time they are shown: 202 " + secret + ".");
    EXPECT_EQ(stored("SELECT secret FROM endpoints WHERE extension = '201'"), "correct horse battery");
    EXPECT_EQ(stored("SELECT secret FROM endpoints WHERE extension = '203'"), "12345678");
    // The old value is compared with its trailing space, exactly as the dump has it, so storing
    // the untrimmed eight bytes would be caught here.
    EXPECT_NE(secret, "abcdefg ");
    EXPECT_EQ(t.applier->applies, 1)
        << "voicemail.toggle leaves the routing to the one apply at the end of the carrying over";
    EXPECT_EQ(t.applier->reloads, 1) << "the plan made trunks, so they are told to register";

    // The file is kept as raw text first, so the search covers all of it, whatever field a
    // password might stand in. An empty secret would fail the search too, since find gives
    // position 0 for an empty string.
    const std::string report = read_file(moves() / "report.json");
    EXPECT_EQ(report.find(secret), std::string::npos) << "report.json keeps no password";
    EXPECT_EQ(json::parse(report)["refused"], json::array()) << report;
}

// Plans the second dump, hands in the recording it asks for, and carries it over. The order of the
// three actions matters: move.plan names the recording, move.sound supplies it under that name,
// and move.apply stores it before the menus that play it.
TEST_F(MoveDoorFreePbx, AQueueMenusAndIncomingNumbersArePlannedAndTheGivenRecordingComesAlong) {
    const json planned = plan_dump(queue_menus_and_routes);
    EXPECT_EQ(planned["refused"], false);
    // 16 and 7 are the lengths of steps and skipped below, and the 1 is the single entry in
    // recordings. The sentence has no singular form, hence "1 recordings".
    EXPECT_EQ(planned["said"],
              "Read from asterisk.sql: 16 steps and 1 recordings will come over, and 7 things will not. Read through "
              "the list, then carry it over.");

    // The main number's path through the dump is announcement 5, time condition 1, then queue 700,
    // or menu 1 when closed. Here that becomes number 4930100 ringing menu 9003 under the schedule
    // Office, with 700 behind the menu and 9001 as the closed target. Menu 9003 gets its fallbacks
    // at once because queue 700 already exists, while 9001 and 9002 get theirs in later
    // menu.update steps: 9001 points to 9002, which is made after it. Among the values, '5 min'
    // becomes 300 and the closing time 17:00 becomes 17:01.
    const json steps = {
        json_step("extension 201, Anna", "endpoint.add",
             {{"extension", "201"}, {"display_name", "Anna"}, {"secret", "correct horse battery"}}),
        json_step("queue 700, Support", "queue.add",
             {{"queue_number", "700"}, {"queue_label", "Support"}, {"queue_strategy", "ringall"}, {"queue_wait", "300"}}),
        json_step("queue 700 has agent 201", "queue.member",
             {{"agent_queue", "700"}, {"agent_extension", "201"}, {"agent_on", "yes"}}),
        // A fallback into a menu waits until every menu is made.
        json_step("menu Main as 9001", "menu.add",
             {{"menu_number", "9001"}, {"menu_label", "Main"}, {"menu_announcement", "quolix/welcome"},
              {"menu_timeout", ""}, {"menu_invalid", ""}}),
        json_step("menu Second as 9002", "menu.add",
             {{"menu_number", "9002"}, {"menu_label", "Second"}, {"menu_announcement", "quolix/welcome"},
              {"menu_timeout", ""}, {"menu_invalid", ""}}),
        json_step("schedule Office: 08:00 to 17:01, mon-fri, outside them 9001 rings", "schedule.add",
             {{"schedule_name", "Office"}, {"hours_from", "08:00"}, {"hours_to", "17:01"}, {"hours_days", "mon-fri"},
              {"closed_announcement", "vm-goodbye"}, {"closed_target", "9001"}}),
        // The greeting plays whenever the number is open, in a menu of its own before the queue.
        json_step("menu welcome before 700 as 9003: quolix/welcome, then 700 rings", "menu.add",
             {{"menu_number", "9003"}, {"menu_label", "welcome before 700"}, {"menu_announcement", "quolix/welcome"},
              {"menu_timeout", "700"}, {"menu_invalid", "700"}}),
        json_step("number 4930100 rings 9003, keeping Office", "inbound.add",
             {{"inbound_did", "4930100"}, {"inbound_target", "9003"}, {"inbound_announcement", ""},
              {"inbound_schedule", "Office"}}),
        json_step("schedule At any hour to 201: 00:00 to 23:59, every day, and on the days off 201 rings", "schedule.add",
             {{"schedule_name", "At any hour to 201"}, {"hours_from", "00:00"}, {"hours_to", "23:59"},
              {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"}, {"closed_target", "201"}}),
        json_step("number 4930101 rings 201, keeping At any hour to 201", "inbound.add",
             {{"inbound_did", "4930101"}, {"inbound_target", "201"}, {"inbound_announcement", ""},
              {"inbound_schedule", "At any hour to 201"}}),
        json_step("menu Main: where a caller goes who presses nothing", "menu.update",
             {{"key", "9001"}, {"menu_label", "Main"}, {"menu_announcement", "quolix/welcome"}, {"menu_timeout", "9002"},
              {"menu_invalid", ""}}),
        json_step("menu Main: 1 goes to 201", "menu.choice",
             {{"choice_menu", "9001"}, {"choice_digit", "1"}, {"choice_target", "201"}}),
        json_step("menu Main: 2 goes to 700", "menu.choice",
             {{"choice_menu", "9001"}, {"choice_digit", "2"}, {"choice_target", "700"}}),
        json_step("menu Second: where a caller goes who presses nothing", "menu.update",
             {{"key", "9002"}, {"menu_label", "Second"}, {"menu_announcement", "quolix/welcome"}, {"menu_timeout", ""},
              {"menu_invalid", "9002"}}),
        json_step("menu Second: * goes to 9001", "menu.choice",
             {{"choice_menu", "9002"}, {"choice_digit", "*"}, {"choice_target", "9001"}}),
        json_step("menu welcome before 700: 0 goes to 700", "menu.choice",
             {{"choice_menu", "9003"}, {"choice_digit", "0"}, {"choice_target", "700"}}),
    };
    // Some notes stand for something dropped and others for something changed. Agent 203, key 10
    // and route 4930102 have no step above, whereas the strategy linear, the greeting and route
    // 4930101 do have steps and the note tells how they differ. Agent 203 is dropped because the
    // dump's users table holds 201 alone.
    const json skipped = {
        "queue 700 used the strategy linear, which this system does not offer; ringall instead",
        "queue 700: the member \"PJSIP/203,0\" is the phone of 203, which was not carried over",
        "menu Main, on a wrong key: it hung up, and there is nothing to ring for that",
        "menu Main: the key \"10\" is more than one digit, which this system does not offer",
        "inbound route 4930100 Main line played quolix/welcome before it rang 700; a number's own announcement here "
        "plays only while it is closed, so the greeting comes over as menu 9003, which plays it whenever the number is "
        "open and then rings 700, after 5 seconds without a key or at once on any key",
        "inbound route 4930101 Direct: it rang at any hour, with no time condition in front; here it keeps At any "
        "hour to 201, which is open all day every day and rings 201 on the days off as well",
        "inbound route 4930102 Night only applied to calls from 0301234; this system routes by the number called, so it was not carried over",
    };
    // The outer braces make an array and the next ones its single object. With one pair fewer,
    // nlohmann::json would read the two pairs as an object and the comparison would fail.
    const json recordings = {{{"name", "welcome"}, {"path", "welcome"}}};
    EXPECT_EQ(read_file(moves() / "plan.json"), plan_file(steps, recordings, skipped));

    using asterisk::test_wav::make_wav;
    using asterisk::test_wav::pcm16;
    // Six 16-bit samples are enough here: the test looks at whether the recording is accepted and
    // stored, not at how it sounds.
    const std::string wav = make_wav({.data = pcm16({100, -100, 200, -200, 300, -300})});
    // The argument's name is move_sound_ followed by the recording's name in the plan, here
    // welcome. A different ending would not match the entry that the plan lists.
    const json given = press("move.sound", {{"move_sound_welcome", "data:audio/wav;base64," + encode_base64(wav)}});
    EXPECT_EQ(given["refused"], false);
    EXPECT_EQ(given["said"], "The recording welcome is with the move now. It comes along when it is carried over.");

    const json carried = press("move.apply");
    EXPECT_EQ(carried["refused"], false);
    const json report = json::parse(read_file(moves() / "report.json"));
    // This is an ASSERT because the next check reads done[0]. On a const json array, indexing past
    // the end is undefined behaviour, so the test has to stop here if nothing was done.
    ASSERT_FALSE(report["done"].empty()) << report;
    EXPECT_EQ(report["done"][0]["what"], "recording welcome") << "the recording is stored before any step needs it";
    // The file stands directly in the sounds folder as welcome.wav, while the menus name the same
    // recording quolix/welcome.
    EXPECT_TRUE(fs::exists(fs::path(t.state->sounds) / "welcome.wav"));
    // Joining the columns checks four values with one query. The bar at the end of the expected
    // text is followed by an empty invalid_target, since the old menu hung up on a wrong key. In
    // PostgreSQL a NULL in any of the columns would make the whole result NULL, so this also shows
    // that the missing target is stored as an empty string. The 9002 shows that the later
    // menu.update took effect.
    EXPECT_EQ(stored("SELECT label || '|' || announcement || '|' || timeout_target || '|' || invalid_target FROM menus "
                     "WHERE number = '9001'"),
              "Main|quolix/welcome|9002|");
    EXPECT_EQ(report["refused"], json::array()) << report;
}

}  // namespace
}  // namespace quolix::web
