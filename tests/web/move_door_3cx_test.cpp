// 3CX configurations planned through the plugin door: plan.json holds exactly the steps and
// notes the reader writes for them.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "move_door_fixture.hpp"

#include "asterisk/wav_bytes.hpp"
#include "core/base64.hpp"
#include "moving/plan_json.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace quolix::web {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quolix::testing::read_file;
using quolix::testing::TempDir;

// Two extensions, a switched-off one, one whose number is not digits and two parking numbers.
const std::string extensions_and_parking = R"(<?xml version="1.0" encoding="utf-8"?>
<PhoneSystem><Tenants><Tenant><DN>
  <ParkExtension><Number>800</Number></ParkExtension>
  <Extension><Number>101</Number><FirstName>Anna</FirstName><LastName>Berg</LastName><Enabled>True</Enabled>
    <AuthPassword>correct horse</AuthPassword><EmailAddress>anna@example.org</EmailAddress><VMEnabled>True</VMEnabled>
  </Extension>
  <Extension><Number>102</Number><FirstName>Bo</FirstName><Enabled>True</Enabled><AuthPassword>short</AuthPassword>
  </Extension>
  <Extension><Number>103</Number><FirstName>Carl</FirstName><Enabled>False</Enabled></Extension>
  <Extension><Number>1O4</Number><Enabled>True</Enabled></Extension>
  <ParkExtension><Number>801</Number></ParkExtension>
</DN></Tenant></Tenants></PhoneSystem>)";

Step step(std::string what, std::string action, json arguments) {
    return Step{std::move(what), std::move(action), std::move(arguments)};
}

// Two providers, a device gateway, a line with two rules (and one without any) and two outbound
// rules, with the extension the line rings.
const std::string trunks_and_rules = R"(<?xml version="1.0" encoding="utf-8"?>
<PhoneSystem>
<Gateways>
  <VoipProvider><Name>Main Line</Name><Host>sip.example.org</Host><ArrayOfOutboundParam>
    <OutboundParam ParamName="FromUserPart" ValueName="$AuthID"/></ArrayOfOutboundParam></VoipProvider>
  <VoipProvider><Name>backup</Name><Host>b.example.org</Host><ProxyPort>5080</ProxyPort></VoipProvider>
  <Gateway><Name>patton</Name></Gateway>
</Gateways>
<Tenants><Tenant><DN>
  <Extension><Number>201</Number><Enabled>True</Enabled><AuthPassword>long enough</AuthPassword></Extension>
  <ExternalLine><Number>10000</Number><Gateway>Main Line</Gateway><AuthID>u1</AuthID><AuthPassword>p1</AuthPassword>
    <ExternalNumber>+49 301</ExternalNumber><DIDNumbers>100,101</DIDNumbers><RoutingRules>
    <ExternalLineRule><Conditions><Condition Type="BasedOnDID"/></Conditions><Data>101</Data>
      <Hours HoursType="AllHours"/><ForwardDestinations><OfficeHoursDestination><To>Extension</To><Internal DN="201"/>
      </OfficeHoursDestination></ForwardDestinations></ExternalLineRule>
    <ExternalLineRule><Conditions><Condition Type="ForwardAll"/></Conditions><Hours HoursType="OfficeHours"/>
      <ForwardDestinations><OfficeHoursDestination><To>Extension</To><Internal DN="201"/></OfficeHoursDestination>
      <AlterDestinationDuringOutOfOfficeHours>True</AlterDestinationDuringOutOfOfficeHours>
      <OutOfOfficeHoursDestination><To>External</To><External>0301</External></OutOfOfficeHoursDestination>
      </ForwardDestinations></ExternalLineRule>
  </RoutingRules></ExternalLine>
  <ExternalLine><Number>10001</Number><Gateway>backup</Gateway><AuthID>u2</AuthID><AuthPassword>p2</AuthPassword>
  </ExternalLine>
</DN>
<OutboundRules>
  <OutboundRule><Name>Intl</Name><Priority>2</Priority><Prefix>00</Prefix><OutboundRoutes>
    <OutboundRoute><Gateway>patton</Gateway></OutboundRoute></OutboundRoutes></OutboundRule>
  <OutboundRule><Name>Local</Name><Priority>1</Priority><Prefix>0</Prefix><NumberLengths>11</NumberLengths>
    <OutboundRoutes><OutboundRoute><Gateway>Main Line</Gateway><StripDigits>1</StripDigits></OutboundRoute>
    <OutboundRoute><Gateway>backup</Gateway><StripDigits>1</StripDigits></OutboundRoute></OutboundRoutes></OutboundRule>
</OutboundRules>
</Tenant></Tenants></PhoneSystem>)";

// Two extensions, a ring group, a queue, two menus that lead to each other and a holiday of three
// days, the menus and the days off playing the backup's Welcome prompt.
const std::string menus_groups_and_days_off = R"(<?xml version="1.0" encoding="utf-8"?>
<PhoneSystem><Tenants><Tenant><DN>
  <Extension><Number>101</Number><FirstName>Anna</FirstName><Enabled>True</Enabled><AuthPassword>long enough</AuthPassword>
  </Extension>
  <Extension><Number>102</Number><Enabled>True</Enabled><AuthPassword>12345678</AuthPassword></Extension>
  <RingGroup><Number>600</Number><Name>Desk</Name><RingStrategy>RingAll</RingStrategy><RingTime>20</RingTime>
    <Members><Member DN="101"/><Member DN="102"/></Members></RingGroup>
  <Queue><Number>700</Number><Name>Sales</Name><PollingStrategy>RoundRobin</PollingStrategy>
    <MasterTimeout>60</MasterTimeout><Members><Member DN="101"/></Members></Queue>
  <IVR><Number>8001</Number><Name>Main</Name><PromptFilename>Welcome.wav</PromptFilename>
    <TimeoutForwardType>IVR</TimeoutForwardType><TimeoutForwardDN>8002</TimeoutForwardDN><Forwards>
    <IVRForward><Number>1</Number><ForwardType>Extension</ForwardType><ForwardDN>101</ForwardDN></IVRForward>
    <IVRForward><Number>2</Number><ForwardType>RingGroup</ForwardType><ForwardDN>600</ForwardDN></IVRForward>
    <IVRForward><Number>3</Number><ForwardType>Queue</ForwardType><ForwardDN>700</ForwardDN></IVRForward>
  </Forwards></IVR>
  <IVR><Number>8002</Number><Name>Second</Name><PromptFilename>Welcome.wav</PromptFilename>
    <TimeoutForwardType>Extension</TimeoutForwardType><TimeoutForwardDN>101</TimeoutForwardDN><Forwards>
    <IVRForward><Number>1</Number><ForwardType>IVR</ForwardType><ForwardDN>8001</ForwardDN></IVRForward>
  </Forwards></IVR>
</DN>
<Groups><Group><Name>__DEFAULT__</Name><OfficeHolidays><OfficeHoliday><Name>Xmas</Name><Day>24</Day><Month>12</Month>
  <DayEnd>26</DayEnd><MonthEnd>12</MonthEnd><IsRecurrent>True</IsRecurrent><HolidayPrompt>Welcome.wav</HolidayPrompt>
</OfficeHoliday></OfficeHolidays></Group></Groups>
</Tenant></Tenants></PhoneSystem>)";

const std::string auth_ids =
    "the phones registered with 3CX under an ID of their own (AuthID); here the username is the extension, so every "
    "phone is pointed at the new machine with its extension as the username and the password it had";

// Plans the upload (a Db.xml, or the bytes of a backup zip) through POST /api/plugin/action and
// keeps what move.plan said.
struct PlanThroughDoor : testing_moves::MovePresser {
    explicit PlanThroughDoor(const std::string& upload) {
        said = press("move.plan", {{"threecx_file", "data:application/octet-stream;base64," + encode_base64(upload)}})["said"];
    }

    // plan.json as move.plan writes it for an upload of this plan.
    static std::string plan_file(const Plan& plan, const std::string& source = "Db.xml") {
        return json({{"plan", moving::plan_to_json(plan)}, {"source", source}, {"system", "3cx"}}).dump();
    }

    std::string said;
};

TEST(MoveDoor3cx, PlansExtensionsAndNamesWhatHasNoEquivalent) {
    PlanThroughDoor door(extensions_and_parking);
    EXPECT_EQ(door.said,
              "Read from Db.xml: 5 steps and 0 recordings will come over, and 7 things will not. Read through the list, "
              "then carry it over.");

    Plan plan;
    plan.steps = {
        step("extension 101, Anna Berg", "endpoint.add",
             {{"extension", "101"}, {"display_name", "Anna Berg"}, {"secret", "correct horse"}}),
        step("extension 101 records no call, mail anna@example.org", "endpoint.update",
             {{"key", "101"}, {"display_name", "Anna Berg"}, {"recording", "none"}, {"endpoint_caller", ""},
              {"mail", "anna@example.org"}}),
        step("extension 102, Bo", "endpoint.add", {{"extension", "102"}, {"display_name", "Bo"}}),
        step("extension 102 records no call", "endpoint.update",
             {{"key", "102"}, {"display_name", "Bo"}, {"recording", "none"}, {"endpoint_caller", ""}}),
        step("voicemail on, if it is not already", "voicemail.toggle", {{"voicemail", "all"}}),
    };
    // What changes a call first, then what changes none.
    plan.skipped = {
        "the park extensions 800, 801 have no equivalent here and were not carried over, so dialling 800 or 801 reaches "
        "nothing here",
        "extension 103, Carl, was switched off and was not carried over",
        "extension \"1O4\" is not digits and was not carried over",
        "extension 102 had no mailbox; here voicemail is on for every extension or none, and 101 had one",
        "the office was open at all hours; here the Standard schedule keeps its hours until they are set",
        "the phones registered with 3CX under an ID of their own (AuthID); here the username is the extension, so every "
        "phone is pointed at the new machine with its extension as the username and the password it had",
        "extension 102: its password is shorter than eight characters, so a new one is generated and the phone needs it",
    };
    EXPECT_EQ(read_file(door.moves() / "plan.json"), PlanThroughDoor::plan_file(plan));

    // Carried over, the extensions are there: 101 with its own password, 102 with a new one that
    // the answer shows once and the report never holds.
    const json carried = door.press("move.apply");
    EXPECT_EQ(carried["refused"], false);
    EXPECT_EQ(door.stored("SELECT secret FROM endpoints WHERE extension = '101'"), "correct horse");
    EXPECT_EQ(door.stored("SELECT display_name FROM endpoints WHERE extension = '101'"), "Anna Berg");
    const std::string generated = door.stored("SELECT secret FROM endpoints WHERE extension = '102'");
    EXPECT_EQ(carried["said"], "Carried over: 6 done, 0 refused. The report is below until it is discarded. These "
                               "extensions were given a new password, and this is the only time they are shown: 102 " +
                                   generated + ".");
    EXPECT_EQ(read_file(door.moves() / "report.json").find(generated), std::string::npos);
    // Switching voicemail leaves its change to the one apply at the end of the carrying over.
    EXPECT_EQ(door.t.applier->applies, 1);
    EXPECT_EQ(door.t.applier->reloads, 0) << "no trunk came over";
}

TEST(MoveDoor3cx, PlansTrunksIncomingNumbersAndRoutesOut) {
    PlanThroughDoor door(trunks_and_rules);
    EXPECT_EQ(door.said,
              "Read from Db.xml: 10 steps and 0 recordings will come over, and 11 things will not. Read through the list, "
              "then carry it over.");

    Plan plan;
    plan.steps = {
        step("extension 201", "endpoint.add", {{"extension", "201"}, {"display_name", ""}, {"secret", "long enough"}}),
        step("extension 201 records no call", "endpoint.update",
             {{"key", "201"}, {"display_name", ""}, {"recording", "none"}, {"endpoint_caller", ""}}),
        step("trunk Main Line at sip.example.org", "trunk.add",
             {{"trunk_name", "main-line"}, {"trunk_host", "sip.example.org"}, {"trunk_user", "u1"}, {"trunk_secret", "p1"},
              {"trunk_from_user", "u1"}, {"trunk_caller", "0049301"}}),
        step("trunk backup at b.example.org:5080", "trunk.add",
             {{"trunk_name", "backup"}, {"trunk_host", "b.example.org:5080"}, {"trunk_user", "u2"}, {"trunk_secret", "p2"},
              {"trunk_from_user", ""}, {"trunk_caller", ""}}),
        step("outbound rule Local: _0XXXXXXXXXX over Main Line, else backup", "outbound.add",
             {{"route_pattern", "_0XXXXXXXXXX"}, {"route_trunk", "main-line"}, {"route_fallback_1", "backup"},
              {"route_fallback_2", ""}, {"route_caller", ""}, {"route_position", "1"}, {"route_strip", "1"},
              {"route_prepend", ""}}),
        step("schedule At any hour to 201: 00:00 to 23:59, every day, and on the days off 201 rings", "schedule.add",
             {{"schedule_name", "At any hour to 201"}, {"hours_from", "00:00"}, {"hours_to", "23:59"},
              {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"}, {"closed_target", "201"}}),
        step("number 101 rings 201, keeping At any hour to 201", "inbound.add",
             {{"inbound_did", "101"}, {"inbound_target", "201"}, {"inbound_announcement", ""},
              {"inbound_schedule", "At any hour to 201"}}),
        step("number 100 rings 201, keeping At any hour to 201", "inbound.add",
             {{"inbound_did", "100"}, {"inbound_target", "201"}, {"inbound_announcement", ""},
              {"inbound_schedule", "At any hour to 201"}}),
        // The line's own number, which its rule for all numbers took, in the form it is written
        // in and without the country code.
        step("number +49301 rings 201, keeping At any hour to 201", "inbound.add",
             {{"inbound_did", "+49301"}, {"inbound_target", "201"}, {"inbound_announcement", ""},
              {"inbound_schedule", "At any hour to 201"}}),
        step("number 0301 rings 201, keeping At any hour to 201", "inbound.add",
             {{"inbound_did", "0301"}, {"inbound_target", "201"}, {"inbound_announcement", ""},
              {"inbound_schedule", "At any hour to 201"}}),
    };
    plan.skipped = {
        // Judged once the plan is fitted, the loudest note stands first.
        "EMERGENCY CALLS: no route out of this plan carries 110 or 112: after the move, dialling 110 or 112 reaches a "
        "trunk only over a route this system already has, so look under Getting out that one carries 110 and 112 "
        "before the old system is switched off",
        "gateway patton is a device or another phone system, not a provider, and was not carried over",
        "outbound rule Intl went out over patton, which was not carried over",
        "the office was open at all hours; here the Standard schedule keeps its hours until they are set",
        "line 10000: its own number +49 301 is not in its list of numbers (100, 101), and no line names it; the rule "
        "for all the line's numbers took every call that came in on the line, so the number comes in here too and "
        "rings as that rule did",
        "number 101 rang 201 at any hour; here it keeps At any hour to 201, which is open all day every day and rings "
        "201 on the days off as well",
        "number 100, +49 301, outside the hours: it rang the outside number 0301, which nothing here does; here it keeps "
        "At any hour to 201",
        "number +49 301 on line 10000 is written with + and the country code, and no other number of the line shows "
        "the form the provider sends them in; the file does not say it either, so the number comes over in both forms, "
        "+49301 and 0301, each ringing 201",
        "line 10001 over backup has no numbers that ring anything, and nothing was carried over for it",
        "the phones registered with 3CX under an ID of their own (AuthID); here the username is the extension, so every "
        "phone is pointed at the new machine with its extension as the username and the password it had",
        "trunk Main Line is called main-line here: a trunk's name is what the dial plan dials, and it takes letters, digits "
        "and dashes",
    };
    EXPECT_EQ(read_file(door.moves() / "plan.json"), PlanThroughDoor::plan_file(plan));

    // Carried over, the trunks are there under their slugs and are told to register once, after
    // the routing went live.
    const json carried = door.press("move.apply");
    EXPECT_EQ(carried["refused"], false) << carried.dump();
    EXPECT_EQ(door.stored("SELECT string_agg(name, ',' ORDER BY name) FROM trunks"), "backup,main-line");
    EXPECT_EQ(door.t.applier->applies, 1);
    EXPECT_EQ(door.t.applier->reloads, 1);
    const json report = json::parse(read_file(door.moves() / "report.json"));
    EXPECT_EQ(report["refused"], json::array()) << report.dump();
    ASSERT_FALSE(report["done"].empty());
    EXPECT_EQ(report["done"].back(), json({{"said", "The trunks are registering with their providers."}, {"what", "the trunks"}}));
}

TEST(MoveDoor3cx, ABackupZipBringsItsMenusGroupsQueueAndDaysOffWithThePromptFromTheZip) {
    const std::string wav = asterisk::test_wav::make_wav({.data = std::string(800, '\x01')});
    TempDir zip_folder;
    const fs::path zip = zip_folder.path() / "backup.zip";
    quolix::testing::write_zip(zip, {quolix::testing::zip_file("Certificates/Welcome.wav", "not a recording"),
                                     quolix::testing::zip_file("12Db.xml", menus_groups_and_days_off),
                                     quolix::testing::zip_file("httpprompts/Welcome.wav", wav)});
    PlanThroughDoor door(read_file(zip));
    EXPECT_EQ(door.said,
              "Read from backup.zip: 19 steps and 1 recordings will come over, and 4 things will not. Read through the "
              "list, then carry it over.");

    Plan plan;
    const json main_menu = {{"menu_label", "Main"}, {"menu_announcement", "quolix/welcome"}, {"menu_invalid", ""}};
    auto with = [](json object, const json& more) {
        object.update(more);
        return object;
    };
    auto xmas = [](int day) {
        const std::string name = "Xmas (" + std::to_string(day) + ". dec)";
        return step("holiday " + name + " on " + std::to_string(day) + " dec", "holiday.add",
                    {{"holiday_name", name}, {"holiday_day", std::to_string(day)}, {"holiday_month", "dec"},
                     {"holiday_announcement", "quolix/welcome"}});
    };
    plan.steps = {
        step("extension 101, Anna", "endpoint.add", {{"extension", "101"}, {"display_name", "Anna"}, {"secret", "long enough"}}),
        step("extension 101 records no call", "endpoint.update",
             {{"key", "101"}, {"display_name", "Anna"}, {"recording", "none"}, {"endpoint_caller", ""}}),
        step("extension 102", "endpoint.add", {{"extension", "102"}, {"display_name", ""}, {"secret", "12345678"}}),
        step("extension 102 records no call", "endpoint.update",
             {{"key", "102"}, {"display_name", ""}, {"recording", "none"}, {"endpoint_caller", ""}}),
        step("ring group 600, Desk", "group.add", {{"group_number", "600"}, {"group_label", "Desk"}, {"group_seconds", "20"}}),
        step("ring group 600 rings 101", "group.member",
             {{"member_group", "600"}, {"member_extension", "101"}, {"member_on", "yes"}}),
        step("ring group 600 rings 102", "group.member",
             {{"member_group", "600"}, {"member_extension", "102"}, {"member_on", "yes"}}),
        step("queue 700, Sales", "queue.add",
             {{"queue_number", "700"}, {"queue_label", "Sales"}, {"queue_strategy", "rrmemory"}, {"queue_wait", "60"}}),
        step("queue 700 has agent 101", "queue.member", {{"agent_queue", "700"}, {"agent_extension", "101"}, {"agent_on", "yes"}}),
        step("menu 8001, Main", "menu.add", with(main_menu, {{"menu_number", "8001"}, {"menu_timeout", ""}})),
        step("menu 8002, Second", "menu.add",
             {{"menu_number", "8002"}, {"menu_label", "Second"}, {"menu_announcement", "quolix/welcome"},
              {"menu_timeout", "101"}, {"menu_invalid", ""}}),
        xmas(24),
        xmas(25),
        xmas(26),
        // The menus' keys and the timeout into the later menu come last.
        step("menu 8001: where a caller goes who presses nothing", "menu.update",
             with(main_menu, {{"key", "8001"}, {"menu_timeout", "8002"}})),
        step("menu 8001: 1 goes to 101", "menu.choice", {{"choice_menu", "8001"}, {"choice_digit", "1"}, {"choice_target", "101"}}),
        step("menu 8001: 2 goes to 600", "menu.choice", {{"choice_menu", "8001"}, {"choice_digit", "2"}, {"choice_target", "600"}}),
        step("menu 8001: 3 goes to 700", "menu.choice", {{"choice_menu", "8001"}, {"choice_digit", "3"}, {"choice_target", "700"}}),
        step("menu 8002: 1 goes to 8001", "menu.choice",
             {{"choice_menu", "8002"}, {"choice_digit", "1"}, {"choice_target", "8001"}}),
    };
    // The prompt under "httpprompts/", never the certificate of the same name.
    plan.sounds = {{"Welcome", "httpprompts/Welcome.wav"}};
    plan.skipped = {"menu 8001, Main: a key it has no choice for here (4, 5, 6, 7, 8, 9, *, 0, #) ends the call with the "
                    "closed announcement",
                    "menu 8002, Second: a key it has no choice for here (2, 3, 4, 5, 6, 7, 8, 9, *, 0, #) ends the call "
                    "with the closed announcement",
                    "the office was open at all hours; here the Standard schedule keeps its hours until they are set",
                    auth_ids};
    EXPECT_EQ(read_file(door.moves() / "plan.json"), PlanThroughDoor::plan_file(plan, "backup.zip"));

    // Carried over, the recording is stored from the zip before anything plays it.
    const json carried = door.press("move.apply");
    EXPECT_EQ(carried["refused"], false) << carried.dump();
    const json report = json::parse(read_file(door.moves() / "report.json"));
    EXPECT_EQ(report["refused"], json::array()) << report.dump();
    ASSERT_EQ(report["done"].size(), 21u) << report.dump();
    EXPECT_EQ(report["done"][0]["what"], "recording Welcome");
    EXPECT_EQ(read_file(fs::path(door.t.state->sounds) / "welcome.wav").substr(0, 4), "RIFF");
    EXPECT_EQ(door.stored("SELECT string_agg(number || ':' || announcement, ',' ORDER BY number) FROM menus"),
              "8001:quolix/welcome,8002:quolix/welcome");
    EXPECT_EQ(door.stored("SELECT count(*)::text FROM holidays WHERE announcement = 'quolix/welcome'"), "3");
}

}  // namespace
}  // namespace quolix::web
