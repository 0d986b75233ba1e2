#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dump_fixture.hpp"
#include "freepbx_plan_fixture.hpp"
#include "moving/freepbx_context.hpp"
#include "moving/freepbx_recordings.hpp"
#include "moving/freepbx_time_conditions.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

std::vector<std::string> actions(const Plan& plan) {
    std::vector<std::string> names;
    for (const Step& step : plan.steps) names.push_back(step.action);
    return names;
}

// A dump with recording 5 (a file) behind announcement 4, recording 6 (no file) behind
// announcement 8, and the tables of time conditions and groups as the test gives them.
struct TimeDump {
    SqlDump dump;
    TimeDump(const Rows& conditions, const Rows& details, const Rows& groups = {}) {
        add_table(dump, "recordings", {"id", "displayname", "filename"},
                  {{"5", "Closed", "custom/closed"}, {"6", "Quiet", ""}});
        add_table(dump, "announcement", {"announcement_id", "description", "recording_id", "post_dest"},
                  {{"4", "", "5", "app-blackhole,hangup,1"}, {"8", "", "6", "app-blackhole,hangup,1"}});
        add_table(dump, "timeconditions", {"timeconditions_id", "displayname", "time", "truegoto", "falsegoto"},
                  conditions);
        add_table(dump, "timegroups_details", {"timegroupid", "time"}, details);
        add_table(dump, "timegroups_groups", {"id", "description"}, groups);
    }
    Plan read() const {
        DumpContext context(dump);
        read_recording_row(table_rows(dump, "recordings"), context.recording_lookup);
        Plan plan;
        read_time_conditions(context, plan);
        return plan;
    }
};

json schedule(std::string from, std::string to, std::string days, std::string announcement = "vm-goodbye",
              std::string target = "201") {
    return {{"schedule_name", "Office"}, {"hours_from", from},  {"hours_to", to},
            {"hours_days", days},        {"closed_announcement", announcement}, {"closed_target", target}};
}

const std::string midnight_rows =
    "schedule Office runs over midnight, which is a night line rather than office hours; here a schedule opens and "
    "closes on the same day, so it was left behind, and the numbers that went through it ring where the old box sent "
    "them outside those hours, within the hours of the schedule they keep here";

// The note on a schedule whose days had hours of their own.
std::string widened(const std::string& kept, const std::string& taken, const std::string& changes) {
    return fmt::format(
        "schedule Office was open {}; here a schedule keeps one span on one set of days, and {} was taken so nobody "
        "who reached the old box is shut out, so callers now reach the open path in those hours where the old box was "
        "closed: {}",
        kept, taken, changes);
}

TEST(FreePbxSchedules, OneTimeConditionBecomesOneSchedule) {
    struct Case {
        std::string label;
        std::vector<std::string> entries;
        std::string falsegoto;
        std::optional<json> arguments;  // none: no step
        std::string what;
        std::vector<std::string> notes;
    } cases[] = {
        {"one span", {"08:00-17:00|mon-fri|*|*"}, "ext-local,201,1", schedule("08:00", "17:01", "mon-fri"),
         "schedule Office: 08:00 to 17:01, mon-fri, outside them 201 rings", {}},
        {"two spans",
         {"08:00-12:00|mon-fri|*|*", "13:00-17:00|mon-fri|*|*"},
         "ext-local,201,1",
         schedule("08:00", "17:01", "mon-fri"),
         "schedule Office: 08:00 to 17:01, mon-fri, outside them 201 rings",
         {"schedule Office had 2 time entries (08:00-12:00, 13:00-17:00); here a schedule keeps one span, and "
          "08:00-17:00 was taken so nobody who reached the old box is shut out"}},
        {"a second day group",
         {"08:00-17:00|mon-fri|*|*", "09:00-12:00|sat|*|*"},
         "ext-local,201,1",
         schedule("08:00", "17:01", "mon-sat"),
         "schedule Office: 08:00 to 17:01, mon-sat, outside them 201 rings",
         {widened("08:00-17:00 on mon-fri, 09:00-12:00 on sat", "08:00-17:00 on mon-sat",
                  "on sat it was open 09:00-12:00 only")}},
        {"a shorter friday",
         {"07:30-15:30|mon-thu|*|*", "07:30-13:00|fri|*|*"},
         "ext-local,201,1",
         schedule("07:30", "15:31", "mon-fri"),
         "schedule Office: 07:30 to 15:31, mon-fri, outside them 201 rings",
         {widened("07:30-15:30 on mon-thu, 07:30-13:00 on fri", "07:30-15:30 on mon-fri",
                  "on fri it was open 07:30-13:00 only")}},
        {"a lunch break on weekdays and a saturday morning",
         {"08:00-12:00|mon-fri|*|*", "13:00-17:00|mon-fri|*|*", "08:00-12:00|sat|*|*"},
         "ext-local,201,1",
         schedule("08:00", "17:01", "mon-sat"),
         "schedule Office: 08:00 to 17:01, mon-sat, outside them 201 rings",
         {widened("08:00-12:00, 13:00-17:00 on mon-fri, 08:00-12:00 on sat", "08:00-17:00 on mon-sat",
                  "on mon-fri it was open 08:00-12:00, 13:00-17:00 only; on sat it was open 08:00-12:00 only")}},
        {"a saturday within mon-sat",
         {"09:00-12:00|sat|*|*", "08:00-17:00|mon-sat|*|*"},
         "ext-local,201,1",
         schedule("08:00", "17:01", "mon-sat"),
         "schedule Office: 08:00 to 17:01, mon-sat, outside them 201 rings",
         {}},
        {"split days with the same hours",
         {"08:00-17:00|mon-wed|*|*", "08:00-17:00|thu-fri|*|*"},
         "ext-local,201,1",
         schedule("08:00", "17:01", "mon-fri"),
         "schedule Office: 08:00 to 17:01, mon-fri, outside them 201 rings",
         {}},
        {"days this system cannot read",
         {"08:00-17:00|mon-fri|*|*", "09:00-12:00|xyz|*|*"},
         "ext-local,201,1",
         schedule("08:00", "17:01", "mon-fri"),
         "schedule Office: 08:00 to 17:01, mon-fri, outside them 201 rings",
         {"schedule Office: the time entry 09:00-12:00|xyz|*|* names xyz, which Asterisk could not read and passed "
          "over, so the entry never matched on the old box and is left out here too"}},
        {"sat alone",
         {"09:00-12:00|sat|*|*"},
         "ext-local,201,1",
         schedule("09:00", "12:01", "mon-sat"),
         "schedule Office: 09:00 to 12:01, mon-sat, outside them 201 rings",
         {"schedule Office: sat is not a span this system offers (mon-fri, mon-sat, mon-sun); mon-sat was taken so "
          "nobody who reached the old box is shut out, and on mon-fri callers now reach the open path where the old "
          "box was closed"}},
        {"sunday to monday",
         {"09:00-12:00|sun-mon|*|*"},
         "ext-local,201,1",
         schedule("09:00", "12:01", "mon-sun"),
         "schedule Office: 09:00 to 12:01, mon-sun, outside them 201 rings",
         {"schedule Office: sun-mon is not a span this system offers (mon-fri, mon-sat, mon-sun); mon-sun was taken "
          "so nobody who reached the old box is shut out, and on tue-sat callers now reach the open path where the "
          "old box was closed"}},
        {"every hour", {"*|*|*|*"}, "ext-local,201,1", schedule("00:00", "23:59", "mon-sun"),
         "schedule Office: 00:00 to 23:59, mon-sun, outside them 201 rings", {}},
        {"no weekdays", {"08:00-17:00"}, "ext-local,201,1", schedule("08:00", "17:01", "mon-sun"),
         "schedule Office: 08:00 to 17:01, mon-sun, outside them 201 rings", {}},
        {"over midnight", {"22:00-06:00|mon-fri|*|*"}, "ext-local,201,1", std::nullopt, "", {midnight_rows}},
        {"equal times", {"08:00-08:00|mon-fri|*|*"}, "ext-local,201,1", std::nullopt, "", {midnight_rows}},
        {"over midnight beside ordinary hours",
         {"08:00-17:00|mon-fri|*|*", "22:00-06:00|sat|*|*"},
         "ext-local,201,1",
         std::nullopt,
         "",
         {midnight_rows}},
        {"outside an announcement", {"08:00-17:00|mon-fri|*|*"}, "app-announcement-4,s,1",
         schedule("08:00", "17:01", "mon-fri", "quolix/closed", ""),
         "schedule Office: 08:00 to 17:01, mon-fri, outside them they hear quolix/closed", {}},
        {"outside another time condition", {"08:00-17:00|mon-fri|*|*"}, "timeconditions,7,1",
         schedule("08:00", "17:01", "mon-fri", "vm-goodbye", ""),
         "schedule Office: 08:00 to 17:01, mon-fri, outside them they hear vm-goodbye",
         {"schedule Office, outside the hours: it went on to another time condition, and a number keeps one "
          "schedule here"}},
        {"nothing outside", {"08:00-17:00|mon-fri|*|*"}, "", schedule("08:00", "17:01", "mon-fri", "vm-goodbye", ""),
         "schedule Office: 08:00 to 17:01, mon-fri, outside them they hear vm-goodbye", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rows details;
        for (const std::string& entry : c.entries) details.push_back({"1", entry});
        const Plan plan = TimeDump({{"1", "Office", "1", "ext-local,200,1", c.falsegoto}}, details).read();
        EXPECT_EQ(plan.skipped, c.notes);
        if (!c.arguments) {
            EXPECT_TRUE(plan.steps.empty());
            continue;
        }
        ASSERT_EQ(plan.steps.size(), 1u);
        EXPECT_EQ(plan.steps[0].action, "schedule.add");
        EXPECT_EQ(plan.steps[0].what, c.what);
        EXPECT_EQ(plan.steps[0].arguments, *c.arguments);
    }
}

// Times without a leading zero are times all the same: «8:00» comes before «17:00» and «10:00».
TEST(FreePbxSchedules, TimesOfDayCompareAsTimes) {
    struct Case {
        std::string label;
        std::vector<std::string> entries;
        std::optional<json> arguments;  // none: no step
        std::vector<std::string> notes;
    } cases[] = {
        {"a time without a leading zero", {"8:00-17:00|mon-fri|*|*"}, schedule("8:00", "17:01", "mon-fri"), {}},
        {"the earliest start and the latest end",
         {"8:00-9:00|mon-fri|*|*", "10:00-12:00|mon-fri|*|*"},
         schedule("8:00", "12:01", "mon-fri"),
         {"schedule Office had 2 time entries (8:00-9:00, 10:00-12:00); here a schedule keeps one span, and "
          "8:00-12:00 was taken so nobody who reached the old box is shut out"}},
        {"over midnight without leading zeros", {"22:00-6:00|mon-fri|*|*"}, std::nullopt, {midnight_rows}},
        {"an hour that is no time never matched", {"b-a|mon-fri|*|*"}, std::nullopt,
         {"the time entry b-a|mon-fri|*|* in time group 1 names b-a, which Asterisk could not read and passed over, so "
          "it never matched on the old box and was left behind"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rows details;
        for (const std::string& entry : c.entries) details.push_back({"1", entry});
        const Plan plan = TimeDump({{"1", "Office", "1", "ext-local,200,1", "ext-local,201,1"}}, details).read();
        EXPECT_EQ(plan.skipped, c.notes);
        if (!c.arguments) {
            EXPECT_TRUE(plan.steps.empty());
            continue;
        }
        ASSERT_EQ(plan.steps.size(), 1u);
        EXPECT_EQ(plan.steps[0].arguments, *c.arguments);
    }
}

// A morning that goes on to an afternoon outside its hours was open in both: the number keeps
// one schedule from the first start to the last end, and the break is noted.
TEST(FreePbxSchedules, AConditionFallingThroughToAnotherTakesInItsHours) {
    const std::string joined =
        "schedule Morning went on to Afternoon outside its hours, which was open at hours of its own; a number keeps "
        "one schedule here, so Morning takes in the hours of both";
    const std::string two_entries =
        "schedule Morning had 2 time entries (07:30-12:00, 14:00-18:30); here a schedule keeps one span, and "
        "07:30-18:30 was taken so nobody who reached the old box is shut out";
    struct Case {
        std::string label;
        std::string afternoon_open;
        std::string afternoon_hours;
        std::string afternoon_closed;
        json morning;  // the arguments of Morning's schedule
        std::vector<std::string> morning_notes;
    } cases[] = {
        {"the same target", "ext-local,201,1", "14:00-18:30|mon-fri|*|*", "app-announcement-4,s,1",
         {{"schedule_name", "Morning"}, {"hours_from", "07:30"}, {"hours_to", "18:31"}, {"hours_days", "mon-fri"},
          {"closed_announcement", "quolix/closed"}, {"closed_target", ""}},
         {joined, two_entries}},
        {"another target", "ext-local,202,1", "14:00-18:30|mon-fri|*|*", "ext-local,203,1",
         {{"schedule_name", "Morning"}, {"hours_from", "07:30"}, {"hours_to", "18:31"}, {"hours_days", "mon-fri"},
          {"closed_announcement", "vm-goodbye"}, {"closed_target", "203"}},
         {joined + ", and in the hours of Afternoon the number rings 201, where it rang 202", two_entries}},
        {"an afternoon over midnight is not taken in", "ext-local,201,1", "14:00-02:00|mon-fri|*|*",
         "ext-local,203,1",
         {{"schedule_name", "Morning"}, {"hours_from", "07:30"}, {"hours_to", "12:01"}, {"hours_days", "mon-fri"},
          {"closed_announcement", "vm-goodbye"}, {"closed_target", ""}},
         {"schedule Morning, outside the hours: it went on to another time condition, and a number keeps one "
          "schedule here"}},
        {"a loop is taken in once", "ext-local,201,1", "14:00-18:30|mon-fri|*|*", "timeconditions,1,1",
         {{"schedule_name", "Morning"}, {"hours_from", "07:30"}, {"hours_to", "18:31"}, {"hours_days", "mon-fri"},
          {"closed_announcement", "vm-goodbye"}, {"closed_target", ""}},
         {joined, two_entries,
          "schedule Morning, outside the hours: it went on to another time condition, and a number keeps one "
          "schedule here"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Plan plan = TimeDump({{"1", "Morning", "1", "ext-local,201,1", "timeconditions,2,1"},
                                    {"2", "Afternoon", "2", c.afternoon_open, c.afternoon_closed}},
                                   {{"1", "07:30-12:00|mon-fri|*|*"}, {"2", c.afternoon_hours}})
                              .read();
        ASSERT_FALSE(plan.steps.empty());
        EXPECT_EQ(plan.steps[0].arguments, c.morning);
        ASSERT_GE(plan.skipped.size(), c.morning_notes.size());
        EXPECT_EQ(std::vector<std::string>(plan.skipped.begin(), plan.skipped.begin() + c.morning_notes.size()),
                  c.morning_notes);
    }
}

// An announcement outside the hours that went on to someone is a greeting menu in front of them;
// one that went on where nothing can ring says so; one that hung up is what the closed path does.
TEST(FreePbxSchedules, AnAnnouncementOutsideTheHoursIsFollowedToWhereItWentOn) {
    struct Case {
        std::string label;
        std::string after;  // where the announcement went on to
        std::string target;
        std::string what;
        std::vector<std::string> notes;
        std::vector<std::string> actions;
    } cases[] = {
        {"an extension", "ext-local,202,1", "9001",
         "schedule Office: 08:00 to 17:01, mon-fri, outside them they hear quolix/closed, then 202 rings", {},
         {"menu.add", "menu.choice", "schedule.add"}},
        {"a mailbox", "ext-local,vmb202,1", "",
         "schedule Office: 08:00 to 17:01, mon-fri, outside them they hear quolix/closed",
         {"schedule Office, outside the hours, after quolix/closed: it went straight to the mailbox of 202, which is "
          "not a thing to ring here"},
         {"schedule.add"}},
        {"hanging up", "app-blackhole,hangup,1", "",
         "schedule Office: 08:00 to 17:01, mon-fri, outside them they hear quolix/closed", {}, {"schedule.add"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TimeDump fixture({{"1", "Office", "1", "ext-local,201,1", "app-announcement-7,s,1"}},
                         {{"1", "08:00-17:00|mon-fri|*|*"}});
        add_table(fixture.dump, "announcement", {"announcement_id", "description", "recording_id", "post_dest"},
                  {{"7", "", "5", c.after}});
        const Plan plan = fixture.read();
        EXPECT_EQ(plan.skipped, c.notes);
        EXPECT_EQ(actions(plan), c.actions);
        const Step& schedule = plan.steps.back();
        EXPECT_EQ(schedule.what, c.what);
        EXPECT_EQ(schedule.arguments.at("closed_announcement"), "quolix/closed");
        EXPECT_EQ(schedule.arguments.at("closed_target"), c.target);
        if (c.target.empty()) continue;
        EXPECT_EQ(plan.steps[0].arguments,
                  (json{{"menu_number", "9001"},
                        {"menu_label", "closed before 202"},
                        {"menu_announcement", "quolix/closed"},
                        {"menu_timeout", "202"},
                        {"menu_invalid", "202"}}));
    }

    // A day off plays its announcement and hangs up here: where the old one went on is noted.
    TimeDump days_off({{"1", "Xmas", "2", "app-announcement-7,s,1", "ext-local,201,1"}}, {{"2", "*|*|25|dec"}});
    add_table(days_off.dump, "announcement", {"announcement_id", "description", "recording_id", "post_dest"},
              {{"7", "", "5", "ext-local,202,1"}});
    add_table(days_off.dump, "incoming", {"extension", "destination"}, {{"0301234", "timeconditions,1,1"}});
    EXPECT_EQ(days_off.read().skipped,
              std::vector<std::string>{"days off played quolix/closed and then went on to 202; a day off here plays its "
                                       "announcement and then rings what the number's schedule rings outside its hours, "
                                       "or hangs up where that is nothing"});
}

TEST(FreePbxSchedules, TimeConditionsGoInTheOrderOfTheirIdsAndAreNamed) {
    SqlDump dump;
    add_table(dump, "timeconditions", {"displayname", "time", "timeconditions_id"},
              {{"", "1", "10"}, {"  ", "1", "9"}, {"Third", "1", "+3"}, {"Lost", "1"}, {"Late", "1", "4294967296"}});
    add_table(dump, "timegroups_details", {"timegroupid", "time"}, {{"1", "08:00-17:00|mon-fri|*|*"}});
    DumpContext context(dump);
    Plan plan;
    read_time_conditions(context, plan);
    std::vector<std::string> names;
    for (const Step& step : plan.steps) names.push_back(step.arguments.at("schedule_name"));
    // An id out of range counts as missing; both keep their dump order after the others.
    EXPECT_EQ(names, (std::vector<std::string>{"Third", "Time condition 9", "Time condition 10", "Lost", "Late"}));
}

TEST(FreePbxSchedules, DaysOffTimeConditionsKeepTheirAnnouncement) {
    // Group 2 holds only a date; each time condition plays another announcement on it.
    const Rows details = {{"2", "*|*|25|dec"}};
    const Rows groups = {{"2", "Christmas"}};
    const std::string inbound = "timeconditions,1,1";
    struct Case {
        std::string label;
        std::string truegoto;
        std::vector<std::string> announcement_rows;  // description of announcement 8
        std::string holiday_announcement;
        std::vector<std::string> notes;
    } cases[] = {
        {"with a file", "app-announcement-4,s,1", {}, "quolix/closed", {}},
        {"without a file, named by its recording", "app-announcement-8,s,1", {}, "",
         {"days off played Quiet and the dump carries no file for it; put it on this system and name it on each day "
          "off, or they play the schedule's closed announcement"}},
        {"without an announcement row", "app-announcement-9,s,1", {}, "", {}},
        {"another destination", "ext-local,201,1", {}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TimeDump fixture({{"1", "Office", "2", c.truegoto, "ext-local,201,1"}}, details, groups);
        add_table(fixture.dump, "incoming", {"extension", "destination"}, {{"0301234", inbound}});
        const Plan plan = fixture.read();
        EXPECT_EQ(plan.skipped, c.notes);
        ASSERT_EQ(actions(plan), std::vector<std::string>{"holiday.add"});
        EXPECT_EQ(plan.steps[0].arguments,
                  (json{{"holiday_name", "Christmas"},
                        {"holiday_day", "25"},
                        {"holiday_month", "dec"},
                        {"holiday_announcement", c.holiday_announcement}}));
    }
}

TEST(FreePbxSchedules, SmallLookups) {
    SqlDump dump;
    add_table(dump, "timegroups_groups", {"id", "description"}, {{"1", " Hours "}, {"2", "  "}, {"3"}});
    add_table(dump, "users", {"extension", "recording_in_external"}, {{"201", ""}, {"202"}});
    add_table(dump, "timegroups_details", {"timegroupid", "time"},
              {{"1", "*|*|25|dec"}, {"2", "*|*|*|dec"}, {"3", "08:00|mon-fri|*|*"}, {"4"}});
    DumpContext context(dump);
    EXPECT_EQ(time_group_label(context, "1"), "Hours");
    EXPECT_EQ(time_group_label(context, "2"), "time group 2");
    EXPECT_EQ(time_group_label(context, "3"), "time group 3");
    EXPECT_EQ(time_group_label(context, "9"), "time group 9");

    const RowMaps users = table_rows(dump, "users");
    EXPECT_EQ(column_or_dontcare(users[0], "recording_in_external"), "");
    EXPECT_EQ(column_or_dontcare(users[1], "recording_in_external"), "dontcare");

    const TimeGroupDetails details(table_rows(dump, "timegroups_details"));
    EXPECT_TRUE(is_days_off_group(details, "1"));
    EXPECT_TRUE(is_days_off_group(details, "2"));  // the whole of December
    EXPECT_FALSE(is_days_off_group(details, "3"));
    EXPECT_FALSE(runs_over_midnight(details, "3"));  // a single minute, no span
    EXPECT_FALSE(runs_over_midnight(details, "4"));
    EXPECT_TRUE(schedule_entries(details, "3").empty());
    EXPECT_EQ(entry_spans({"08:00-17:00|mon-fri", "09:00-12:00"}),
              (std::vector<std::string>{"08:00-17:00", "09:00-12:00"}));
}


// The reception's hours go on to a night porter whose hours run over midnight. When the night's
// hours cover all the time the reception is closed, the porter is where the reception's number
// rings outside its hours; when they leave some of it to another way, the note names the hours
// whose calls no longer reach the porter.
TEST(FreePbxSchedules, ANightServiceBehindTheDaysHoursIsTheClosedTargetWhenItCoversTheRest) {
    struct Case {
        std::string label;
        std::string day_hours;
        std::string night_hours;
        json reception;
        std::vector<std::string> notes;
    } cases[] = {
        {"the night covers the rest of every day", "06:30-22:30|*|*|*", "22:30-06:30|*|*|*",
         {{"schedule_name", "Rezeption besetzt"}, {"hours_from", "06:30"}, {"hours_to", "22:31"},
          {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"}, {"closed_target", "102"}},
         {"schedule Rezeption besetzt went on to Nachtportier outside its hours, whose hours (22:30-06:30) cover the "
          "rest of the day; here 102 rings outside the hours of Rezeption besetzt"}},
        {"the night leaves an hour on either side", "06:30-22:30|*|*|*", "23:30-05:30|*|*|*",
         {{"schedule_name", "Rezeption besetzt"}, {"hours_from", "06:30"}, {"hours_to", "22:31"},
          {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"}, {"closed_target", ""}},
         {"schedule Rezeption besetzt went on to Nachtportier outside its hours, which rang 102 during 23:30-05:30 but "
          "left the rest of the time outside the hours (05:31 to 06:30, 22:31 to 23:30) to another way; here a "
          "schedule sends every call outside its hours one way, so calls during 23:30-05:30 no longer reach 102",
          "schedule Rezeption besetzt, outside the hours: it went on to another time condition, and a number keeps "
          "one schedule here"}},
        {"the reception closes at weekends", "06:30-22:30|mon-fri|*|*", "22:30-06:30|*|*|*",
         {{"schedule_name", "Rezeption besetzt"}, {"hours_from", "06:30"}, {"hours_to", "22:31"},
          {"hours_days", "mon-fri"}, {"closed_announcement", "vm-goodbye"}, {"closed_target", ""}},
         {"schedule Rezeption besetzt went on to Nachtportier outside its hours, which rang 102 during 22:30-06:30 but "
          "left the rest of the time outside the hours (all day on the days outside mon-fri) to another way; here a "
          "schedule sends every call outside its hours one way, so calls during 22:30-06:30 no longer reach 102",
          "schedule Rezeption besetzt, outside the hours: it went on to another time condition, and a number keeps "
          "one schedule here"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Plan plan =
            TimeDump({{"1", "Rezeption besetzt", "1", "ext-local,101,1", "timeconditions,2,1"},
                      {"2", "Nachtportier", "2", "ext-local,102,1", "timeconditions,1,1"}},
                     {{"1", c.day_hours}, {"2", c.night_hours}})
                .read();
        ASSERT_FALSE(plan.steps.empty());
        EXPECT_EQ(plan.steps[0].arguments, c.reception);
        ASSERT_GE(plan.skipped.size(), c.notes.size());
        EXPECT_EQ(std::vector<std::string>(plan.skipped.begin(), plan.skipped.begin() + c.notes.size()), c.notes);
    }
}

// FreePBX's Asterisk keeps the last minute of a span open («08:00-17:00» takes calls until
// 17:00:59), and here hours close at the minute written: the moved schedule closes a minute after
// the span's end, when the old box closed. 23:59 already stands for the end of the day.
TEST(FreePbxSchedules, AMovedScheduleClosesWhenTheOldBoxClosed) {
    struct Case {
        std::string label;
        std::string entry;
        std::string from;
        std::string to;
    } cases[] = {
        {"a whole hour", "08:00-17:00|mon-fri|*|*", "08:00", "17:01"},
        {"the minute before a whole hour", "08:00-16:59|mon-fri|*|*", "08:00", "17:00"},
        {"a time without a leading zero", "8:00-9:59|mon-fri|*|*", "8:00", "10:00"},
        {"the minute before the last", "08:00-23:58|mon-fri|*|*", "08:00", "23:59"},
        {"the last minute of the day", "08:00-23:59|mon-fri|*|*", "08:00", "23:59"},
        {"every hour", "*|mon-fri|*|*", "00:00", "23:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Plan plan =
            TimeDump({{"1", "Office", "1", "ext-local,200,1", "ext-local,201,1"}}, {{"1", c.entry}}).read();
        ASSERT_EQ(plan.steps.size(), 1u);
        EXPECT_EQ(plan.steps[0].arguments, schedule(c.from, c.to, "mon-fri"));
        EXPECT_EQ(plan.steps[0].what,
                  fmt::format("schedule Office: {} to {}, mon-fri, outside them 201 rings", c.from, c.to));
        EXPECT_TRUE(plan.skipped.empty());
    }

    // The reception was open until 22:29:59 and the porter from 22:30: the porter covers every
    // minute the moved reception is closed.
    const Plan night = TimeDump({{"1", "Rezeption besetzt", "1", "ext-local,101,1", "timeconditions,2,1"},
                                 {"2", "Nachtportier", "2", "ext-local,102,1", "timeconditions,1,1"}},
                                {{"1", "06:30-22:29|*|*|*"}, {"2", "22:30-06:29|*|*|*"}})
                           .read();
    ASSERT_FALSE(night.steps.empty());
    EXPECT_EQ(night.steps[0].arguments,
              (json{{"schedule_name", "Rezeption besetzt"}, {"hours_from", "06:30"}, {"hours_to", "22:30"},
                    {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"}, {"closed_target", "102"}}));
}

}  // namespace
}  // namespace quolix::moving

namespace quolix::moving {
namespace {

// The hours of a time group are read by the whole of Asterisk's time grammar and by what uses the
// group: an entry of office hours that names dates (the first Saturday's opening) is hours on its
// weekday, kept every week and said; dates on which the hours were open besides are said and
// never become days off, which would close the office on them; lists of times and weekdays are
// read whole; a single minute and what Asterisk could not read are said.
TEST(FreePbxSchedules, OfficeHoursAreReadWholeAndTheirDatesNeverBecomeDaysOff) {
    struct Case {
        std::string label;
        std::vector<std::string> entries;
        json arguments;
        std::vector<std::string> notes;
    } cases[] = {
        {"the first saturday's opening",
         {"08:00-17:00|mon-fri|*|*", "09:00-11:00|sat|1-7|*"},
         schedule("08:00", "17:01", "mon-sat", "vm-goodbye", "202"),
         {"schedule Office was open 09:00-11:00 on sat only on days 1-7 of each month; here a schedule keeps hours by "
          "weekday, not by date, so it keeps those hours every week, where the old box was closed on the other days",
          widened("08:00-17:00 on mon-fri, 09:00-11:00 on sat", "08:00-17:00 on mon-sat",
                  "on sat it was open 09:00-11:00 only")}},
        {"summer hours",
         {"08:00-17:00|mon-fri|*|sep-may", "08:00-13:00|mon-fri|*|jun-aug"},
         schedule("08:00", "17:01", "mon-fri", "vm-goodbye", "202"),
         {"schedule Office was open 08:00-17:00 on mon-fri only on the days in sep-may; here a schedule keeps hours by "
          "weekday, not by date, so it keeps those hours every week, where the old box was closed on the other days",
          "schedule Office was open 08:00-13:00 on mon-fri only on the days in jun-aug; here a schedule keeps hours by "
          "weekday, not by date, so it keeps those hours every week, where the old box was closed on the other days",
          "schedule Office had 2 time entries (08:00-17:00, 08:00-13:00); here a schedule keeps one span, and "
          "08:00-17:00 was taken so nobody who reached the old box is shut out"}},
        {"open all day on a date besides",
         {"08:00-17:00|mon-fri|*|*", "*|*|24|dec", "*|fri|1-7|jul"},
         schedule("08:00", "17:01", "mon-fri", "vm-goodbye", "202"),
         {"schedule Office was also open all day on 24 dec, fri among 1-7 jul; here a schedule keeps hours by weekday, "
          "not by date, so on those days callers reach what the schedule does at that hour on any other day"}},
        {"lists of times and weekdays",
         {"08:00-12:00&13:00-17:00|mon&tue&wed&thu&fri|*|*"},
         schedule("08:00", "17:01", "mon-fri", "vm-goodbye", "202"),
         {"schedule Office had 2 time entries (08:00-12:00, 13:00-17:00); here a schedule keeps one span, and "
          "08:00-17:00 was taken so nobody who reached the old box is shut out"}},
        {"a single minute and what Asterisk passed over",
         {"08:00-17:00|mon-fri|*|*", "12:00|sat|*|*", "09:00-10:00|sat&xyz|*|*"},
         schedule("08:00", "17:01", "mon-fri", "vm-goodbye", "202"),
         {"schedule Office: the time entry 12:00|sat|*|* opens for the single minute 12:00; here a schedule keeps spans "
          "of hours, so that minute was left out",
          "schedule Office: the time entry 09:00-10:00|sat&xyz|*|* names xyz, which Asterisk could not read and passed "
          "over, so they are left out here too",
          "schedule Office also had 09:00-10:00 on sat&xyz; here a schedule keeps one set of days, so sat&xyz is "
          "outside the hours now"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string details;
        for (const std::string& entry : c.entries) details += fmt::format("{}(1,'{}')", details.empty() ? "" : ",", entry);
        const json plan = read_dump_plan(fmt::format(R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('201','Empfang'),('202','Nachtdienst');
INSERT INTO `timegroups_groups` (`id`, `description`) VALUES (1,'Buero');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES {};
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(1,'Office',1,'ext-local,201,1','ext-local,202,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES ('4930600','Zentrale','timeconditions,1,1','');
)",
                                                     details));
        ASSERT_FALSE(plan.is_null());
        std::vector<json> schedules;
        for (const json& step : plan.at("steps")) {
            EXPECT_NE(step.at("action"), "holiday.add") << step.dump();
            if (step.at("action") == "schedule.add") schedules.push_back(step.at("arguments"));
        }
        ASSERT_EQ(schedules.size(), 1u);
        EXPECT_EQ(schedules[0], c.arguments);
        std::vector<std::string> notes;
        for (const std::string& note : plan.at("skipped").get<std::vector<std::string>>()) {
            if (note.starts_with("schedule Office")) notes.push_back(note);
            EXPECT_EQ(note.find("day off"), std::string::npos) << note;
        }
        EXPECT_EQ(notes, c.notes);
    }
}

// A route's hours are no days off either: its dates said when it carried calls.
TEST(FreePbxSchedules, ARoutesHoursAreNoDaysOff) {
    const json plan = read_dump_plan(R"(
INSERT INTO `trunks` (`trunkid`, `name`, `tech`, `outcid`, `disabled`) VALUES (1,'amt','pjsip','','off');
INSERT INTO `pjsip` (`id`, `keyword`, `data`) VALUES (1,'sip_server','sip.example.org'),(1,'username','amt'),
(1,'secret','Amt-Leitung-1');
INSERT INTO `outbound_routes` (`route_id`, `name`, `outcid`, `outcid_mode`, `password`, `time_group_id`) VALUES
(1,'Weihnachten','','','','3');
INSERT INTO `outbound_route_trunks` (`route_id`, `trunk_id`, `seq`) VALUES (1,1,0);
INSERT INTO `outbound_route_patterns` (`route_id`, `match_pattern_prefix`, `match_pattern_pass`, `match_cid`,
`prepend_digits`) VALUES (1,'','0X.','','');
INSERT INTO `outbound_route_sequence` (`route_id`, `seq`) VALUES (1,0);
INSERT INTO `timegroups_groups` (`id`, `description`) VALUES (3,'Feiertage');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES (3,'*|*|24-26|dec');
)");
    ASSERT_FALSE(plan.is_null());
    for (const json& step : plan.at("steps")) EXPECT_NE(step.at("action"), "holiday.add") << step.dump();
    const std::vector<std::string> notes = plan.at("skipped").get<std::vector<std::string>>();
    for (const std::string& note : notes) {
        EXPECT_EQ(note.find("days off"), std::string::npos) << note;
        EXPECT_EQ(note.find("timegroups"), std::string::npos) << note;
    }
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "outbound route Weihnachten only carried calls during Feiertage; here a route carries them at "
                        "every hour, so this one is on around the clock"),
              notes.end())
        << ::testing::PrintToString(notes);
}

}  // namespace
}  // namespace quolix::moving
