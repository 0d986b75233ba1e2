/*
 * Checks how the outbound rules of a 3CX configuration become routes of the dial plan. The
 * builders write rules with their routes, five providers and one device, read_plan makes a plan of
 * them, and two filters pick out its outbound.add steps and the notes on single rules. A rule
 * gives a step for each pattern made from its prefixes and number lengths, and the steps follow
 * the priority of the rules. What does not fit is expected as a note, with those on emergency
 * calls and blocked numbers at the front.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "3cx_fixture.hpp"

namespace quolix::moving {
namespace {

using namespace test_3cx;

// By default no digit is taken off and no caller number is set. Prepend is always written empty,
// which is why route_step expects an empty route_prepend.
std::string route(const std::string& gateway, const std::string& strip = "0", const std::string& caller = "") {
    return "<OutboundRoute><Gateway>" + gateway + "</Gateway><StripDigits>" + strip + "</StripDigits><Prepend></Prepend>" +
           "<CallerID>" + caller + "</CallerID></OutboundRoute>";
}

// Priority and limits are passed as whole elements, so an empty string leaves them out. Prefix and
// lengths are lists with commas, and their elements are written even when empty, which stands for
// any number or any length. Empty routes make a rule that names no gateway.
std::string rule(const std::string& name, const std::string& priority, const std::string& prefix,
                 const std::string& lengths, const std::string& routes, const std::string& limits = "") {
    return "<OutboundRule><Name>" + name + "</Name>" + priority + "<Prefix>" + prefix + "</Prefix><NumberLengths>" +
           lengths + "</NumberLengths>" + limits + "<OutboundRoutes>" + routes + "</OutboundRoutes></OutboundRule>";
}

// Providers main, b1 to b4 (each with its line) and the device patton.
std::string outbound_configuration(const std::string& rules) {
    std::string providers;
    std::string lines;
    // The provider main is the trunk that route_step expects throughout. The other four serve as
    // fallbacks, two more than a route can hold.
    for (const char* name : {"main", "b1", "b2", "b3", "b4"}) {
        // The literal is made a string first because name is a char pointer, and two pointers
        // cannot be added.
        providers += std::string("<VoipProvider><Name>") + name + "</Name><Host>h</Host></VoipProvider>";
        lines += std::string("<ExternalLine><Gateway>") + name + "</Gateway><AuthID>u</AuthID><AuthPassword>p</AuthPassword>"
                 "</ExternalLine>";
    }
    // The device stands beside the providers but as a Gateway element and without an external
    // line. The tests expect that no route goes over it.
    return configuration("<DN>" + lines + "</DN><OutboundRules>" + rules + "</OutboundRules>",
                         "<Gateways>" + providers + "<Gateway><Name>patton</Name></Gateway></Gateways>");
}

// The step expected for one pattern over main. The position is the priority of the rule as text,
// and empty for a rule that has none.
Step route_step(const std::string& rule, const std::string& pattern, const std::string& position,
                const std::vector<std::string>& fallbacks = {}, const std::string& strip = "0",
                const std::string& caller = "") {
    std::string over = "main";
    // Builds the words of the step's title: fallbacks b1 and b2 give "main, else b1, b2", and none
    // at all gives "main" alone.
    for (std::size_t i = 0; i < fallbacks.size(); ++i) over += (i == 0 ? ", else " : ", ") + fallbacks[i];
    // Both fallback fields are present even when unused, and then empty, so the size is checked
    // before each element is read.
    return step("outbound rule " + rule + ": " + pattern + " over " + over, "outbound.add",
                {{"route_pattern", pattern}, {"route_trunk", "main"},
                 {"route_fallback_1", fallbacks.size() > 0 ? fallbacks[0] : ""},
                 {"route_fallback_2", fallbacks.size() > 1 ? fallbacks[1] : ""}, {"route_caller", caller},
                 {"route_position", position}, {"route_strip", strip}, {"route_prepend", ""}});
}

// Keeps the routes in plan order, since the order in which rules turn into steps is part of what
// the tests compare.
std::vector<Step> outbound_steps(const Plan& plan) {
    std::vector<Step> steps;
    for (const Step& step : plan.steps) {
        if (step.action == "outbound.add") steps.push_back(step);
    }
    return steps;
}

std::vector<std::string> outbound_notes(const Plan& plan) {
    std::vector<std::string> notes;
    // Notes that begin with BLOCKED NUMBERS or EMERGENCY CALLS do not start with the words looked
    // for here and drop out; the tests look for those in plan.skipped itself.
    for (const std::string& note : plan.skipped) {
        // What the ledger names within a rule is tested with the accounting.
        if (note.starts_with("outbound rule ") && note.find(" in the configuration held ") == std::string::npos) {
            notes.push_back(note);
        }
    }
    return notes;
}

// In a pattern X is one digit and a final dot is one or more further characters. A rule without
// lengths takes its prefix and whatever follows, which needs three patterns: _7 for the prefix
// alone, _7X for one digit more and _7X. for two or more. With a length the prefix is filled up
// with X: prefix 0 and length 11 give a 0 and ten X. The prefixes 1, 2 and 3 are gathered into one
// set, _[123].
TEST(ThreeCxOutboundRules, MakeARoutePerPatternInTheOrderOfTheirPriority) {
    // Sales is what narrows the rule Limited; the default group beside it is not named in the
    // note. A rule with the default group alone counts as one for everybody, so "Default only" is
    // carried over.
    const std::string departments = "<DNGroups><Group>__DEFAULT__</Group><Group>Sales</Group></DNGroups>";
    // The rules are not written in the order of their priority, and those without one come after
    // the others, in the order written. International carries the most: patton is passed over, b1
    // and b2 become its fallbacks, b3 and b4 are too many, and b1 takes off two digits where main
    // takes off one. The first route of Short has an empty gateway and is skipped without a note.
    const Plan plan = read_plan(outbound_configuration(
        rule("International", "", "00,0", "", route("main", "1", "+49 30 99") + route("patton") + route("b1", "2") +
                                                  route("b2", "1") + route("b3", "1") + route("b4", "1")) +
        rule("Local", "<Priority>5</Priority>", "0", "11, 12", route("main")) +
        rule("Short", "<Priority>1</Priority>", "1,2,3", "", "<OutboundRoute><Gateway/></OutboundRoute>" + route("main")) +
        rule("Everything", "<Priority>2</Priority>", "", "", route("main")) +
        rule("Limited", "<Priority>3</Priority>", "9", "", route("main"),
             "<DNRanges><DNRange><From>100</From><To>199</To></DNRange></DNRanges>" + departments) +
        rule("Default only", "<Priority>3</Priority>", "8", "4", route("main"),
             "<DNGroups><Group>__DEFAULT__</Group></DNGroups>") +
        rule("Device", "", "7", "", route("patton") + route("main")) + rule("Nowhere", "", "6", "", "") +
        rule("Huge", "", "0", "+99999999999, 5", route("main"))));

    // The caller number "+49 30 99" arrives as 00493099: the plus becomes 00 and the blanks go.
    // International keeps _00 although one digit is taken off, because a 0 is left to dial.
    EXPECT_EQ(outbound_steps(plan), (std::vector<Step>{
                                        route_step("Short", "_[123]", "1"),
                                        route_step("Short", "_[123]X", "1"),
                                        route_step("Short", "_[123]X.", "1"),
                                        route_step("Default only", "_8XXX", "3"),
                                        route_step("Local", "_0XXXXXXXXXX", "5"),
                                        route_step("Local", "_0XXXXXXXXXXX", "5"),
                                        route_step("International", "_00", "", {"b1", "b2"}, "1", "00493099"),
                                        route_step("International", "_00X", "", {"b1", "b2"}, "1", "00493099"),
                                        route_step("International", "_00X.", "", {"b1", "b2"}, "1", "00493099"),
                                        // "0" alone with its one digit taken off would dial nothing.
                                        route_step("International", "_0X", "", {"b1", "b2"}, "1", "00493099"),
                                        route_step("International", "_0X.", "", {"b1", "b2"}, "1", "00493099"),
                                        // A route over a device is passed over, as 3CX went on to the next.
                                        route_step("Device", "_7", ""),
                                        route_step("Device", "_7X", ""),
                                        route_step("Device", "_7X.", ""),
                                        // No number is longer than 64 digits: the absurd length is dropped.
                                        route_step("Huge", "_0XXXX", ""),
                                    }));
    // These notes follow the order of the rules by priority, except that the refusal of the single
    // pattern _0 comes last, behind the note on the later rule Device.
    EXPECT_EQ(outbound_notes(plan),
              (std::vector<std::string>{
                  "outbound rule Everything: _X. is every number there is; here a route says what leaves the building, and a "
                  "number dialled here that no route takes and nothing here answers is told it is not in service, so "
                  "whatever went out by this route alone stays in: add _0X. for an outside line, _00X. for "
                  "international, and a route for each short number that must go out",
                  "outbound rule Limited applied only to extension 100 to 199, the department Sales; here a route is for "
                  "every extension, so it was not carried over",
                  "outbound rule International fell back to patton, which was not carried over",
                  "outbound rule International changed the number differently over b1; here a route changes it once, as "
                  "it does over main",
                  "outbound rule International fell back to b3 as well; here a route falls back twice",
                  "outbound rule International fell back to b4 as well; here a route falls back twice",
                  "outbound rule Device went out over patton first, which was not carried over; 3CX went on to the next "
                  "route when one could not carry the call, and here the rule goes out over main",
                  "outbound rule International: _0 over main, else b1, b2 was not carried over: With 1 digits removed, a "
                  "number that _0 matches can be left with nothing to dial, and the provider would be called with no "
                  "number. Remove fewer digits, or put digits in front",
              }));
    // The rule without a gateway kept its numbers from going out; the loud note stands first.
    ASSERT_FALSE(plan.skipped.empty());
    // No route in this plan begins with 6, so the note names no pattern that would now carry the
    // numbers. No emergency note stands before it, because _[123]X. matches 110 and 112: for 112
    // the set takes the first 1, X the second and the dot the 2.
    EXPECT_EQ(plan.skipped.front(),
              "BLOCKED NUMBERS: outbound rule Nowhere kept numbers beginning with 6 from going out; a route here cannot "
              "turn a number away, so after the move no route of this plan carries them, but a route this system has "
              "already may: look under Getting out before the old system is switched off");
}

// A rule without a gateway turned its numbers away, and the rules after it in the old order never
// saw them. A route here only carries numbers out, so the plan names the numbers that will now be
// dialled out, and the routes that will carry them, at the top of its notes.
TEST(ThreeCxOutboundRules, ARuleWithoutAGatewayIsNamedLoudlyWithTheRoutesThatNowCarryItsNumbers) {
    // Mobil makes nine routes, three patterns for each of its three prefixes, and Inland makes
    // three, which gives the twelve counted at the end; the two rules without a gateway make none.
    // Of Inland's routes the notes name _0X. alone: _0 and _0X match numbers of one and two
    // digits, too short for 0900 or for the 11 digits of Sonder.
    const Plan plan = read_plan(outbound_configuration(
        rule("Mobil", "<Priority>1</Priority>", "015,016,017", "", route("main")) +
        rule("Sperre", "<Priority>2</Priority>", "0900,0137,0180", "", "") +
        rule("Sonder", "<Priority>3</Priority>", "01", "11", "") +
        rule("Inland", "<Priority>4</Priority>", "0", "", route("main"))));

    // No rule carried 112 or 110, which the loudest note of all says first.
    ASSERT_GE(plan.skipped.size(), 3u);
    // Only the beginning is compared here; the test on emergency numbers compares the full
    // wording.
    EXPECT_TRUE(plan.skipped[0].starts_with("EMERGENCY CALLS: no route out of this plan carries 110 or 112"))
        << plan.skipped[0];
    // Takes the second and third note, which name the two blocking rules in the order of their
    // priority.
    EXPECT_EQ(std::vector<std::string>(plan.skipped.begin() + 1, plan.skipped.begin() + 3),
              (std::vector<std::string>{
                  "BLOCKED NUMBERS: outbound rule Sperre kept numbers beginning with 0900, 0137, 0180 from going out; a "
                  "route here cannot turn a number away, so after the move they will be dialled out over _0X.: narrow "
                  "or switch off those routes, or have the provider bar the numbers, before the old system is switched "
                  "off",
                  "BLOCKED NUMBERS: outbound rule Sonder kept numbers beginning with 01 from going out; a route here "
                  "cannot turn a number away, so after the move they will be dialled out over _0X.: narrow or switch "
                  "off those routes, or have the provider bar the numbers, before the old system is switched off",
              }));
    // The mobile numbers came before the block in the old order, so they went out there too.
    EXPECT_EQ(outbound_steps(plan).size(), 12u);
}

// A rule of prefixes without lengths carried every number that begins with a prefix, the prefix
// alone included: 110 and 112 are such prefixes. A plan whose routes carry neither says so loudly.
TEST(ThreeCxOutboundRules, EmergencyNumbersGivenAsPrefixesStayDiallable) {
    // The note as it reads when neither number is carried. When one of the two is, the note names
    // the other alone, as the case "112 alone" shows.
    const std::string emergency_note =
        "EMERGENCY CALLS: no route out of this plan carries 110 or 112: after the move, dialling 110 or 112 reaches a "
        "trunk only over a route this system already has, so look under Getting out that one carries 110 and 112 "
        "before the old system is switched off";
    // What decides is whether some route matches each number. Prefixes 110 and 112 with length 3
    // leave no room for an X, so the patterns are the numbers themselves. A rule for 0 with 11
    // digits matches neither number. A rule over the device makes no route, so the numbers it
    // names count as not carried.
    struct Case {
        const char* name;
        std::string rules;
        std::vector<Step> steps;
        // At most one note for each case. It is empty when both numbers are carried, and also when
        // there was no rule to begin with.
        std::vector<std::string> emergency;
    } cases[] = {
        {"prefixes only", rule("Notruf", "<Priority>1</Priority>", "110,112", "", route("main")),
         {route_step("Notruf", "_110", "1"), route_step("Notruf", "_110X", "1"), route_step("Notruf", "_110X.", "1"),
          route_step("Notruf", "_112", "1"), route_step("Notruf", "_112X", "1"), route_step("Notruf", "_112X.", "1")},
         {}},
        {"prefixes of their own length", rule("Notruf", "", "110, 112", "3", route("main")),
         {route_step("Notruf", "_110", ""), route_step("Notruf", "_112", "")},
         {}},
        // _11X. wants two digits more than 11; _11X carries 110 and 112, and the check matches as
        // the dial plan will.
        {"a prefix one digit short of 112",
         rule("Short", "", "11", "", route("main")) + rule("Local", "", "0", "11", route("main")),
         {route_step("Short", "_11", ""), route_step("Short", "_11X", ""), route_step("Short", "_11X.", ""),
          route_step("Local", "_0XXXXXXXXXX", "")},
         {}},
        {"only calls into the country", rule("Local", "", "0", "11", route("main")),
         {route_step("Local", "_0XXXXXXXXXX", "")},
         {emergency_note}},
        {"112 alone", rule("Local", "", "0", "11", route("main")) + rule("EU", "", "112", "3", route("main")),
         {route_step("Local", "_0XXXXXXXXXX", ""), route_step("EU", "_112", "")},
         {"EMERGENCY CALLS: no route out of this plan carries 110: after the move, dialling 110 reaches a trunk only "
          "over a route this system already has, so look under Getting out that one carries 110 before the old system "
          "is switched off"}},
        {"a rule over a gateway that was not carried", rule("Notruf", "", "110,112", "", route("patton")), {},
         {emergency_note}},
        {"no rules at all: the old system dialled nothing out either", "", {}, {}},
    };
    for (const Case& c : cases) {
        const Plan plan = read_plan(outbound_configuration(c.rules));
        EXPECT_EQ(outbound_steps(plan), c.steps) << c.name;
        std::vector<std::string> emergency;
        // The plan can hold notes of other kinds, such as the one on a route over the device; only
        // those on emergency numbers are compared here.
        for (const std::string& note : plan.skipped) {
            if (note.starts_with("EMERGENCY")) emergency.push_back(note);
        }
        EXPECT_EQ(emergency, c.emergency) << c.name;
    }
}

// A prefix taken off a rule for numbers of any length made a route that dialled the provider
// with nothing when the prefix alone was dialled: that route stays behind, named, and the routes
// that leave a digit to dial come over.
TEST(ThreeCxOutboundRules, NoRouteDialsTheProviderWithNothing) {
    // Both rules have a prefix of one digit and take one digit off. That leaves nothing of _9, one
    // digit of _9X and at least two of _9X., so of the three patterns of each rule only the first
    // is refused.
    const Plan plan = read_plan(outbound_configuration(rule("Out", "<Priority>1</Priority>", "9", "", route("main", "1")) +
                                                       rule("Zero", "<Priority>2</Priority>", "0", "", route("main", "1"))));
    // The position is still the priority of the rule, 1 for Out and 2 for Zero, whether or not one
    // of its patterns stays behind.
    EXPECT_EQ(outbound_steps(plan),
              (std::vector<Step>{route_step("Out", "_9X", "1", {}, "1"), route_step("Out", "_9X.", "1", {}, "1"),
                                 route_step("Zero", "_0X", "2", {}, "1"), route_step("Zero", "_0X.", "2", {}, "1")}));
    for (const char* pattern : {"_9", "_0"}) {
        // The literal is made a string so that the texts are compared; two char pointers would
        // compare addresses.
        const std::string note = std::string("outbound rule ") + (pattern == std::string("_9") ? "Out" : "Zero") + ": " +
                                 pattern + " over main was not carried over: With 1 digits removed, a number that " +
                                 pattern + " matches can be left with nothing to dial, and the provider would be called "
                                 "with no number. Remove fewer digits, or put digits in front";
        // The note is searched for anywhere in the list, so its place and the other notes of the
        // plan do not matter. If it is missing, the whole list is printed beside the text that was
        // wanted.
        EXPECT_NE(std::find(plan.skipped.begin(), plan.skipped.end(), note), plan.skipped.end())
            << note << "\n" << ::testing::PrintToString(plan.skipped);
    }
}

}  // namespace
}  // namespace quolix::moving
