// 3CX configurations planned through the plugin door: plan.json holds exactly the steps and
// notes the reader writes for them.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "moving/plan_json.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"
#include "web/guards.hpp"
#include "web/plugin_doors.hpp"

namespace quolix::web {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quolix::testing::read_file;
using quolix::testing::run_task;
using quolix::testing::TempDir;
using quolix::testing::TestState;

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

// Plans the Db.xml through POST /api/plugin/action and gives what move.plan said.
struct PlanThroughDoor {
    explicit PlanThroughDoor(const std::string& db_xml) {
        t.state->moves = moves.string();
        const Handler door = press_plugin_action(t.state);
        auto request = Request::make("POST", "/api/plugin/action", {{"Content-Type", "application/json"}});
        EXPECT_TRUE(request);
        request->set_body(
            json({{"action", "move.plan"}, {"arguments", {{"threecx_file", "data:text/xml;base64," + encode_base64(db_xml)}}}})
                .dump());
        request->attach(Plugin{"crm", {"act"}});
        Response response;
        ::testing::internal::CaptureStdout();
        run_task([&]() -> Task<> { response = co_await door(*request); });
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "plugin    crm performed move.plan\n");
        EXPECT_EQ(response.status, 200u) << response.body;
        said = json::parse(response.body)["said"];
    }

    // plan.json as move.plan writes it for a Db.xml with this plan.
    static std::string plan_file(const Plan& plan) {
        return json({{"plan", moving::plan_to_json(plan)}, {"source", "Db.xml"}, {"system", "3cx"}}).dump();
    }

    TestState t;
    TempDir folder;
    fs::path moves = folder.path() / "moves";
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
    plan.skipped = {
        "parking (800, 801) has no equivalent here and was not carried over",
        "the phones registered with 3CX under an ID of their own (AuthID); here the username is the extension, so every "
        "phone is pointed at the new machine with its extension as the username and the password it had",
        "extension 102: its password is shorter than eight characters, so a new one is generated and the phone needs it",
        "extension 103, Carl, was switched off and was not carried over",
        "extension \"1O4\" is not digits and was not carried over",
        "extension 102 had no mailbox; here voicemail is on for every extension or none, and 101 had one",
        "the office was open at all hours; here the Standard schedule keeps its hours until they are set",
    };
    EXPECT_EQ(read_file(door.moves / "plan.json"), PlanThroughDoor::plan_file(plan));
}

TEST(MoveDoor3cx, PlansTrunksIncomingNumbersAndRoutesOut) {
    PlanThroughDoor door(trunks_and_rules);
    EXPECT_EQ(door.said,
              "Read from Db.xml: 8 steps and 0 recordings will come over, and 8 things will not. Read through the list, "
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
        step("schedule At any hour: 00:00 to 23:59, every day, so a number that rang at any hour goes on doing so",
             "schedule.add",
             {{"schedule_name", "At any hour"}, {"hours_from", "00:00"}, {"hours_to", "23:59"}, {"hours_days", "mon-sun"},
              {"closed_announcement", "vm-goodbye"}, {"closed_target", ""}}),
        step("number 101 rings 201, keeping At any hour", "inbound.add",
             {{"inbound_did", "101"}, {"inbound_target", "201"}, {"inbound_announcement", ""},
              {"inbound_schedule", "At any hour"}}),
        step("number 100 rings 201, keeping At any hour", "inbound.add",
             {{"inbound_did", "100"}, {"inbound_target", "201"}, {"inbound_announcement", ""},
              {"inbound_schedule", "At any hour"}}),
    };
    plan.skipped = {
        "the phones registered with 3CX under an ID of their own (AuthID); here the username is the extension, so every "
        "phone is pointed at the new machine with its extension as the username and the password it had",
        "gateway patton is a device or another phone system, not a provider, and was not carried over",
        "outbound rule Intl went out over patton, which was not carried over",
        "the office was open at all hours; here the Standard schedule keeps its hours until they are set",
        "number 101 rang 201 at any hour; here it keeps At any hour, which is open all day every day, so it goes on doing so",
        "number 100, outside the hours: it rang the outside number 0301, which nothing here does; here it keeps At any hour",
        "line 10001 over backup has no numbers that ring anything, and nothing was carried over for it",
        "trunk Main Line is called main-line here: a trunk's name is what the dial plan dials, and it takes letters, digits "
        "and dashes",
    };
    EXPECT_EQ(read_file(door.moves / "plan.json"), PlanThroughDoor::plan_file(plan));
}

}  // namespace
}  // namespace quolix::web
