/*
 * Checks how the weekly opening hours of a 3CX configuration are brought down to one pair of times
 * over one span of days. The builders write periods for each weekday into the hours of the default
 * group or of the tenant, read_plan makes a plan of them, and each case compares all steps and all
 * notes of that plan. No case expects more than one hours.set step, because here a day has one
 * period and the days share it. What a day gains or loses by that is expected as a note that names
 * the day.
 */
#include "moving/3cx_office_hours.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "3cx_fixture.hpp"

namespace quolix::moving {
namespace {

using namespace test_3cx;
using Periods = std::vector<std::pair<std::string, std::string>>;

// One weekday's periods as 3CX writes them.
std::string day(const std::string& name, const Periods& periods) {
    // An empty list of periods gives a day element with nothing in it, which is other XML than
    // leaving the day out. The case that falls back on the tenant's own hours uses it.
    std::string text = "<PeriodsOfDay DayOfWeek=\"" + name + "\">";
    // Periods are written in the order given and not sorted, so a case can put the afternoon
    // before the morning.
    for (const auto& [begin, end] : periods) text += "<PeriodOfDay begin=\"" + begin + "\" end=\"" + end + "\"/>";
    return text + "</PeriodsOfDay>";
}

// Every day named gets the same periods. A name is written just as it is passed, so a case can
// also spell a day in small letters.
std::string days(const std::vector<std::string>& names, const Periods& periods) {
    std::string text;
    for (const auto& name : names) text += day(name, periods);
    return text;
}

// The default group's hours, then whatever else the tenant holds.
std::string default_group_hours(const std::string& hours, const std::string& rest = "") {
    // The group Sales stands first and has no hours, so the default group has to be found by its
    // name and not by its place. The rest goes behind the groups, at the level of the tenant,
    // where a second Hours element can serve as the fallback.
    return configuration("<Groups><Group><Name>Sales</Name></Group><Group><Name>__DEFAULT__</Name><Hours>" + hours +
                         "</Hours></Group></Groups>" + rest);
}

// Times stay text as they were written: a day that begins at 9:00 is expected as 9:00 and not as
// 09:00.
Step hours_step(const std::string& from, const std::string& to, const std::string& span) {
    return step("hours " + from + " to " + to + ", " + span, "hours.set",
                {{"hours_from", from}, {"hours_to", to}, {"hours_days", span}});
}

// No case expects a span shorter than these five days. Where only Monday to Thursday have hours,
// the span is still mon-fri and Friday gets a note.
const std::vector<std::string> weekdays = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"};

// The note of each day whose break lies inside the hours taken.
std::vector<std::string> lunch_break_notes(const std::vector<std::string>& names, const std::string& periods,
                                           const std::string& taken) {
    std::vector<std::string> notes;
    for (const auto& name : names) {
        // This wording is for a day whose own joined hours are the ones taken. A day with a break
        // whose joined hours differ, such as Friday from 8:00 to 15:00 against 9:00 to 17:00, gets
        // a note without the part about the break.
        notes.push_back(name + " had 2 periods (" + periods + "); here a day has one, and " + taken +
                        " was taken, the break between them included, so nobody who reached the old box is shut out");
    }
    return notes;
}
const Periods eight_to_five = {{"08:00", "17:00"}};

// A day counts with its earliest begin and its latest end, and the pair that the most days share
// is taken: four days until 17:00 outvote a Friday until 14:00. Joining goes by the time, since as
// text 13:00 would sort before 7:30. The span starts on Monday and reaches to the last day with
// hours, so a Sunday takes in the empty Saturday before it.
TEST(ThreeCxOfficeHours, TakesThePairMostDaysKeepAndNotesEveryOtherDay) {
    struct Case {
        const char* name;
        std::string configuration;
        // Empty where no usable hours are found: nothing is set then, and the notes end with
        // open_at_all_hours.
        std::vector<Step> steps;
        // Empty where the hours fit as they are. An end of 24:00 does not: it becomes 23:59, and a
        // note says so.
        std::vector<std::string> notes;
    } cases[] = {
        {"the working week alike", default_group_hours(days(weekdays, eight_to_five)),
         {hours_step("08:00", "17:00", "mon-fri")},
         {}},
        {"a short Friday",
         default_group_hours(days({"Monday", "Tuesday", "Wednesday", "Thursday"}, eight_to_five) +
                             day("Friday", {{"08:00", "14:00"}})),
         {hours_step("08:00", "17:00", "mon-fri")},
         {"Friday kept 08:00 to 14:00; here every day keeps the same hours, and 08:00 to 17:00 was taken"}},
        {"a tie goes to the pair that sorts last",
         default_group_hours(days({"Monday", "Tuesday"}, {{"08:00", "16:00"}}) +
                             days({"Wednesday", "Thursday"}, {{"09:00", "17:00"}})),
         {hours_step("09:00", "17:00", "mon-fri")},
         {"Monday kept 08:00 to 16:00; here every day keeps the same hours, and 09:00 to 17:00 was taken",
          "Tuesday kept 08:00 to 16:00; here every day keeps the same hours, and 09:00 to 17:00 was taken",
          "Friday had no hours; here the days are a span, so it keeps 09:00 to 17:00 like the rest"}},
        {"a Saturday morning",
         default_group_hours(days(weekdays, eight_to_five) + day("Saturday", {{"09:00", "12:00"}})),
         {hours_step("08:00", "17:00", "mon-sat")},
         {"Saturday kept 09:00 to 12:00; here every day keeps the same hours, and 08:00 to 17:00 was taken"}},
        {"a Sunday reaches over an empty Saturday",
         default_group_hours(days(weekdays, eight_to_five) + day("Sunday", eight_to_five)),
         {hours_step("08:00", "17:00", "mon-sun")},
         {"Saturday had no hours; here the days are a span, so it keeps 08:00 to 17:00 like the rest"}},
        {"Wednesday missing",
         default_group_hours(days({"Monday", "Tuesday", "Thursday", "Friday"}, eight_to_five)),
         {hours_step("08:00", "17:00", "mon-fri")},
         {"Wednesday had no hours; here the days are a span, so it keeps 08:00 to 17:00 like the rest"}},
        {"a lunch break on Monday",
         default_group_hours(day("Monday", {{"08:00", "12:00"}, {"13:00", "17:00"}}) +
                             days({"Tuesday", "Wednesday", "Thursday", "Friday"}, eight_to_five)),
         {hours_step("08:00", "17:00", "mon-fri")},
         {"Monday had 2 periods (08:00 to 12:00, 13:00 to 17:00); here a day has one, and 08:00 to 17:00 was taken, the "
          "break between them included, so nobody who reached the old box is shut out"}},
        {"a lunch break every weekday keeps the mornings",
         default_group_hours(days(weekdays, {{"08:00", "12:00"}, {"13:00", "17:00"}})),
         {hours_step("08:00", "17:00", "mon-fri")},
         lunch_break_notes(weekdays, "08:00 to 12:00, 13:00 to 17:00", "08:00 to 17:00")},
        {"a break on a day that is not taken as a whole",
         default_group_hours(days({"Monday", "Tuesday", "Wednesday", "Thursday"}, {{"9:00", "17:00"}}) +
                             day("Friday", {{"8:00", "12:00"}, {"13:00", "15:00"}})),
         {hours_step("9:00", "17:00", "mon-fri")},
         {"Friday had 2 periods (8:00 to 12:00, 13:00 to 15:00); here a day has one, and 9:00 to 17:00 was taken"}},
        {"periods written out of order join by their times, not their text",
         default_group_hours(days(weekdays, {{"13:00", "17:30"}, {"7:30", "12:00"}})),
         {hours_step("7:30", "17:30", "mon-fri")},
         lunch_break_notes(weekdays, "13:00 to 17:30, 7:30 to 12:00", "7:30 to 17:30")},
        {"around the clock",
         default_group_hours(days({"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
                                  {{"00:00", "24:00"}})),
         {hours_step("00:00", "23:59", "mon-sun")},
         {"the office was open until midnight; here the hours end at 23:59, and a schedule that ends then stays open "
          "through that last minute"}},
        {"no hours anywhere", configuration("<Groups><Group><Name>Sales</Name></Group></Groups>"), {}, {open_at_all_hours}},
        {"only periods without an end",
         default_group_hours("<PeriodsOfDay DayOfWeek=\"Monday\"><PeriodOfDay begin=\"08:00\"/></PeriodsOfDay>"
                             "<PeriodsOfDay><PeriodOfDay begin=\"08:00\" end=\"17:00\"/></PeriodsOfDay>"),
         {},
         {"the office hours hold 2 periods without a day, a begin or an end, which say no hours, so they were left out",
          open_at_all_hours}},
        {"the tenant's own hours when the group has none usable",
         default_group_hours(day("Monday", {}), "<Hours>" + days(weekdays, {{"07:30", "16:00"}}) + "</Hours>"),
         {hours_step("07:30", "16:00", "mon-fri")},
         {}},
        {"a day written otherwise counts but is never named",
         default_group_hours(days({"monday", "Wednesday", "Friday"}, {{"10:00", "18:00"}}) +
                             days({"Tuesday", "Thursday"}, eight_to_five)),
         {hours_step("10:00", "18:00", "mon-fri")},
         {"Monday had no hours; here the days are a span, so it keeps 10:00 to 18:00 like the rest",
          "Tuesday kept 08:00 to 17:00; here every day keeps the same hours, and 10:00 to 18:00 was taken",
          "Thursday kept 08:00 to 17:00; here every day keeps the same hours, and 10:00 to 18:00 was taken"}},
    };
    for (const auto& c : cases) {
        // Each case is read into a plan of its own, and the checks do not end the test, so one
        // failing case does not hide the ones after it.
        const Plan plan = read_plan(c.configuration);
        EXPECT_EQ(plan.steps, c.steps) << c.name;
        EXPECT_EQ(plan.skipped, c.notes) << c.name;
    }
}

}  // namespace
}  // namespace quolix::moving
