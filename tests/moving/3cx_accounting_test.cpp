// Everything a 3CX configuration holds is carried over or named in a note: what the reader never
// looks at is named by where it stands, and a hotel written from what such an office keeps comes
// over without anything left unread.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "3cx_fixture.hpp"
#include "moving/plan_lookups.hpp"

namespace quolix::moving {
namespace {

using namespace test_3cx;

constexpr std::string_view unread_words = "which this system does not read";

std::vector<std::string> unread_notes(const Plan& plan) {
    std::vector<std::string> notes;
    for (const std::string& note : plan.skipped) {
        if (note.find(unread_words) != std::string::npos) notes.push_back(note);
    }
    return notes;
}

std::vector<Step> steps_of(const Plan& plan, std::string_view action) {
    std::vector<Step> steps;
    for (const Step& step : plan.steps) {
        if (step.action == action) steps.push_back(step);
    }
    return steps;
}

// Weekdays 08:00 to 18:00 with a lunch break, as the default group keeps them.
std::string weekday_hours(const std::string& inside) {
    std::string hours = "<Hours>";
    for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"}) {
        hours += std::string("<PeriodsOfDay DayOfWeek=\"") + day + "\"><PeriodOfDay begin=\"08:00\" end=\"18:00\"/>"
                 "</PeriodsOfDay>";
    }
    return hours + inside + "</Hours>";
}

std::string lunch_break() {
    std::string lunch = "<BreakTime>";
    for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"}) {
        lunch += std::string("<PeriodsOfDay DayOfWeek=\"") + day + "\"><PeriodOfDay begin=\"12:00\" end=\"13:00\"/>"
                 "</PeriodsOfDay>";
    }
    return lunch + "</BreakTime>";
}

// A small hotel: the director's own number, a reception group, a reservations queue with a
// logged-out agent and call-backs, a menu for the lunch break, days off, one provider line.
std::string hotel(const std::string& more_in_dn = "", const std::string& extension_extra = "") {
    const std::string tenant =
        "<Groups><Group><Name>__DEFAULT__</Name>" + weekday_hours(lunch_break()) +
        R"(<OfficeHolidays>
            <OfficeHoliday><Name>Heiligabend</Name><Day>24</Day><Month>12</Month><DayEnd>26</DayEnd><MonthEnd>12</MonthEnd>
                <IsRecurrent>True</IsRecurrent><TimeOfStartDate>2025-12-24T12:00:00</TimeOfStartDate></OfficeHoliday>
            <OfficeHoliday><Name>Neujahr</Name><Day>1</Day><Month>1</Month><IsRecurrent>True</IsRecurrent></OfficeHoliday>
        </OfficeHolidays></Group></Groups>
        <DN>
            <Extension><Number>401</Number><FirstName>Direktion</FirstName><Enabled>True</Enabled><AuthID>a401</AuthID>
                <AuthPassword>direktion401</AuthPassword><VMEnabled>True</VMEnabled>)" +
        extension_extra + R"(</Extension>
            <Extension><Number>402</Number><FirstName>Rezeption</FirstName><Enabled>True</Enabled><AuthID>a402</AuthID>
                <AuthPassword>rezeption402</AuthPassword><VMEnabled>True</VMEnabled></Extension>
            <Extension><Number>403</Number><FirstName>Reservierung</FirstName><Enabled>True</Enabled><AuthID>a403</AuthID>
                <AuthPassword>reservierung403</AuthPassword><VMEnabled>True</VMEnabled></Extension>
            <RingGroup><Number>600</Number><Name>Rezeption</Name><RingStrategy>RingAll</RingStrategy><RingTime>-20</RingTime>
                <Members><Member DN="402"/></Members></RingGroup>
            <Queue><Number>700</Number><Name>Reservierung</Name><PollingStrategy>RingAll</PollingStrategy>
                <MasterTimeout>zwei Minuten</MasterTimeout><CallbackEnabled>True</CallbackEnabled><CallbackAfter>60</CallbackAfter>
                <Members><Member DN="402"/><Member DN="403" LoggedIn="False"/></Members></Queue>
            <IVR><Number>801</Number><Name>Mittagspause</Name><PromptFilename>pause.wav</PromptFilename>
                <Forwards><IVRForward><Number>1</Number><ForwardType>RingGroup</ForwardType><ForwardDN>600</ForwardDN></IVRForward></Forwards></IVR>
            <ExternalLine><Number>10000</Number><Gateway>Telekom</Gateway><AuthID>0882192870</AuthID><AuthPassword>leitung10000</AuthPassword>
                <ExternalNumber>+49 8821 92870</ExternalNumber><DIDNumbers>08821 92870, 08821 92871, +49 8821 92875</DIDNumbers>
                <RoutingRules>
                    <ExternalLineRule><Conditions><Condition Type="BasedOnDID"/></Conditions><Data>+49 8821 92875</Data>
                        <Hours HoursType="AllHours"/><ForwardDestinations>
                        <OfficeHoursDestination><To>Extension</To><Internal DN="401"/></OfficeHoursDestination></ForwardDestinations></ExternalLineRule>
                    <ExternalLineRule><Conditions><Condition Type="ForwardAll"/></Conditions><Hours HoursType="OfficeHours"/><ForwardDestinations>
                        <OfficeHoursDestination><To>RingGroup</To><Internal DN="600"/></OfficeHoursDestination>
                        <OutOfOfficeHoursDestination><To>Queue</To><Internal DN="700"/></OutOfOfficeHoursDestination>
                        <AlterDestinationDuringOutOfOfficeHours>True</AlterDestinationDuringOutOfOfficeHours>
                        <BreakTimeDestination><To>IVR</To><Internal DN="801"/></BreakTimeDestination>
                        <AlterDestinationDuringBreakTime>True</AlterDestinationDuringBreakTime></ForwardDestinations></ExternalLineRule>
                </RoutingRules></ExternalLine>)" +
        more_in_dn + R"(
        </DN>
        <OutboundRules><OutboundRule><Name>Notruf</Name><Priority>1</Priority><Prefix>110,112</Prefix>
            <OutboundRoutes><OutboundRoute><Gateway>Telekom</Gateway><StripDigits>0</StripDigits><Prepend></Prepend></OutboundRoute>
            <OutboundRoute><Gateway></Gateway><StripDigits>0</StripDigits></OutboundRoute></OutboundRoutes></OutboundRule>
        <OutboundRule><Name>Ausland</Name><Priority>2</Priority><Prefix>0</Prefix>
            <OutboundRoutes><OutboundRoute><Gateway>Telekom</Gateway><StripDigits>0</StripDigits><Prepend></Prepend></OutboundRoute></OutboundRoutes></OutboundRule></OutboundRules>)";
    return configuration(tenant, "<Gateways><VoipProvider><Name>Telekom</Name><Host>tel.t-online.de</Host>"
                                 "<ProxyPort>5060</ProxyPort></VoipProvider></Gateways>");
}

TEST(ThreeCxAccounting, TheHotelComesOverWithNothingUnread) {
    const Plan plan = read_plan(hotel(), {"12Db.xml", "httpprompts/pause.wav"});
    EXPECT_EQ(unread_notes(plan), std::vector<std::string>{}) << ::testing::PrintToString(plan.skipped);
    const std::vector<std::string>& notes = plan.skipped;

    // The director's number is written with the country code on a line whose other number is not:
    // the file does not say which form the provider sends, so it comes over in both.
    const std::vector<Step> numbers = steps_of(plan, "inbound.add");
    ASSERT_GE(numbers.size(), 2u);
    EXPECT_EQ(numbers[0].arguments.at("inbound_did"), "0882192875");
    EXPECT_EQ(numbers[1].arguments.at("inbound_did"), "+49882192875");
    EXPECT_EQ(numbers[0].arguments.at("inbound_target"), "401");
    EXPECT_EQ(numbers[1].arguments.at("inbound_target"), "401");
    EXPECT_TRUE(holds(notes, "number +49 8821 92875 on line 10000 is written with + and the country code, the line's "
                             "other numbers without the country code (0882192870, 0882192871); the file does not say in which form "
                             "the provider sends it, so it comes over in both, 0882192875 and +49882192875, each "
                             "ringing 401"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, "numbers come over as the digits Asterisk matches a number by, the blanks and brackets "
                             "they were written with gone: 08821 92870 comes over as 0882192870, 08821 92871 comes "
                             "over as 0882192871"))
        << ::testing::PrintToString(notes);
    for (const std::string& note : notes) EXPECT_EQ(note.find("the digits the provider sends"), std::string::npos) << note;

    // The lunch break: said for the office, and for the number whose calls it sent to the menu.
    EXPECT_TRUE(holds(notes, "the office took a break (12:00 to 13:00 on Monday, Tuesday, Wednesday, Thursday, Friday); "
                             "here the Standard schedule keeps one span a day, so a call in the break rings as in the "
                             "hours"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, "number 08821 92870, 08821 92871 rang 801 in the break (12:00 to 13:00 on Monday, Tuesday, Wednesday, "
                             "Thursday, Friday); here a schedule has no break, so in it the number rings 600 as in the "
                             "hours, and 801 is reached from nothing this plan routes unless something else leads there"))
        << ::testing::PrintToString(notes);

    // The logged-out agent comes over paused; the call-back comes over, its settings said.
    const std::vector<Step> pauses = steps_of(plan, "agent.pause");
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].arguments, (nlohmann::json{{"agent", "700/403"}, {"paused", "yes"},
                                                   {"pause_reason", "logged out on 3CX"}}));
    EXPECT_TRUE(holds(notes, "queue 700: 403 was logged out of it, so comes over paused and takes no calls until it is "
                             "taken back"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, "queue 700 offered a waiting caller a call back (CallbackEnabled True, CallbackAfter 60); "
                             "here it offers one too: a waiting caller presses 1 and is called back, on this system's "
                             "own terms rather than those settings"))
        << ::testing::PrintToString(notes);
    EXPECT_EQ(steps_of(plan, "queue.add").at(0).arguments.value("queue_callback", ""), "yes");

    // Values that are no number of seconds come over as the action's usual one, named.
    EXPECT_EQ(steps_of(plan, "queue.add").at(0).arguments.at("queue_wait"), "0");
    EXPECT_EQ(steps_of(plan, "group.add").at(0).arguments.at("group_seconds"), "30");
    EXPECT_TRUE(holds(notes, "queue 700, Reservierung: the longest wait zwei Minuten is no limit here; it is 0 to 3600 "
                             "seconds"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, "ring group 600, Rezeption: the ringing time -20 is 30 seconds here; it is 1 to 600 seconds"))
        << ::testing::PrintToString(notes);

    // Christmas Eve from noon is no whole day: it stays behind, the two whole days come over.
    std::vector<std::string> days_off;
    for (const Step& step : steps_of(plan, "holiday.add")) days_off.push_back(step.arguments.at("holiday_name"));
    EXPECT_EQ(days_off, (std::vector<std::string>{"Heiligabend (25. dec)", "Heiligabend (26. dec)", "Neujahr"}));
    EXPECT_TRUE(holds(notes, "the day off Heiligabend covers only 12:00 to 24:00 of 24 dec; here a day off is a whole "
                             "day, so that day was left behind and the numbers ring on it as on any other day"))
        << ::testing::PrintToString(notes);

    // 112 and 110 go out over the trunk: no emergency note.
    for (const std::string& note : notes) EXPECT_FALSE(note.starts_with("EMERGENCY")) << note;
}

// What the reader never looks at is named by where it stands, once per kind with how often it
// occurs; an element a note speaks for as a whole is not named again, nor one that holds nothing.
TEST(ThreeCxAccounting, WhatNothingReadsIsNamedByWhereItStands) {
    const std::string unknown_queue_member = R"(<Queue><Number>710</Number><Name>Spa</Name>
        <Members><Member DN="402" Skill="5"/><Member DN="403" Skill="2"/></Members><Wallboard/></Queue>)";
    const std::string switched_off =
        "<Extension><Number>409</Number><Enabled>False</Enabled><PhoneModel>Yealink T46</PhoneModel></Extension>";
    const Plan plan = read_plan(hotel(unknown_queue_member + switched_off, "<PhoneModel>Yealink T54</PhoneModel>"),
                                {"12Db.xml", "httpprompts/pause.wav"});
    EXPECT_EQ(unread_notes(plan),
              (std::vector<std::string>{
                  "extension 401 in the configuration held PhoneModel, which this system does not read, so nothing "
                  "of it came over",
                  "queue 710 Spa in the configuration held the attribute Skill on Member (2 times), which this system "
                  "does not read, so nothing of it came over",
              }))
        << ::testing::PrintToString(plan.skipped);
}

// A guard and the everyday use beside it: a root-level part the reader does not read is named;
// the lone tenant of an office says nothing more, nor do namespace declarations and elements the
// export marks as left empty.
TEST(ThreeCxAccounting, PartsBesideTheTenantAreNamedToo) {
    const Plan bare = read_plan(configuration(""));
    EXPECT_EQ(unread_notes(bare), std::vector<std::string>{});
    const Plan declared = read_plan(
        "<PhoneSystem xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><Tenants><Tenant><DN><Extension>"
        "<Number>101</Number><Enabled>True</Enabled><AuthPassword>long enough</AuthPassword><Comment xsi:nil=\"true\"/>"
        "<Mobile></Mobile></Extension></DN></Tenant></Tenants></PhoneSystem>");
    EXPECT_EQ(unread_notes(declared), std::vector<std::string>{}) << ::testing::PrintToString(declared.skipped);
    const Plan with_more =
        read_plan(configuration("", "<Parameters><Parameter><Name>SMTP</Name><Value>mail</Value></Parameter></Parameters>"));
    EXPECT_EQ(unread_notes(with_more),
              std::vector<std::string>{"the configuration held Parameters, which this system does not read, so "
                                       "nothing of it came over"});
}

// A part nothing read is named by the thing a person knows it stood in, even where the element
// that held it has no name of its own: a line's routing rule by the number it routes, or by its
// place among the line's rules; things holding the same unread part are named in one note.
TEST(ThreeCxAccounting, AnUnreadPartOfALinesRuleNamesTheLineAndTheRule) {
    const Plan plan = read_plan(hotel(R"(<ExternalLine><Number>10001</Number><Gateway>Telekom</Gateway>
        <DIDNumbers>+49 8821 92880, +49 8821 92881</DIDNumbers><RoutingRules>
        <ExternalLineRule><Conditions><Condition Type="BasedOnDID"/></Conditions><Data>+49 8821 92880</Data>
            <Hours HoursType="AllHours"/><ForwardDestinations><OfficeHoursDestination><To>Extension</To>
            <Internal DN="402"/></OfficeHoursDestination></ForwardDestinations><Escalation>Zentrale</Escalation></ExternalLineRule>
        <ExternalLineRule><Conditions><Condition Type="ForwardAll"/></Conditions><Hours HoursType="AllHours"/>
            <ForwardDestinations><OfficeHoursDestination><To>Extension</To><Internal DN="402"/></OfficeHoursDestination>
            </ForwardDestinations><Escalation>Zentrale</Escalation></ExternalLineRule>
        </RoutingRules></ExternalLine>
        <ExternalLine><Number>10002</Number><Gateway>Telekom</Gateway>
        <DIDNumbers>+49 8821 92890, +49 8821 92891</DIDNumbers><RoutingRules>
        <ExternalLineRule><Conditions><Condition Type="BasedOnDID"/></Conditions><Data>+49 8821 92890</Data>
            <Hours HoursType="AllHours"/><ForwardDestinations><OfficeHoursDestination><To>Extension</To>
            <Internal DN="403"/></OfficeHoursDestination></ForwardDestinations><Escalation>Zentrale</Escalation></ExternalLineRule>
        <ExternalLineRule><Conditions><Condition Type="BasedOnDID"/></Conditions><Data>+49 8821 92891</Data>
            <Hours HoursType="AllHours"/><ForwardDestinations><OfficeHoursDestination><To>Extension</To>
            <Internal DN="403"/></OfficeHoursDestination></ForwardDestinations><Escalation>Zentrale</Escalation></ExternalLineRule>
        </RoutingRules></ExternalLine>)"),
                                {"12Db.xml", "httpprompts/pause.wav"});
    EXPECT_EQ(unread_notes(plan),
              (std::vector<std::string>{
                  "line 10001's rule for +49 8821 92880, line 10001's rule 2, line 10002's rules for +49 8821 92890 "
                  "and +49 8821 92891 in the configuration held Escalation, which this system does not read, so "
                  "nothing of it came over",
              }))
        << ::testing::PrintToString(plan.skipped);
}

// A part nothing read is named by the menu, outbound rule, gateway or day off it stood in, by the
// name the office gave it, wherever in the configuration that thing stands.
TEST(ThreeCxAccounting, AnUnreadPartNamesTheMenuRuleGatewayOrDayOffItStoodIn) {
    const Plan plan = read_plan(configuration(
        "<DN><IVR><Number>800</Number><Name>Zentrale</Name><PromptFilename>x.wav</PromptFilename><Mood>calm</Mood></IVR>"
        "<ExternalLine><Gateway>main</Gateway><AuthID>u</AuthID><AuthPassword>p</AuthPassword></ExternalLine></DN>"
        "<OutboundRules><OutboundRule><Name>Fern</Name><Prefix>0</Prefix><NumberLengths></NumberLengths>"
        "<Comment>alt</Comment><OutboundRoutes><OutboundRoute><Gateway>main</Gateway><StripDigits>0</StripDigits>"
        "<Prepend></Prepend><CallerID></CallerID></OutboundRoute></OutboundRoutes></OutboundRule></OutboundRules>"
        "<Groups><Group><Name>__DEFAULT__</Name><OfficeHolidays><OfficeHoliday><Name>Neujahr</Name><Day>1</Day>"
        "<Month>1</Month><IsRecurrent>True</IsRecurrent><Color>red</Color></OfficeHoliday></OfficeHolidays></Group>"
        "</Groups>",
        "<Gateways><VoipProvider><Name>main</Name><Host>h</Host><Region>EU</Region></VoipProvider></Gateways>"),
                                {"12Db.xml", "httpprompts/x.wav"});
    std::vector<std::string> notes = unread_notes(plan);
    std::sort(notes.begin(), notes.end());
    const auto unread = [](const std::string& thing, const std::string& part) {
        return thing + " in the configuration held " + part + ", which this system does not read, so nothing of it "
                                                              "came over";
    };
    EXPECT_EQ(notes, (std::vector<std::string>{unread("day off Neujahr", "Color"), unread("gateway main", "Region"),
                                               unread("menu 800 Zentrale", "Mood"),
                                               unread("outbound rule Fern", "Comment")}))
        << ::testing::PrintToString(plan.skipped);
}

}  // namespace
}  // namespace quolix::moving
