// 3CX backups planned, carried over through the plugin door and rendered by the service's own
// applier: where a call goes in the dial plan that Asterisk is given, at the hours and on the days
// the old system knew, and where an emergency number dialled at a handset goes.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "asterisk/wav_bytes.hpp"
#include "core/base64.hpp"
#include "moving/plan_json.hpp"
#include "move_door_fixture.hpp"
#include "support/dial_plan_walk.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace quolix::web {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quolix::testing::read_file;
using quolix::testing::CallMoment;
using quolix::testing::DialPlanWalk;

// The week's days with a lunch break, as a German office keeps them.
std::string lunch_break_week() {
    std::string days;
    for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"}) {
        days += std::string("<PeriodsOfDay DayOfWeek=\"") + day +
                "\"><PeriodOfDay begin=\"08:00\" end=\"12:00\"/><PeriodOfDay begin=\"13:00\" end=\"17:00\"/></PeriodsOfDay>";
    }
    return days;
}

// An office whose main number rings the menu "Buchhaltung Menü" in its hours and Anna after them,
// with a lunch break
// every weekday, Christmas off every year, a works holiday that lay in the first week of 2025, and
// emergency numbers given as prefixes of a rule without number lengths.
std::string office_configuration() {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<PhoneSystem>
<Gateways><VoipProvider><Name>Main Line</Name><Host>sip.example.org</Host></VoipProvider></Gateways>
<Tenants><Tenant><DN>
  <Extension><Number>201</Number><FirstName>Anna</FirstName><Enabled>True</Enabled><AuthPassword>long enough</AuthPassword>
  </Extension>
  <IVR><Number>8001</Number><Name>Buchhaltung</Name><PromptFilename>Buchhaltung Menü.wav</PromptFilename>
    <TimeoutForwardType>Extension</TimeoutForwardType><TimeoutForwardDN>201</TimeoutForwardDN><Forwards>
    <IVRForward><Number>1</Number><ForwardType>Extension</ForwardType><ForwardDN>201</ForwardDN></IVRForward>
  </Forwards></IVR>
  <ExternalLine><Number>10000</Number><Gateway>Main Line</Gateway><AuthID>u1</AuthID><AuthPassword>p1</AuthPassword>
    <DIDNumbers>0301234</DIDNumbers><RoutingRules>
    <ExternalLineRule><Conditions><Condition Type="ForwardAll"/></Conditions><Hours HoursType="OfficeHours"/>
      <ForwardDestinations><OfficeHoursDestination><To>IVR</To><Internal DN="8001"/></OfficeHoursDestination>
      <AlterDestinationDuringOutOfOfficeHours>True</AlterDestinationDuringOutOfOfficeHours>
      <OutOfOfficeHoursDestination><To>Extension</To><Internal DN="201"/></OutOfOfficeHoursDestination>
      </ForwardDestinations></ExternalLineRule>
  </RoutingRules></ExternalLine>
</DN>
<Groups><Group><Name>__DEFAULT__</Name><Hours>)" +
           lunch_break_week() + R"(</Hours><OfficeHolidays>
  <OfficeHoliday><Name>Weihnachten</Name><Day>24</Day><Month>12</Month><DayEnd>26</DayEnd><MonthEnd>12</MonthEnd>
    <IsRecurrent>True</IsRecurrent></OfficeHoliday>
  <OfficeHoliday><Name>Betriebsferien</Name><Day>2</Day><Month>1</Month><DayEnd>8</DayEnd><MonthEnd>1</MonthEnd>
    <IsRecurrent>False</IsRecurrent><Year>2025</Year></OfficeHoliday>
</OfficeHolidays></Group></Groups>
<OutboundRules>
  <OutboundRule><Name>Notruf</Name><Priority>1</Priority><Prefix>110,112</Prefix><OutboundRoutes>
    <OutboundRoute><Gateway>Main Line</Gateway></OutboundRoute></OutboundRoutes></OutboundRule>
  <OutboundRule><Name>Ortsnetz</Name><Priority>2</Priority><Prefix>0</Prefix><NumberLengths>11</NumberLengths>
    <OutboundRoutes><OutboundRoute><Gateway>Main Line</Gateway></OutboundRoute></OutboundRoutes></OutboundRule>
</OutboundRules>
</Tenant></Tenants></PhoneSystem>)";
}

// Plans the backup zip, carries it over and gives the dial plan Asterisk was given.
struct CarriedThroughDoor : testing_moves::AppliedForReal {
    std::string carry_over(const fs::path& zip) {
        const json planned =
            press("move.plan", {{"threecx_file", "data:application/zip;base64," + encode_base64(read_file(zip))}});
        EXPECT_EQ(planned["refused"], false) << planned.dump();
        return carry_over_planned();
    }
};

fs::path office_backup(const quolix::testing::TempDir& where) {
    const fs::path zip = where.path() / "backup.zip";
    const std::string wav = asterisk::test_wav::make_wav({.data = std::string(800, '\x01')});
    quolix::testing::write_zip(zip, {quolix::testing::zip_file("12Db.xml", office_configuration()),
                                     quolix::testing::zip_file("httpprompts/Buchhaltung Menü.wav", wav)});
    return zip;
}

TEST(Move3cxCalls, TheMainNumberRingsTheMenuThroughTheLunchBreakAndRingsAnnaOnADayOff) {
    quolix::testing::TempDir zip_folder;
    CarriedThroughDoor door;
    const DialPlanWalk walk(door.carry_over(office_backup(zip_folder)));

    // The menu named with an umlaut came over with its recording from the zip.
    EXPECT_TRUE(fs::exists(fs::path(door.t.state->sounds) / "buchhaltung-menue.wav"));
    EXPECT_EQ(door.stored("SELECT announcement FROM menus WHERE number = '8001'"), "quolix/buchhaltung-menue");

    // In the hours the menu plays its prompt and, with no key pressed, rings Anna.
    const std::string in_hours = "plays quolix/buchhaltung-menue, rings 201";
    struct Case {
        const char* name;
        CallMoment when;
        std::string goes;
    } cases[] = {
        {"a Wednesday at 09:00", {"wed", 10, "jun", 9, 0}, in_hours},
        {"in the lunch break", {"wed", 10, "jun", 12, 30}, in_hours},
        {"the last minute of the afternoon", {"fri", 12, "jun", 16, 59}, in_hours},
        {"after the hours", {"fri", 12, "jun", 17, 30}, "rings 201"},
        {"a weekday of the works holiday that lay in 2025", {"tue", 5, "jan", 9, 0}, in_hours},
        // A day off closes the number as the evening does: Anna's phone rings.
        {"Christmas Eve on a Thursday at 09:00", {"thu", 24, "dec", 9, 0}, "rings 201"},
    };
    for (const Case& c : cases) EXPECT_EQ(walk.incoming("0301234", c.when), c.goes) << c.name;
}

TEST(Move3cxCalls, EmergencyNumbersGivenAsPrefixesReachTheTrunk) {
    quolix::testing::TempDir zip_folder;
    CarriedThroughDoor door;
    const DialPlanWalk walk(door.carry_over(office_backup(zip_folder)));

    EXPECT_EQ(walk.dialled("112"), "dials PJSIP/112@main-line");
    EXPECT_EQ(walk.dialled("110"), "dials PJSIP/110@main-line");
    EXPECT_EQ(walk.dialled("03012345678"), "dials PJSIP/03012345678@main-line");
    const Plan plan = moving::plan_from_json(json::parse(read_file(door.moves() / "plan.json"))["plan"]).value();
    for (const std::string& note : plan.skipped) EXPECT_FALSE(note.starts_with("EMERGENCY")) << note;
}

}  // namespace
}  // namespace quolix::web
