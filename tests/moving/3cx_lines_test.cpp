#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "3cx_fixture.hpp"
#include "plan_lookups.hpp"
#include "moving/3cx_number_forms.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

using namespace test_3cx;

// A rule of a line: its kind and number, its hours, and what `ForwardDestinations` holds.
std::string rule(const std::string& kind, const std::string& data, const std::string& hours, const std::string& forward) {
    return "<ExternalLineRule><Conditions><Condition Type=\"" + kind + "\"/></Conditions><Data>" + data + "</Data>" +
           hours + forward + "</ExternalLineRule>";
}

std::string destination(const std::string& element, const std::string& type, const std::string& number) {
    return "<" + element + "><To>" + type + "</To><Internal DN=\"" + number + "\"/></" + element + ">";
}

std::string forward(const std::string& office, const std::string& outside = "", const std::string& holidays = "") {
    std::string text = "<ForwardDestinations>" + destination("OfficeHoursDestination", "Extension", office);
    if (!outside.empty()) {
        text += "<AlterDestinationDuringOutOfOfficeHours>True</AlterDestinationDuringOutOfOfficeHours>" +
                destination("OutOfOfficeHoursDestination", "Extension", outside);
    }
    if (!holidays.empty()) {
        text += "<AlterDestinationDuringHolidays>True</AlterDestinationDuringHolidays>" + holidays;
    }
    return text + "</ForwardDestinations>";
}

const std::string office_hours = R"(<Hours HoursType="OfficeHours"/>)";
const std::string all_hours = R"(<Hours HoursType="AllHours"/>)";

// One provider with its line, extensions 200 to 203 to ring, and the office hours with New Year
// off when asked.
std::string line_configuration(const std::string& rules, bool with_office_hours) {
    std::string extensions;
    for (const char* number : {"200", "201", "202", "203"}) {
        extensions += std::string("<Extension><Number>") + number + "</Number><Enabled>True</Enabled></Extension>";
    }
    const std::string hours = with_office_hours ? R"(<Groups><Group><Name>__DEFAULT__</Name><Hours>
        <PeriodsOfDay DayOfWeek="Monday"><PeriodOfDay begin="08:00" end="17:00"/></PeriodsOfDay></Hours>
        <OfficeHolidays><OfficeHoliday><Name>Neujahr</Name><Day>1</Day><Month>1</Month><IsRecurrent>True</IsRecurrent>
        </OfficeHoliday></OfficeHolidays></Group></Groups>)"
                                                : "";
    return configuration(
        hours + "<DN>" + extensions +
            "<ExternalLine><Number>10000</Number><Gateway>Main</Gateway><AuthID>u</AuthID><AuthPassword>p</AuthPassword>"
            "<DIDNumbers>100, 101,102,,103,104,105,106,107, 100</DIDNumbers><RoutingRules>" +
            rules + "</RoutingRules></ExternalLine></DN>",
        "<Gateways><VoipProvider><Name>Main</Name><Host>sip.example.org</Host></VoipProvider></Gateways>");
}

// Only what the lines make and note, whatever the other sections add.
std::vector<Step> line_steps(const Plan& plan) {
    std::vector<Step> steps;
    for (const Step& step : plan.steps) {
        if (step.action == "inbound.add" || step.action == "schedule.add") steps.push_back(step);
    }
    return steps;
}

std::vector<std::string> line_notes(const Plan& plan) {
    std::vector<std::string> notes;
    for (const std::string& note : plan.skipped) {
        // What the ledger names within a line is tested with the accounting.
        if (note.find(" in the configuration held ") != std::string::npos) continue;
        for (const char* thing : {"number ", "numbers ", "line ", "lines "}) {
            if (note.starts_with(thing)) {
                notes.push_back(note);
                break;
            }
        }
    }
    return notes;
}

Step inbound(const std::string& number, const std::string& target, const std::string& schedule) {
    return step("number " + number + " rings " + target + (schedule.empty() ? "" : ", keeping " + schedule), "inbound.add",
                {{"inbound_did", number}, {"inbound_target", target}, {"inbound_announcement", ""},
                 {"inbound_schedule", schedule}});
}

Step schedule(const std::string& name, const std::string& closed) {
    return step("schedule " + name + ": 08:00 to 17:00, mon-fri, outside them " + closed + " rings", "schedule.add",
                {{"schedule_name", name}, {"hours_from", "08:00"}, {"hours_to", "17:00"}, {"hours_days", "mon-fri"},
                 {"closed_announcement", "vm-goodbye"}, {"closed_target", closed}});
}

Step all_year(const std::string& target) {
    return step("schedule At any hour to " + target + ": 00:00 to 23:59, every day, and on the days off " + target +
                    " rings",
                "schedule.add",
                {{"schedule_name", "At any hour to " + target}, {"hours_from", "00:00"}, {"hours_to", "23:59"},
                 {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"}, {"closed_target", target}});
}

// The "for all" rule comes first in the document and still only gets what the others left.
const std::string rules =
    rule("ForwardAll", "", all_hours, forward("200")) +
    rule("BasedOnDID", "101", office_hours,
         forward("201", "202", R"(<HolidaysDestination><To>External</To><External>0301</External></HolidaysDestination>)")) +
    rule("BasedOnDID", "103", R"(<Hours HoursType="SpecificHoursExcludingHolidays"/>)",
         forward("200", "202", destination("HolidaysDestination", "Extension", "201"))) +
    rule("BasedOnDID", "104", office_hours, forward("200", "203")) + rule("BasedOnDID", "101", office_hours, forward("203")) +
    rule("BasedOnCallerID", "0301", office_hours, forward("200")) + rule("BasedOnDID", "105", office_hours, "") +
    rule("BasedOnDID", "106", office_hours, "<ForwardDestinations/>") +
    rule("BasedOnDID", "107", office_hours, forward("200", "299"));

std::string all_year_note(const std::string& target) {
    return "which is open all day every day and rings " + target + " on the days off as well";
}

TEST(ThreeCxLines, RingWhatTheRuleRangInTheOfficeHoursAndKeepASchedule) {
    const Plan plan = read_plan(line_configuration(rules, true));
    EXPECT_EQ(line_steps(plan), (std::vector<Step>{
                                    schedule("Main", "202"),
                                    inbound("101", "201", "Main"),
                                    inbound("103", "200", "Main"),
                                    schedule("Main 104", "203"),
                                    inbound("104", "200", "Main 104"),
                                    inbound("107", "200", ""),
                                    all_year("200"),
                                    inbound("100", "200", "At any hour to 200"),
                                    inbound("102", "200", "At any hour to 200"),
                                }));
    EXPECT_EQ(line_notes(plan),
              (std::vector<std::string>{
                  "number 101 on line 10000 is named by a second rule, and the first one is the one that rings",
                  "line 10000 had a rule for BasedOnCallerID, which this system does not route by, and it was not carried over",
                  "number 101, on a day off: it rang the outside number 0301, which nothing here does; here a day off "
                  "rings what rings outside the hours, 202",
                  "number 103 rang 201 on a day off; here a day off rings what rings outside the hours, 202",
                  "number 103 kept hours of its own; here the office's were taken",
                  "number 105: the rule points nowhere",
                  "number 106: it pointed nowhere",
                  "number 107, outside the hours: it pointed at extension 299, which was not carried over; here it keeps the "
                  "Standard schedule",
                  "number 100, 102 rang 200 at any hour; here it keeps At any hour to 200, " + all_year_note("200"),
              }));
}

// Without office hours every number is open at any hour; with no day off in the plan, what a
// rule did on one is not spoken of.
TEST(ThreeCxLines, KeepTheAnyHourScheduleWithoutOfficeHours) {
    const Plan plan = read_plan(line_configuration(rules, false));
    EXPECT_EQ(line_steps(plan), (std::vector<Step>{
                                    all_year("201"),
                                    inbound("101", "201", "At any hour to 201"),
                                    inbound("103", "200", "At any hour to 201"),
                                    all_year("200"),
                                    inbound("104", "200", "At any hour to 200"),
                                    inbound("107", "200", "At any hour to 200"),
                                    inbound("100", "200", "At any hour to 200"),
                                    inbound("102", "200", "At any hour to 200"),
                                }));
    const std::string none_outside =
        " outside the hours, but the office was open at all hours, so there were none to be outside of; the number keeps "
        "At any hour to ";
    EXPECT_EQ(line_notes(plan),
              (std::vector<std::string>{
                  "number 101 on line 10000 is named by a second rule, and the first one is the one that rings",
                  "line 10000 had a rule for BasedOnCallerID, which this system does not route by, and it was not carried over",
                  "number 101 rang 202" + none_outside + "201",
                  "number 103 rang 202" + none_outside + "201",
                  "number 103 kept hours of its own; here the office's were taken",
                  "number 104 rang 203" + none_outside + "200",
                  "number 105: the rule points nowhere",
                  "number 106: it pointed nowhere",
                  "number 107, outside the hours: it pointed at extension 299, which was not carried over; here it keeps At "
                  "any hour to 200",
                  "number 100, 102 rang 200 at any hour; here it keeps At any hour to 200, " + all_year_note("200"),
              }));
}

// A rule for one number may write it otherwise than the line's list does (with the country
// code, in groups, or as its last digits after a star): it is that number's rule all the same,
// and the rule for the whole line gets only the rest.
TEST(ThreeCxLines, ARuleForANumberWrittenOtherwiseWinsOverTheRuleForTheLine) {
    const std::vector<std::string> written = {"+49 30 84711099", "0049 30 847 110 99", "3084711099", "*1099"};
    for (const std::string& data : written) {
        SCOPED_TRACE(data);
        std::string extensions;
        for (const char* number : {"200", "202"}) {
            extensions += std::string("<Extension><Number>") + number + "</Number><Enabled>True</Enabled></Extension>";
        }
        const Plan plan = read_plan(configuration(
            "<DN>" + extensions +
                "<ExternalLine><Number>10000</Number><Gateway>Main</Gateway><AuthID>u</AuthID><AuthPassword>p</AuthPassword>"
                "<DIDNumbers>03084711000,03084711099</DIDNumbers><RoutingRules>" +
                rule("ForwardAll", "", all_hours, forward("200")) + rule("BasedOnDID", data, all_hours, forward("202")) +
                "</RoutingRules></ExternalLine></DN>",
            "<Gateways><VoipProvider><Name>Main</Name><Host>sip.example.org</Host></VoipProvider></Gateways>"));
        EXPECT_EQ(line_steps(plan), (std::vector<Step>{
                                        all_year("202"),
                                        inbound("03084711099", "202", "At any hour to 202"),
                                        all_year("200"),
                                        inbound("03084711000", "200", "At any hour to 200"),
                                    }));
        EXPECT_NE(std::find(plan.skipped.begin(), plan.skipped.end(),
                            "number 03084711099 on line 10000 follows the rule for " + data + ", which names it in another form"),
                  plan.skipped.end());
    }
}

TEST(ThreeCxLines, NoteALineWhoseRulesRingNothing) {
    const Plan plan = read_plan(line_configuration(rule("BasedOnCallerID", "0301", office_hours, forward("200")), true));
    EXPECT_TRUE(line_steps(plan).empty());
    EXPECT_EQ(line_notes(plan),
              (std::vector<std::string>{
                  "line 10000 had a rule for BasedOnCallerID, which this system does not route by, and it was not carried over",
                  "line 10000 over Main has no numbers that ring anything, and nothing was carried over for it",
              }));
}

// The line's own number came in by the rule for all the line's numbers, which took every call on
// the line: one the list leaves out comes in on that rule here too, in the forms the line's
// numbers show, with a note. Listed in another form (with the country code), it is there and
// nothing is said; without a rule for all numbers nothing took it.
TEST(ThreeCxLines, TheLinesOwnNumberItsListLeavesOutComesInOnTheRuleForAll) {
    struct Case {
        std::string label;
        std::string own;
        std::string rules;
        std::vector<std::string> notes;
        std::vector<std::string> numbers;
    } cases[] = {
        {"left out", "030 555000", rule("ForwardAll", "", all_hours, forward("200")),
         {"line 10000: its own number 030 555000 is not in its list of numbers (100, 101, 102, 103, 104, 105, 106, 107, "
          "100), and no line names it; the rule for all the line's numbers took every call that came in on the line, "
          "so the number comes in here too and rings as that rule did"},
         {"100", "101", "102", "103", "104", "105", "106", "107", "030555000"}},
        {"listed in another form", "+49 104", rule("ForwardAll", "", all_hours, forward("200")), {},
         {"100", "101", "102", "103", "104", "105", "106", "107"}},
        {"no rule for all numbers", "+49 30 555000", rule("BasedOnDID", "101", all_hours, forward("200")), {}, {"101"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text = line_configuration(c.rules, true);
        const std::string gateway = "<Gateway>Main</Gateway>";
        text.replace(text.find(gateway), gateway.size(), gateway + "<ExternalNumber>" + c.own + "</ExternalNumber>");
        const Plan plan = read_plan(text);
        std::vector<std::string> notes;
        for (const std::string& note : line_notes(plan)) {
            if (note.starts_with("line 10000: its own number")) notes.push_back(note);
        }
        EXPECT_EQ(notes, c.notes);
        std::vector<std::string> numbers;
        for (const Step& step : line_steps(plan)) {
            if (step.action == "inbound.add") numbers.push_back(step.arguments.at("inbound_did"));
        }
        EXPECT_EQ(numbers, c.numbers);
    }
}

// A number written for people comes over in the form the line's other numbers are written in,
// and in its own where the two differ, since the file does not say which the provider sends;
// written in the line's form, it loses only its blanks and brackets.
TEST(ThreeCxLines, ANumberComesOverInTheFormTheLinesOtherNumbersShow) {
    struct Case {
        std::string written;
        std::vector<std::string_view> listed;
        std::vector<std::string> forms;
        bool noted;
    } cases[] = {
        {"+49 (611) 4470-99", {"0611447010", "0611 4470-20", "+49 (611) 4470-99"}, {"0611447099", "+49611447099"}, true},
        {"+49 (611) 4470-99", {"+49611447010"}, {"+49611447099"}, true},
        {"+49611447099", {"+49611447010"}, {"+49611447099"}, false},
        {"+49 611 4470-99", {"0049 611 447010"}, {"0049611447099", "+49611447099"}, true},
        {"+49 611 4470-99", {"49611447010"}, {"49611447099", "+49611447099"}, true},
        {"+49 611 4470-99", {}, {"+49611447099", "0611447099"}, true},
        {"+49 611 4470-99", {"0611447010", "+49611447020"}, {"+49611447099", "0611447099"}, true},
        {"0611 4470-99", {"+49 611 447010"}, {"+49611447099", "0611447099"}, true},
        {"0611447099", {"4470"}, {"0611447099"}, false},
        {"+39 06 1234567", {"0612345"}, {"061234567", "+39061234567"}, true},
        {"+1 212 5550100", {"0611447010"}, {"02125550100", "+12125550100"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const CarriedForms carried = carried_forms(c.written, c.listed, "10000", "200");
        EXPECT_EQ(carried.forms, c.forms);
        EXPECT_EQ(!carried.note.empty(), c.noted) << carried.note;
        EXPECT_EQ(carried.note.find("the digits the provider sends"), std::string::npos) << carried.note;
    }
}

// A line's own number that another line lists and routes comes in there, however either writes
// it: only a number no line names in any form comes in on the line's rule for all its numbers,
// whichever line is read first.
TEST(ThreeCxLines, TheOwnNumberIsLookedForAmongTheNumbersOfEveryLine) {
    const auto line = [](const std::string& number, const std::string& own, const std::string& listed) {
        return "<ExternalLine><Number>" + number +
               "</Number><Gateway>Main</Gateway><AuthID>u</AuthID><AuthPassword>p</AuthPassword><ExternalNumber>" + own +
               "</ExternalNumber><DIDNumbers>" + listed + "</DIDNumbers><RoutingRules>" +
               rule("ForwardAll", "", all_hours, forward("200")) + "</RoutingRules></ExternalLine>";
    };
    struct Case {
        std::string label;
        std::string lines;
        std::vector<std::string> numbers;
    } cases[] = {
        {"listed by a later line, written with blanks and a dash",
         line("10002", "030 847110-0", "0308471101") + line("10000", "", "0308471100, 0308471102"),
         {"0308471101", "0308471100", "0308471102"}},
        {"listed by an earlier line with the country code",
         line("10000", "", "+49 30 8471100") + line("10002", "030 847110-0", "0308471101"),
         {"+49308471100", "0308471100", "0308471101"}},
        {"listed by no line", line("10002", "030 847110-0", "0308471101") + line("10000", "", "0308471102"),
         {"0308471101", "0308471100", "0308471102"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Plan plan = read_plan(configuration(
            "<DN><Extension><Number>200</Number><Enabled>True</Enabled></Extension>" + c.lines + "</DN>",
            "<Gateways><VoipProvider><Name>Main</Name><Host>sip.example.org</Host></VoipProvider></Gateways>"));
        std::vector<std::string> numbers;
        for (const Step& step : line_steps(plan)) {
            if (step.action == "inbound.add") numbers.push_back(step.arguments.at("inbound_did"));
        }
        EXPECT_EQ(numbers, c.numbers) << ::testing::PrintToString(plan.skipped);
    }
}

// A number open at any hour on 3CX rang on its days off too (or where its rule sent calls on
// holidays): here a day off reaches a schedule's closed target, so such a number keeps a
// schedule open all day whose closed target is what it rang on them. A number with office hours
// keeps its schedule, whose days off go where its closed hours go.
TEST(ThreeCxLines, ANumberOpenAtAnyHourRingsOnTheDaysOffToo) {
    const std::string to_202 = R"(<HolidaysDestination><To>Extension</To><Internal DN="202"/></HolidaysDestination>)";
    const std::string to_outside = R"(<HolidaysDestination><To>External</To><External>0301</External></HolidaysDestination>)";
    const std::string rules = rule("BasedOnDID", "100", all_hours, forward("200")) +
                              rule("BasedOnDID", "101", all_hours, forward("201", "", to_202)) +
                              rule("BasedOnDID", "102", all_hours, forward("201", "", to_outside)) +
                              rule("BasedOnDID", "103", office_hours, forward("200", "203", to_202)) +
                              rule("BasedOnDID", "104", office_hours, forward("200"));
    const Plan plan = read_plan(line_configuration(rules, true));
    EXPECT_EQ(line_steps(plan), (std::vector<Step>{
                                    all_year("200"),
                                    inbound("100", "200", "At any hour to 200"),
                                    all_year("202"),
                                    inbound("101", "201", "At any hour to 202"),
                                    all_year("201"),
                                    inbound("102", "201", "At any hour to 201"),
                                    schedule("Main", "203"),
                                    inbound("103", "200", "Main"),
                                    inbound("104", "200", "At any hour to 200"),
                                }));
    std::vector<std::string> notes;
    for (const std::string& note : line_notes(plan)) {
        if (note.starts_with("number 10") || note.starts_with("numbers 10")) notes.push_back(note);
    }
    const auto open_all_year = [](const std::string& number, const std::string& target, const std::string& days_off) {
        return "number " + number + " rang " + target + " at any hour; here it keeps At any hour to " + days_off +
               ", which is open all day every day and rings " + days_off + " on the days off as well";
    };
    // The numbers that rang one target at any hour are named in one note.
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "numbers 100, 104 rang 200 at any hour; here they keep At any hour to 200, which is open all "
                         "day every day and rings 200 on the days off as well",
                         open_all_year("101", "201", "202"),
                         open_all_year("102", "201", "201"),
                         "number 102, on a day off: it rang the outside number 0301, which nothing here does; here a "
                         "day off rings what rings outside the hours, 201",
                         "number 103 rang 202 on a day off; here a day off rings what rings outside the hours, 203",
                     }));
    // No schedule open around the clock is said to close on the days off.
    for (const std::string& note : plan.skipped) EXPECT_EQ(note.find("do not ring on"), std::string::npos) << note;
}

}  // namespace
}  // namespace quolix::moving

namespace quolix::moving {
namespace {

using namespace test_3cx;

// A configuration of two lines over one provider, each with its numbers and rules.
std::string two_lines(const std::string& first_numbers, const std::string& first_rules,
                      const std::string& second_numbers, const std::string& second_rules) {
    std::string extensions;
    for (const char* number : {"800", "802"}) {
        extensions += std::string("<Extension><Number>") + number + "</Number><Enabled>True</Enabled></Extension>";
    }
    const auto line = [](const std::string& number, const std::string& numbers, const std::string& rules) {
        return "<ExternalLine><Number>" + number + "</Number><Gateway>Telekom</Gateway><AuthID>u</AuthID>"
               "<AuthPassword>p</AuthPassword><DIDNumbers>" + numbers + "</DIDNumbers><RoutingRules>" + rules +
               "</RoutingRules></ExternalLine>";
    };
    return configuration(
        R"(<Groups><Group><Name>__DEFAULT__</Name><Hours><PeriodsOfDay DayOfWeek="Monday"><PeriodOfDay begin="08:00" end="17:00"/></PeriodsOfDay></Hours></Group></Groups>)"
        "<DN>" + extensions + line("10000", first_numbers, first_rules) + line("10001", second_numbers, second_rules) +
            "</DN>",
        "<Gateways><VoipProvider><Name>Telekom</Name><Host>tel.example.org</Host></VoipProvider></Gateways>");
}

// One number written in two forms is one number, as 3CX took it: the rule for it takes both forms,
// and the rule for the whole line neither, so no note says the number keeps the other's schedule.
// A number another line routes already keeps that line's way.
TEST(ThreeCxLines, ANumberInEveryFormFollowsItsOwnRule) {
    const std::string own = rule("BasedOnDID", "+49 30 84711050", office_hours, forward("802", "800"));
    const std::string rest = rule("ForwardAll", "", all_hours, forward("800"));
    const Plan plan = read_plan(two_lines("030 84711050, 03084711050, 03084711051", own + rest, "03084711051", rest));
    std::vector<std::string> routed;
    for (const Step& step : line_steps(plan)) {
        if (step.action == "inbound.add") routed.push_back(step.what);
    }
    EXPECT_EQ(routed, (std::vector<std::string>{"number 03084711050 rings 802, keeping Telekom",
                                                "number 03084711051 rings 800, keeping At any hour to 800"}))
        << ::testing::PrintToString(plan.skipped);
    const std::vector<std::string> notes = line_notes(plan);
    for (const std::string& note : notes) {
        EXPECT_EQ(note.find("number 030 84711050 rang 800"), std::string::npos) << note;
        EXPECT_EQ(note.find("number 03084711050, "), std::string::npos) << note;
    }
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "number 03084711051 on line 10001 is routed by another line already, as 03084711051, and that "
                        "way is the one that rings"),
              notes.end())
        << ::testing::PrintToString(notes);
}

// A rule for all of a line's numbers that every listed number takes from it rings nothing here,
// and says what it rang; one that names a number the list leaves out rings that one.
TEST(ThreeCxLines, ARuleForTheWholeLineIsNeverLostInSilence) {
    const std::string own = rule("BasedOnDID", "0551471170", all_hours, forward("802"));
    const Plan left_with_none =
        read_plan(two_lines("0551471170", own + rule("ForwardAll", "", all_hours, forward("800")), "", ""));
    const std::vector<std::string> notes = line_notes(left_with_none);
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "line 10000 over Telekom: its rule for all its numbers rang 800, but every number it lists has "
                        "a way of its own, so that rule rings nothing here: a number the provider sends that the list "
                        "does not name reaches nothing this plan makes"),
              notes.end())
        << ::testing::PrintToString(notes);

    const Plan named = read_plan(two_lines("0551471170", own + rule("ForwardAll", "0551471177", all_hours, forward("800")),
                                           "", ""));
    std::vector<std::string> routed;
    for (const Step& step : line_steps(named)) {
        if (step.action == "inbound.add") routed.push_back(step.arguments.at("inbound_did"));
    }
    EXPECT_EQ(routed, (std::vector<std::string>{"0551471170", "0551471177"})) << ::testing::PrintToString(named.skipped);

    // A line that lists no number at all: calls came to its own number, and its rule for all
    // numbers rang for them.
    std::string own_only = two_lines("", rule("ForwardAll", "", all_hours, forward("800")), "", "");
    own_only.replace(own_only.find("<DIDNumbers></DIDNumbers>"), std::string("<DIDNumbers></DIDNumbers>").size(),
                     "<ExternalNumber>0551 471177</ExternalNumber>");
    const Plan own_line = read_plan(own_only);
    routed.clear();
    for (const Step& step : line_steps(own_line)) {
        if (step.action == "inbound.add") routed.push_back(step.what);
    }
    EXPECT_EQ(routed, (std::vector<std::string>{"number 0551471177 rings 800, keeping At any hour to 800"}))
        << ::testing::PrintToString(own_line.skipped);
    EXPECT_TRUE(holds(own_line.skipped, "line 10000: its own number 0551 471177 is not in its list of numbers (none), and no "
                                   "line names it; the rule for all the line's numbers took every call that came in on "
                                   "the line, so the number comes in here too and rings as that rule did"))
        << ::testing::PrintToString(own_line.skipped);
}

}  // namespace
}  // namespace quolix::moving
