/*
 * Checks how a 3CX destination becomes either a number to ring or a clause saying why there is
 * none, and how the routes a thing kept for other hours become notes in a plan. The first test
 * calls destination_target with a set of known numbers, a type and a number. The second wraps
 * route elements in an Extension, parses them and passes the root to note_own_routes, which fills
 * plan.skipped. Both compare whole texts, so the wording is fixed here.
 */
#include "moving/3cx_destinations.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quolix::moving {
namespace {

// An expected Destination has either a number or a clause; this helper and the next fill one and
// leave the other empty.
Destination target(std::string number) { return {.target = std::move(number), .clause = {}}; }
Destination clause(std::string text) { return {.target = {}, .clause = std::move(text)}; }

TEST(ThreeCxDestinations, LeadToAThingOfThePlanOrSayWhyNot) {
    // 101 is switched off in the configuration, so the plan does not create it.
    const NumberSet known = {"100", "600", "700", "800"};
    // The type is matched as spelt: "Extension" 101 is a known kind missing from the set, while
    // "extension" 101 gets the wording for an unknown type. With None the number is ignored, so
    // even the known 100 leads nowhere.
    struct Case {
        std::string_view type;
        std::string_view number;
        Destination want;
    } cases[] = {
        {"Extension", "100", target("100")},
        {"Extension", "101", clause("it pointed at extension 101, which was not carried over")},
        {"Extension", "", clause("it pointed at a extension without a number")},
        {"RingGroup", "600", target("600")},
        {"RingGroup", "601", clause("it pointed at ring group 601, which was not carried over")},
        {"Queue", "700", target("700")},
        {"Queue", "100", target("100")},  // the numbers of all kinds are one set
        {"Queue", "", clause("it pointed at a queue without a number")},
        {"IVR", "800", target("800")},
        {"IVR", "", clause("it pointed at a menu without a number")},
        {"IVR", "801", clause("it pointed at menu 801, which was not carried over")},
        {"None", "100", clause("it pointed nowhere")},
        {"", "", clause("it pointed nowhere")},
        {"EndCall", "", clause("it hung up, and there is nothing to ring for that")},
        {"External", "0301234", clause("it rang the outside number 0301234, which nothing here does")},
        {"VoiceMail", "100", clause("it went straight to the mailbox of 100, which is not a thing to ring here")},
        {"RepeatPrompt", "", clause("it played the announcement again, which a key here does not")},
        {"extension", "101", clause("it pointed at extension 101, which this system has no equivalent for")},
        {"Fax", "900", clause("it pointed at Fax 900, which this system has no equivalent for")},
    };
    for (const auto& c : cases) EXPECT_EQ(destination_target(known, c.type, c.number), c.want) << c.type << " " << c.number;
    // The same 100 was a target above; with an empty set it becomes a clause.
    EXPECT_EQ(destination_target({}, "Extension", "100"),
              clause("it pointed at extension 100, which was not carried over"));
}

TEST(ThreeCxDestinations, NoteTheRoutesAThingKeptForOtherHours) {
    const std::string tail = ", on its own; here the schedule of the number called decides that";
    // A route is a type and a number split at dots, so Extension.101.5 gives extension 101 and
    // drops the 5. Notes come in a fixed order: outside the hours, day off, break. EndCall earns a
    // note, but None, ProceedWithNoExceptions and a blank route do not.
    struct Case {
        const char* name;
        std::string routes;
        std::vector<std::string> want;
    } cases[] = {
        {"a mailbox on a day off", "<HolidaysRoute>VoiceMail.105</HolidaysRoute>",
         {"extension 105 went to the mailbox of 105 on a day off" + tail}},
        {"hanging up outside the hours", "<OutOfOfficeHoursRoute>EndCall</OutOfOfficeHoursRoute>",
         {"extension 105 went nowhere, it hung up outside the hours" + tail}},
        {"only the text between the first two dots is the number",
         "<OutOfOfficeHoursRoute>Extension.101.5</OutOfOfficeHoursRoute>",
         {"extension 105 went to extension 101 outside the hours" + tail}},
        {"routes that lead nowhere",
         "<BreakTimeRoute>ProceedWithNoExceptions</BreakTimeRoute><HolidaysRoute>None.</HolidaysRoute>"
         "<OutOfOfficeHoursRoute> </OutOfOfficeHoursRoute>",
         {}},
        {"all three in their order, whatever the document's",
         "<BreakTimeRoute>IVR.800</BreakTimeRoute><HolidaysRoute>External.0301234</HolidaysRoute>"
         "<OutOfOfficeHoursRoute>RingGroup.600</OutOfOfficeHoursRoute>",
         {"extension 105 went to ring group 600 outside the hours" + tail,
          "extension 105 went to the outside number 0301234 on a day off" + tail,
          "extension 105 went to menu 800 in the break" + tail}},
        {"a type of its own as written", "<BreakTimeRoute>Queue.700</BreakTimeRoute><HolidaysRoute>Paging.9</HolidaysRoute>",
         {"extension 105 went to Paging 9 on a day off" + tail, "extension 105 went to queue 700 in the break" + tail}},
    };
    for (const auto& c : cases) {
        auto document = parse_xml("<Extension><Number>105</Number>" + c.routes + "</Extension>");
        ASSERT_TRUE(document) << c.name;
        Plan plan;
        // No set of known numbers is passed and the plan starts empty, so a route is noted with
        // the number it names, whether or not that was carried over.
        note_own_routes(document->root(), "extension 105", plan);
        EXPECT_EQ(plan.skipped, c.want) << c.name;
        EXPECT_TRUE(plan.steps.empty()) << c.name;
    }
}

}  // namespace
}  // namespace quolix::moving
