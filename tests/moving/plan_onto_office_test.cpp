// A plan read into an office that is there already leaves the office as it is or names what it
// would change: the office's numbers and route patterns stay with it, the plan's routes come after
// the office's own, the office's Standard hours and voicemail switch stay where its own calls
// depend on them, and each day off that closes its numbers is named.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "3cx_fixture.hpp"
#include "plan_lookups.hpp"
#include "actions/move_plan_values.hpp"
#include "moving/3cx_reader.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

// An office with two phones, its main number and its catch-all on the Standard hours, a route
// out for the country, one for the emergency numbers and one switched off, and New Year off (a
// stocktaking day it has switched off).
OfficeAsItIs office_of_its_own() {
    return {.numbers = {{"209", "an extension"}, {"210", "an extension"}, {"600", "a ring group"}},
            .trunks = {"office-line"},
            .days_off = {{"Neujahr", "1 jan"}, {"Inventur", "27 dec"}},
            .days_off_switched_off = {"Inventur"},
            .routed = {{.did = "", .target = "209", .schedule = "Standard"},
                       {.did = "0882192870", .target = "600", .schedule = "Standard"},
                       {.did = "_08821507XX", .target = "209", .schedule = "Standard"}},
            .routes = {{.pattern = "_0X.", .position = 100, .trunk = "office-line"},
                       {.pattern = "_11[02]", .position = 100, .trunk = "office-line"},
                       {.pattern = "_5X.", .position = 50, .trunk = "office-line", .on = false}},
            .schedules = {"Standard"},
            .standard = OfficeStandard{.hours = "09:00-17:00,mon-fri,*,*", .closed_announcement = "vm-goodbye",
                                       .closed_target = "210"},
            .voicemail = "none"};
}

std::vector<std::string> whats(const Plan& plan) {
    std::vector<std::string> shown;
    for (const Step& step : plan.steps) shown.push_back(step.what);
    return shown;
}

// The office's numbers from outside stay where the office routes them, its catch-all too, also
// where the plan writes one as a pattern or has a number the office routes by its pattern; a
// schedule that only such numbers kept stays behind with them. A number of the plan's own comes
// over, and so does a pattern of the plan's around a number the office writes out, which keeps
// its own number in Asterisk.
TEST(PlanOntoOffice, TheOfficesNumbersStayWithItAndWhatOnlyTheyKeptStaysBehind) {
    Plan plan;
    add_step(plan, "extension 130, Rezeption", "endpoint.add", {{"extension", "130"}, {"display_name", "Rezeption"}});
    add_step(plan, "schedule Hotel: 00:00 to 23:59", "schedule.add",
             {{"schedule_name", "Hotel"}, {"hours_from", "00:00"}, {"hours_to", "23:59"}, {"hours_days", "mon-sun"},
              {"closed_announcement", "vm-goodbye"}, {"closed_target", "130"}});
    add_step(plan, "number 0882192870 rings 130, keeping Hotel", "inbound.add",
             {{"inbound_did", "0882192870"}, {"inbound_target", "130"}, {"inbound_schedule", "Hotel"}});
    add_step(plan, "number _08821928[7]0 rings 130, keeping Hotel", "inbound.add",
             {{"inbound_did", "_08821928[7]0"}, {"inbound_target", "130"}, {"inbound_schedule", "Hotel"}});
    add_step(plan, "number (any) rings 130", "inbound.add", {{"inbound_did", ""}, {"inbound_target", "130"}});
    add_step(plan, "number 0882150777 rings 130", "inbound.add", {{"inbound_did", "0882150777"}, {"inbound_target", "130"}});
    add_step(plan, "number _08821928XX rings 130", "inbound.add", {{"inbound_did", "_08821928XX"}, {"inbound_target", "130"}});
    add_step(plan, "number 0882150501 rings 130", "inbound.add", {{"inbound_did", "0882150501"}, {"inbound_target", "130"}});
    fit_plan_values(plan, office_of_its_own());
    expect_own_choices_pass(plan);

    EXPECT_EQ(whats(plan), (std::vector<std::string>{"extension 130, Rezeption", "number _08821928XX rings 130",
                                                     "number 0882150501 rings 130"}));
    for (const std::string& note : {
             std::string("number 0882192870 rings 130, keeping Hotel was not carried over: this office routes "
                         "0882192870 to 600 already, and its calls keep going there"),
             std::string("number _08821928[7]0 rings 130, keeping Hotel was not carried over: _08821928[7]0 takes "
                         "calls that this office routes as 0882192870 to 600; they keep going there"),
             std::string("number 0882150777 rings 130 was not carried over: 0882150777 takes calls that this office "
                         "routes as _08821507XX to 209; they keep going there"),
             std::string("number (any) rings 130 was not carried over: this office sends any other number to 209 "
                         "already, and those calls keep going there"),
             std::string("schedule Hotel: 00:00 to 23:59 was not carried over: only numbers that stay behind kept it"),
         }) {
        EXPECT_TRUE(holds(plan.skipped, note)) << note << "\n" << ::testing::PrintToString(plan.skipped);
    }
}

// The plan's routes keep off the office's patterns and off the numbers it rings inside, and come
// after the office's own in their order; each says what of it the office's routes take first, or
// that the office's phones reach its numbers over the plan's trunk from now on.
TEST(PlanOntoOffice, RoutesOutKeepOffTheOfficesPatternsAndComeAfterItsOwn) {
    struct Case {
        std::string name;
        std::string pattern;
        std::optional<std::string> position;  // none: the route stays behind
        std::string note;
    };
    const std::vector<Case> cases = {
        {.name = "the office's own pattern",
         .pattern = "_0X.",
         .position = std::nullopt,
         .note = "outbound rule _0X. was not carried over: this office's route _0X. goes out over office-line "
                 "already, and those calls keep going out that way"},
        {.name = "the same pattern to Asterisk",
         .pattern = "_[0]X.",
         .position = std::nullopt,
         .note = "outbound rule _[0]X. was not carried over: _[0]X. is the same pattern to Asterisk as this "
                 "office's route _0X., which goes out over office-line; those calls keep going out that way"},
        {.name = "a pattern that carries an extension of the office out",
         .pattern = "_2XX",
         .position = std::nullopt,
         .note = "outbound rule _2XX was not carried over: _2XX would carry 209 out of the building, and 209 is an "
                 "extension in this office"},
        {.name = "a pattern the office's takes whole",
         .pattern = "_00X.",
         .position = "101",
         .note = "outbound rule _00X.: this office's route _0X. over office-line is tried first and matches every "
                 "number this one does, so it carries no call while that route is there"},
        {.name = "an emergency number the office carries",
         .pattern = "_112",
         .position = "102",
         .note = "outbound rule _112: this office's route _11[02] over office-line is tried first and matches every "
                 "number this one does, so it carries no call while that route is there"},
        {.name = "numbers the office's routes take in part",
         .pattern = "_[01]XXX.",
         .position = "103",
         .note = "outbound rule _[01]XXX.: this office's own phones dial the numbers it matches out over hotel too "
                 "from now on; what this office's route _0X. over office-line matches as well goes out there as "
                 "it did, since the office's routes are tried first"},
        {.name = "numbers no route of the office takes",
         .pattern = "_NXXXXX",
         .position = "110",
         .note = "outbound rule _NXXXXX: this office's own phones dial the numbers it matches out over hotel too "
                 "from now on"},
        {.name = "numbers only a route of the office that is off takes",
         .pattern = "_55X.",
         .position = "111",
         .note = "outbound rule _55X.: this office's own phones dial the numbers it matches out over hotel too "
                 "from now on"},
    };
    Plan plan;
    add_step(plan, "trunk hotel", "trunk.add",
             {{"trunk_name", "hotel"}, {"trunk_host", "sip.example.org"}, {"trunk_user", "hotel"},
              {"trunk_secret", "Hotel-Linie-17"}});
    int old_position = 1;
    for (const Case& c : cases) {
        add_step(plan, "outbound rule " + c.pattern, "outbound.add",
                 {{"route_pattern", c.pattern}, {"route_trunk", "hotel"}, {"route_position", std::to_string(old_position)}});
        old_position += c.name == "numbers the office's routes take in part" ? 7 : 1;
    }
    fit_plan_values(plan, office_of_its_own());
    expect_own_choices_pass(plan);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Step* route = find_step(plan, "outbound.add", "route_pattern", c.pattern);
        if (c.position) {
            ASSERT_NE(route, nullptr);
            EXPECT_EQ(route->arguments.at("route_position"), *c.position);
        } else {
            EXPECT_EQ(route, nullptr);
        }
        EXPECT_TRUE(holds(plan.skipped, c.note)) << c.note << "\n" << ::testing::PrintToString(plan.skipped);
    }
    EXPECT_TRUE(holds(plan.skipped, "the routes out come after this office's own, which are tried first: at positions "
                                    "101 to 111 here, where the old system had them at 4 to 14"))
        << ::testing::PrintToString(plan.skipped);

    // Routes that come after the office's already, into an office without phones of its own,
    // stay where they are and say nothing.
    Plan later;
    add_step(later, "trunk hotel", "trunk.add",
             {{"trunk_name", "hotel"}, {"trunk_host", "sip.example.org"}, {"trunk_user", "hotel"},
              {"trunk_secret", "Hotel-Linie-17"}});
    add_step(later, "outbound rule _NXXXXX", "outbound.add",
             {{"route_pattern", "_NXXXXX"}, {"route_trunk", "hotel"}, {"route_position", "200"}});
    OfficeAsItIs without_phones = office_of_its_own();
    without_phones.numbers = {{"600", "a ring group"}};
    fit_plan_values(later, without_phones);
    const Step* later_route = find_step(later, "outbound.add", "route_pattern", "_NXXXXX");
    ASSERT_NE(later_route, nullptr);
    EXPECT_EQ(later_route->arguments.at("route_position"), "200");
    EXPECT_EQ(later.skipped, std::vector<std::string>{});
}

// A 3CX office whose emergency rule goes out over its Telekom line, else its reserve line, moves
// onto an office that has a trunk called telekom already: the Telekom line stays behind, and the
// rule goes out over the reserve line, as it does into an office without that trunk, where before
// it stayed behind whole and 110 and 112 went out over nothing of the plan.
TEST(PlanOntoOffice, ARouteWhoseFirstTrunkStaysBehindGoesOutOverTheNext) {
    using namespace test_3cx;
    const auto line = [](const std::string& gateway) {
        return "<ExternalLine><Number>1000" + std::to_string(gateway.size()) + "</Number><Gateway>" + gateway +
               "</Gateway><AuthID>" + gateway + "</AuthID><AuthPassword>" + gateway +
               "-Leitung-17</AuthPassword></ExternalLine>";
    };
    auto read = read_3cx_configuration(
        configuration("<DN>" + line("Telekom") + line("Reserve") +
                          "</DN><OutboundRules><OutboundRule><Name>Notruf</Name><Priority>1</Priority><Prefix>110,112"
                          "</Prefix><OutboundRoutes><OutboundRoute><Gateway>Telekom</Gateway><StripDigits>0</StripDigits>"
                          "</OutboundRoute><OutboundRoute><Gateway>Reserve</Gateway><StripDigits>0</StripDigits>"
                          "</OutboundRoute></OutboundRoutes></OutboundRule></OutboundRules>",
                      "<Gateways><VoipProvider><Name>Telekom</Name><Host>tel.example.org</Host></VoipProvider>"
                      "<VoipProvider><Name>Reserve</Name><Host>res.example.org</Host></VoipProvider></Gateways>"),
        {}, test_day);
    ASSERT_TRUE(read) << read.error().text();
    Plan plan = std::move(read).value();
    OfficeAsItIs office = office_of_its_own();
    office.trunks = {"telekom"};
    office.routes = {{.pattern = "_0X.", .position = 100, .trunk = "telekom"}};
    fit_plan_values(plan, office);
    expect_own_choices_pass(plan);

    for (const char* pattern : {"_110", "_112"}) {
        SCOPED_TRACE(pattern);
        const Step* route = find_step(plan, "outbound.add", "route_pattern", pattern);
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(route->what, "outbound rule Notruf: " + std::string(pattern) + " over reserve");
        EXPECT_EQ(route->arguments.at("route_trunk"), "reserve");
        EXPECT_EQ(route->arguments.at("route_fallback_1"), "");
    }
    EXPECT_TRUE(holds(plan.skipped, "outbound rule Notruf: _110 over Telekom, else Reserve: its first trunk telekom stays "
                                    "behind, so here the route goes out over reserve, the trunk the old box tried after "
                                    "it"))
        << ::testing::PrintToString(plan.skipped);
    for (const std::string& note : plan.skipped) EXPECT_FALSE(note.starts_with("EMERGENCY")) << note;
}

// The office's Standard hours change only where no number of the office keeps them, and the plan
// says so; where its numbers keep them, the plan's numbers keep a schedule of their own with the
// plan's hours, closed the way Standard is.
TEST(PlanOntoOffice, StandardHoursChangeOnlyWhereNoNumberOfTheOfficeKeepsThem) {
    struct Case {
        std::string name;
        bool office_keeps;
        bool plan_keeps;
        std::string hours;
        std::vector<std::string> steps;
        std::vector<std::string> notes;
    };
    const std::vector<Case> cases = {
        {.name = "the same hours",
         .office_keeps = true,
         .plan_keeps = true,
         .hours = "09:00",
         .steps = {"hours 09:00 to 17:00, mon-fri", "number 0882150501 rings 209"},
         .notes = {}},
        {.name = "no number of the office keeps them",
         .office_keeps = false,
         .plan_keeps = true,
         .hours = "07:00",
         .steps = {"hours 07:00 to 17:00, mon-fri", "number 0882150501 rings 209"},
         .notes = {"hours 07:00 to 17:00, mon-fri: this office's Standard hours are 09:00 to 17:00, mon-fri and "
                   "become 07:00 to 17:00, mon-fri; no number of this office keeps them"}},
        {.name = "no number of the plan keeps them",
         .office_keeps = true,
         .plan_keeps = false,
         .hours = "07:00",
         .steps = {"number 0882150501 rings 209, keeping Rezeption"},
         .notes = {"hours 07:00 to 17:00, mon-fri was not carried over: this office's Standard hours, 09:00 to "
                   "17:00, mon-fri, stay as they are for its own numbers, and no number of this plan keeps them"}},
        {.name = "both keep them",
         .office_keeps = true,
         .plan_keeps = true,
         .hours = "07:00",
         .steps = {"schedule Old office hours 2: 07:00 to 17:00, mon-fri, outside them as Standard",
                   "number 0882150501 rings 209, keeping Old office hours 2"},
         .notes = {"hours 07:00 to 17:00, mon-fri: this office's Standard hours, 09:00 to 17:00, mon-fri, stay as "
                   "they are for its own numbers; this plan's numbers that kept the Standard hours keep schedule Old "
                   "office hours 2 instead, open 07:00 to 17:00, mon-fri, and outside those hours go where Standard "
                   "sends them"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeAsItIs office = office_of_its_own();
        office.schedules.insert("Old office hours");
        if (!c.office_keeps) office.routed.clear();
        Plan plan;
        add_step(plan, "hours " + c.hours + " to 17:00, mon-fri", "hours.set",
                 {{"hours_from", c.hours}, {"hours_to", "17:00"}, {"hours_days", "mon-fri"}});
        add_step(plan, c.plan_keeps ? "number 0882150501 rings 209" : "number 0882150501 rings 209, keeping Rezeption",
                 "inbound.add",
                 {{"inbound_did", "0882150501"}, {"inbound_target", "209"},
                  {"inbound_schedule", c.plan_keeps ? "" : "Rezeption"}});
        fit_plan_values(plan, office);
        EXPECT_EQ(whats(plan), c.steps);
        EXPECT_EQ(plan.skipped, c.notes);
        if (const Step* made = find_step(plan, "schedule.add", "schedule_name", "Old office hours 2")) {
            EXPECT_EQ(made->arguments, (json{{"schedule_name", "Old office hours 2"},
                                             {"hours_from", "07:00"},
                                             {"hours_to", "17:00"},
                                             {"hours_days", "mon-fri"},
                                             {"closed_announcement", "vm-goodbye"},
                                             {"closed_target", "210"}}));
            EXPECT_EQ(plan.steps.at(1).arguments.at("inbound_schedule"), "Old office hours 2");
        }
    }
}

// Voicemail is one switch for every extension: it stays as the office has it where the office
// has extensions of its own, and a change that touches none of them is named, but for an office
// set up a moment ago, which has nothing of its own yet.
TEST(PlanOntoOffice, VoicemailStaysAsTheOfficesExtensionsHaveIt) {
    struct Case {
        std::string name;
        std::string here;
        bool extensions;
        std::string asked;
        bool stays_in_plan;
        std::vector<std::string> notes;
        bool routed = true;
    };
    const std::vector<Case> cases = {
        {.name = "on already", .here = "all", .extensions = true, .asked = "all", .stays_in_plan = true, .notes = {}},
        {.name = "off, with extensions of the office's own",
         .here = "none",
         .extensions = true,
         .asked = "all",
         .stays_in_plan = false,
         .notes = {"voicemail on, if it is not already was not carried over: voicemail is off in this office, and it "
                   "is one switch for every extension, so switching it on would change where the calls of this "
                   "office's own extensions (209, 210) end too; it stays off, and the extensions of this plan take "
                   "messages as this office's do. Switch it under Messages to change that for all of them"}},
        {.name = "flipped off, with extensions of the office's own",
         .here = "all",
         .extensions = true,
         .asked = "",
         .stays_in_plan = false,
         .notes = {"voicemail on, if it is not already was not carried over: voicemail is on in this office, and it "
                   "is one switch for every extension, so switching it off would change where the calls of this "
                   "office's own extensions (209, 210) end too; it stays on, and the extensions of this plan take "
                   "messages as this office's do. Switch it under Messages to change that for all of them"}},
        {.name = "off, in an office without extensions",
         .here = "none",
         .extensions = false,
         .asked = "all",
         .stays_in_plan = true,
         .notes = {"voicemail on, if it is not already: voicemail is off in this office and becomes on, for every "
                   "extension"}},
        {.name = "off, in an office set up a moment ago",
         .here = "none",
         .extensions = false,
         .asked = "all",
         .stays_in_plan = true,
         .notes = {},
         .routed = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeAsItIs office = office_of_its_own();
        office.voicemail = c.here;
        if (!c.extensions) office.numbers = {{"600", "a ring group"}};
        if (!c.routed) office.routed.clear();
        Plan plan;
        add_step(plan, "voicemail on, if it is not already", "voicemail.toggle", {{"voicemail", c.asked}});
        fit_plan_values(plan, office);
        EXPECT_EQ(plan.steps.size(), c.stays_in_plan ? 1u : 0u);
        EXPECT_EQ(plan.skipped, c.notes);
    }
}

// A day off here closes every number: the days off of the plan that close the office's own
// numbers on a date they were open are named in one note, with what the office's callers hear on
// them (the moved office's announcement for the day, where it has one), also where the office has
// a day off switched off on that date; one on a date the office has off already says nothing.
TEST(PlanOntoOffice, TheDaysOffThatCloseTheOfficesNumbersAreNamedInOneNote) {
    const auto plan_with_days_off = [] {
        Plan plan;
        add_step(plan, "holiday Betriebsferien on 27 dec", "holiday.add",
                 {{"holiday_name", "Betriebsferien"}, {"holiday_day", "27"}, {"holiday_month", "dec"},
                  {"holiday_announcement", "quolix/ferien"}});
        add_step(plan, "holiday Betriebsferien (28. dec) on 28 dec", "holiday.add",
                 {{"holiday_name", "Betriebsferien (28. dec)"}, {"holiday_day", "28"}, {"holiday_month", "dec"},
                  {"holiday_announcement", "quolix/ferien"}});
        add_step(plan, "holiday Jahresanfang on 1 jan", "holiday.add",
                 {{"holiday_name", "Jahresanfang"}, {"holiday_day", "1"}, {"holiday_month", "jan"}});
        add_step(plan, "holiday Maifeiertag on 1 may", "holiday.add",
                 {{"holiday_name", "Maifeiertag"}, {"holiday_day", "1"}, {"holiday_month", "may"}});
        return plan;
    };
    Plan plan = plan_with_days_off();
    fit_plan_values(plan, office_of_its_own());
    EXPECT_EQ(plan.steps.size(), 4u);
    EXPECT_EQ(plan.skipped, std::vector<std::string>{
                                "the days off this plan brings close this office's own numbers (any other number, "
                                "0882192870, _08821507XX) too, since a day off here closes every number: on 27 dec "
                                "(Betriebsferien), 28 dec (Betriebsferien (28. dec)) their callers first hear "
                                "quolix/ferien, the moved office's announcement for the day off, and then go where "
                                "they go outside their hours; on 1 may (Maifeiertag) they go where they go outside "
                                "their hours. Where this office is open on one of them, leave it out of the plan, or "
                                "switch it off under Coming in, Days off once it is carried over, which opens the "
                                "moved numbers on that day as well"});

    // An office that routes no number of its own has nothing they close.
    OfficeAsItIs without_numbers = office_of_its_own();
    without_numbers.routed.clear();
    Plan quiet = plan_with_days_off();
    fit_plan_values(quiet, without_numbers);
    EXPECT_EQ(quiet.skipped, std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::moving
