#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dump_fixture.hpp"
#include "freepbx_plan_fixture.hpp"
#include "moving/freepbx_context.hpp"
#include "moving/freepbx_time_conditions.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

std::string step_names(const Plan& plan) {
    std::string names;
    for (const Step& step : plan.steps) {
        EXPECT_EQ(step.action, "holiday.add");
        names += step.arguments.at("holiday_name").get<std::string>() + "@" +
                 step.arguments.at("holiday_day").get<std::string>() + "." +
                 step.arguments.at("holiday_month").get<std::string>() + ";";
    }
    return names;
}

// Days off of group 1, which time condition 3 uses and an inbound route reaches.
Plan read_reached(const Rows& details, const Rows& groups) {
    SqlDump dump;
    add_table(dump, "incoming", {"extension", "destination"}, {{"0301234", "timeconditions,3,1"}});
    add_table(dump, "timeconditions", {"timeconditions_id", "displayname", "time", "truegoto", "falsegoto"},
              {{"3", "Holidays", "1", "app-blackhole,hangup,1", "ext-local,201,1"}});
    add_table(dump, "timegroups_details", {"timegroupid", "time"}, details);
    add_table(dump, "timegroups_groups", {"id", "description"}, groups);
    DumpContext context(dump);
    Plan plan;
    read_days_off(context, plan, {{"1", "quolix/closed"}});
    return plan;
}

std::string not_a_day(std::string_view time) {
    return "the holiday " + std::string(time) + " is not a day of a month this system can read";
}
std::string moves(std::string_view time, std::string_view weekdays) {
    return "the day off " + std::string(time) + " falls only on " + std::string(weekdays) +
           " among its dates, so its date moves from year to year; here a day off is one date that comes back every "
           "year, so it was left behind: add each year's date under Coming in, Days off";
}
// The steps of every day of a month of `days` days, named after `name`.
std::string each_day(const std::string& name, int days, const std::string& month) {
    std::string steps;
    for (int day = 1; day <= days; ++day) {
        steps += name + " (" + std::to_string(day) + ". " + month + ")@" + std::to_string(day) + "." + month + ";";
    }
    return steps;
}
// The steps of one day in every month, in a group without a description.
std::string each_month(const std::string& day) {
    std::string steps;
    for (const char* month : {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"}) {
        steps += day + ". " + month + " (" + day + ". " + month + ")@" + day + "." + month + ";";
    }
    return steps;
}

TEST(FreePbxDaysOff, DatedEntriesBecomeOneHolidayPerDay) {
    const Rows christmas = {{"1", "Christmas"}};
    struct Case {
        std::string label;
        std::vector<std::string> entries;
        Rows groups;
        std::string steps;
        std::vector<std::string> notes;
    } cases[] = {
        {"one day", {"*|*|25|dec"}, christmas, "Christmas@25.dec;", {}},
        {"three days", {"*|*|24-26|dec"}, christmas,
         "Christmas (24. dec)@24.dec;Christmas (25. dec)@25.dec;Christmas (26. dec)@26.dec;", {}},
        {"overlapping entries name each day once", {"*|*|25-26|dec", "*|*|24-27|dec", "*|*|26|dec"}, christmas,
         "Christmas (25. dec)@25.dec;Christmas (26. dec)@26.dec;Christmas (24. dec)@24.dec;Christmas (27. dec)@27.dec;",
         {}},
        {"one day twice is one day", {"*|*|25|dec", "*|*|25|DEC"}, christmas, "Christmas@25.dec;", {}},
        {"two entries", {"*|*|25|dec", "*|*|1|jan"}, {{"1", "Closed"}}, "Closed (25. dec)@25.dec;Closed (1. jan)@1.jan;",
         {}},
        {"no group row", {"*|*|25|dec", "*|*|1|jan"}, {}, "25. dec (25. dec)@25.dec;1. jan (1. jan)@1.jan;", {}},
        {"no group row, one day", {"*|*|25|dec"}, {}, "25. dec@25.dec;", {}},
        {"a description of blanks", {"*|*|25|dec"}, {{"1", "  "}}, "  @25.dec;", {}},
        {"upper case month and a plus", {"*|*|25|DEC", "*|*|+7|may"}, christmas,
         "Christmas (25. dec)@25.dec;Christmas (7. may)@7.may;", {}},
        {"a list of days", {"*|*|24&26|dec"}, christmas, "Christmas (24. dec)@24.dec;Christmas (26. dec)@26.dec;", {}},
        {"every weekday among the dates", {"*|mon-sun|24-25|dec"}, christmas,
         "Christmas (24. dec)@24.dec;Christmas (25. dec)@25.dec;", {}},
        {"a weekday among the dates",
         {"*|sat|25|dec", "*|fri|1-7|jul"},
         christmas,
         "",
         {moves("*|sat|25|dec", "sat"), moves("*|fri|1-7|jul", "fri")}},
        {"a time zone", {"*|*|25|dec|Europe/Berlin"}, christmas, "Christmas@25.dec;",
         {"the days off *|*|25|dec|Europe/Berlin kept the time zone Europe/Berlin; here a day off begins and ends at "
          "midnight on the server's clock"}},
        {"more fields than Asterisk reads", {"*|*|25|dec|x|y"}, christmas, "",
         {"the day off *|*|25|dec|x|y has more fields than Asterisk reads (times, weekdays, days, months and a time "
          "zone), so it never matched on the old box and was left behind"}},
        {"office hours", {"08:00-17:00|mon-fri|*|*"}, christmas, "", {}},
        {"a day of each month in two months", {"*|*|25|dec-jan"}, christmas,
         "Christmas (25. dec)@25.dec;Christmas (25. jan)@25.jan;", {}},
        {"the days over the month's end",
         {"*|*|30-2|dec-jan"},
         christmas,
         "Christmas (30. dec)@30.dec;Christmas (31. dec)@31.dec;Christmas (1. dec)@1.dec;Christmas (2. dec)@2.dec;"
         "Christmas (30. jan)@30.jan;Christmas (31. jan)@31.jan;Christmas (1. jan)@1.jan;Christmas (2. jan)@2.jan;",
         {"the days off *|*|30-2|dec-jan run over the end of the month, and the old box took the days 30-2 in each of "
          "dec-jan: the end of the month and its beginning, 8 days in all, which come over so"}},
        {"a whole month", {"*|*|*|feb"}, christmas, each_day("Christmas", 29, "feb"), {}},
        {"an empty field is any", {"*|*||feb"}, christmas, each_day("Christmas", 29, "feb"), {}},
        {"no month is every month", {"*|*|25"}, {}, each_month("25"), {}},
        {"part of a day", {"08:00-12:00|*|24|dec"}, christmas, "",
         {"the day off 08:00-12:00|*|24|dec covers part of a day; here a day off is the whole day, so it was left "
          "behind"}},
        {"a whole day written as hours", {"00:00-23:59|*|24|dec"}, christmas, "Christmas@24.dec;", {}},
        {"not a day",
         {"*|*|0|dec", "*|*|32|dec", "*|*|x|dec", "*|*|4294967296|dec", "*|*|31|jun", "*|*|24|xyz"},
         christmas,
         "",
         {not_a_day("*|*|0|dec"), not_a_day("*|*|32|dec"), not_a_day("*|*|x|dec"), not_a_day("*|*|4294967296|dec"),
          not_a_day("*|*|31|jun"), not_a_day("*|*|24|xyz")}},
        {"a list with a day Asterisk passed over", {"*|*|x&25|dec"}, christmas, "Christmas@25.dec;",
         {"the days off *|*|x&25|dec name x, which Asterisk could not read and passed over, so they are left out here "
          "too"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rows details;
        for (const std::string& entry : c.entries) details.push_back({"1", entry});
        const Plan plan = read_reached(details, c.groups);
        EXPECT_EQ(step_names(plan), c.steps);
        EXPECT_EQ(plan.skipped, c.notes);
        for (const Step& step : plan.steps) EXPECT_EQ(step.arguments.at("holiday_announcement"), "quolix/closed");
    }
    const Plan plan = read_reached({{"1", "*|*|25|dec"}}, christmas);
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].what, "holiday Christmas on 25 dec");
}

TEST(FreePbxDaysOff, OnlyGroupsSomethingReachesBecomeHolidays) {
    // Time condition n uses group n, and each is dated.
    SqlDump dump;
    add_table(dump, "incoming", {"extension", "destination"},
              {{"1", "timeconditions,3,1"}, {"2", "timeconditions,12abc timeconditions,x timeconditions,"}});
    add_table(dump, "timeconditions", {"timeconditions_id", "time", "truegoto", "falsegoto"},
              {{"3", "3", "timeconditions,4,1", ""},
               {"4", "4", "", ""},
               {"12", "12", "", ""},
               {"8", "8", "", ""},
               {"9", "9", "timeconditions,9,1", ""},  // reached only from its own row
               {"10", "10", "", ""}});
    add_table(dump, "timegroups_details", {"timegroupid", "time"},
              {{"9", "*|*|32|dec"}, {"3", "*|*|1|jan"}, {"4", "*|*|2|jan"}, {"12", "*|*|3|jan"}, {"8", "*|*|4|jan"},
               {"10", "*|*|5|jan"}, {"9", "*|*|6|jan"}});
    add_table(dump, "timegroups_groups", {"id", "description"}, {{"10", "Summer"}});
    DumpContext context(dump);
    context.custom_gotos["custom-night"] = "timeconditions,8,1";

    EXPECT_EQ(reached_time_conditions(context), (std::set<std::string, std::less<>>{"12", "3", "4", "8"}));

    Plan plan;
    read_days_off(context, plan, {});
    EXPECT_EQ(step_names(plan), "1. jan@1.jan;2. jan@2.jan;3. jan@3.jan;4. jan@4.jan;");
    const std::string unreached =
        " were on a time group nothing on the old box reaches, so they closed nothing there; a day off here closes "
        "every number, so they were left behind";
    // One note per group, «10» before «9»; the bad date of group 9 gives no note of its own. The
    // routes of numbers 1 and 2 lead nowhere and are not carried, so no note says the days off
    // now close number 2, which rings nothing here at all.
    EXPECT_EQ(plan.skipped, (std::vector<std::string>{"the days off in Summer" + unreached,
                                                      "the days off in time group 9" + unreached}));
}


// A hotel: the main number and the room service pass the hotel's holidays before the reception's
// hours; the restaurant's number passes its own rest days before the restaurant's hours. On the
// old box the rest days closed only the restaurant; here a day off closes every number, so only
// the main numbers' days off come over and the restaurant's are noted with its number, as is the
// restaurant's number, which the hotel's holidays now close too. The fax number, which hung up on
// every day and is left behind, is not said to ring on any day.
TEST(FreePbxDaysOff, OnlyTheMainNumbersDaysOffComeOver) {
    SqlDump dump;
    add_table(dump, "incoming", {"extension", "destination"},
              {{"4930100", "timeconditions,1,1"}, {"4930300", "timeconditions,3,1"}, {"4930200", "app-announcement-1,s,1"},
               {"4930301", "timeconditions,5,1"}});
    add_table(dump, "announcement", {"announcement_id", "post_dest"}, {{"1", "timeconditions,1,1"}});
    add_table(dump, "timeconditions", {"timeconditions_id", "displayname", "time", "truegoto", "falsegoto"},
              {{"1", "Feiertage", "1", "app-blackhole,hangup,1", "timeconditions,2,1"},
               {"2", "Rezeption", "2", "ext-local,101,1", "ext-local,102,1"},
               {"3", "Ruhetage", "3", "app-blackhole,hangup,1", "timeconditions,4,1"},
               {"4", "Restaurant", "4", "ext-local,301,1", "ext-local,101,1"},
               {"5", "Fax", "3", "app-blackhole,hangup,1", "app-blackhole,hangup,1"}});
    add_table(dump, "timegroups_details", {"timegroupid", "time"},
              {{"1", "*|*|25|dec"}, {"2", "06:30-22:30|*|*|*"}, {"3", "*|*|2|jan"}, {"4", "11:00-22:00|*|*|*"}});
    add_table(dump, "timegroups_groups", {"id", "description"}, {{"1", "Feiertage"}, {"3", "Ruhetage K\u00fcche"}});
    DumpContext context(dump);

    // The schedules the time conditions of hours make before the days off are read: a number
    // keeping one closes on a day off.
    Plan plan;
    for (const char* name : {"Rezeption", "Restaurant"}) {
        add_step(plan, name, "schedule.add",
                 {{"schedule_name", name}, {"hours_from", "11:00"}, {"hours_to", "22:00"}, {"hours_days", "mon-sun"},
                  {"closed_target", "101"}});
    }
    read_days_off(context, plan, {});
    std::erase_if(plan.steps, [](const Step& step) { return step.action == "schedule.add"; });
    EXPECT_EQ(step_names(plan), "Feiertage@25.dec;");
    EXPECT_EQ(plan.skipped, (std::vector<std::string>{
                                "the days off in Ruhetage K\u00fcche closed only 4930300, 4930301 on the old box; here a day off "
                                "closes every number, the main numbers too, so they were left behind and 4930300 rings "
                                "on them as on any other day",
                                "the days off in Feiertage closed only 4930100, 4930200 on the old box; here a day off "
                                "closes every number, so on them 4930300 no longer rings as on any other day but goes "
                                "where it goes outside its hours"}));
}

// A school: the main number passes the holidays, whose announcement hangs up, before the
// office's hours, which go to the secretaries' group outside them; the after-school care's number
// has hours of its own and never passed the holidays. Here a day off closes both and goes on to
// the closed target after its announcement: the notes name each number and where it goes.
TEST(FreePbxDaysOff, NumbersTheDaysOffNowCloseOrSendOnAreNamed) {
    const nlohmann::json plan = read_dump_plan(R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('201','Sekretariat'),('202','Hort');
INSERT INTO `ringgroups` (`grpnum`, `description`, `grptime`, `grplist`, `postdest`) VALUES ('600','Sekretariat','20','201','');
INSERT INTO `recordings` (`id`, `displayname`, `filename`) VALUES (1,'Ferien','custom/ferien');
INSERT INTO `announcement` (`announcement_id`, `description`, `recording_id`, `post_dest`) VALUES
(1,'Ferien',1,'app-blackhole,hangup,1'),(2,'Ferien Hort',1,'ext-local,202,1');
INSERT INTO `timegroups_groups` (`id`, `description`) VALUES (1,'Schulferien'),(2,'Unterricht'),(3,'Hort'),(4,'Hortferien');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES (1,'*|*|24|dec'),(1,'*|*|27|dec'),
(2,'07:30-15:30|mon-fri|*|*'),(3,'11:00-17:00|mon-fri|*|*'),(4,'*|*|2|jan');
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(1,'Schulferien',1,'app-announcement-1,s,1','timeconditions,2,1'),
(2,'Unterricht',2,'ext-local,201,1','ext-group,600,1'),
(3,'Hort',3,'ext-local,202,1','app-blackhole,hangup,1'),
(4,'Hortferien',4,'app-announcement-2,s,1','timeconditions,1,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4930500','Schule','timeconditions,1,1',''),('4930501','Hort','timeconditions,3,1',''),
('4930502','Schule Zweitnummer','timeconditions,4,1','');
)");
    ASSERT_FALSE(plan.is_null());
    const std::vector<std::string> notes = plan.at("skipped").get<std::vector<std::string>>();
    const auto has = [&](const std::string& note) { return std::find(notes.begin(), notes.end(), note) != notes.end(); };
    EXPECT_TRUE(has("the days off in Schulferien closed only 4930500, 4930502 on the old box; here a day off closes "
                    "every number, so on them 4930501 no longer rings as on any other day but goes where it goes outside "
                    "its hours"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(has("on the days off in Schulferien the old box played its announcement and hung up; here a day off "
                    "goes on where the number goes outside its hours, after the day off's own announcement, so on "
                    "them 4930500 reaches 600, 4930502 reaches 600"))
        << ::testing::PrintToString(notes);
    // Hortferien went on to the care's phone after its announcement, so no number is said to hang up there.
    for (const std::string& note : notes) EXPECT_EQ(note.find("in Hortferien the old box"), std::string::npos) << note;
}

// Days off whose dates all stay behind (the first Friday in July, whose date moves from year to
// year) close nothing here, so no note says where a number goes on them.
TEST(FreePbxDaysOff, DaysOffLeftBehindAreNotSpokenOfAsDaysOff) {
    const nlohmann::json plan = read_dump_plan(R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('201','Sekretariat');
INSERT INTO `ringgroups` (`grpnum`, `description`, `grptime`, `grplist`, `postdest`) VALUES ('600','Sekretariat','20','201','');
INSERT INTO `timegroups_groups` (`id`, `description`) VALUES (1,'Schulferien'),(2,'Unterricht');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES (1,'*|fri|1-7|jul'),(2,'07:30-15:30|mon-fri|*|*');
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(1,'Schulferien',1,'app-blackhole,hangup,1','timeconditions,2,1'),
(2,'Unterricht',2,'ext-local,201,1','ext-group,600,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4930500','Schule','timeconditions,1,1','');
)");
    ASSERT_FALSE(plan.is_null());
    const std::vector<std::string> notes = plan.at("skipped").get<std::vector<std::string>>();
    EXPECT_NE(std::find(notes.begin(), notes.end(), moves("*|fri|1-7|jul", "fri")), notes.end())
        << ::testing::PrintToString(notes);
    for (const std::string& note : notes) EXPECT_EQ(note.find("on the days off in Schulferien"), std::string::npos) << note;
}

// A plumber's office: the main number passes the holidays before the office hours; the on-call
// number goes through a time condition open around the clock to the on-call group, and the
// dispatcher's number straight to the dispatcher, neither past a holiday check, so the old box
// rang both on the days off. Here each keeps a schedule of its own open all day whose closed
// target, which a day off reaches, is what it rings; only the main number closes on them.
TEST(FreePbxDaysOff, NumbersWithNoDaysOffInFrontRingOnThemToo) {
    const nlohmann::json plan = read_dump_plan(R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('201','Buero'),('202','Disposition'),('203','Meister');
INSERT INTO `ringgroups` (`grpnum`, `description`, `grptime`, `grplist`, `postdest`) VALUES ('600','Notdienst','20','203','');
INSERT INTO `timegroups_groups` (`id`, `description`) VALUES (1,'Feiertage'),(2,'Buero'),(3,'Immer');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES (1,'*|*|25|dec'),(2,'07:00-16:00|mon-fri|*|*'),
(3,'00:00-23:59|*|*|*');
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(1,'Feiertage',1,'app-blackhole,hangup,1','timeconditions,2,1'),
(2,'Buero',2,'ext-local,201,1','ext-group,600,1'),
(3,'Notdienst',3,'ext-group,600,1','app-blackhole,hangup,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4930600','Zentrale','timeconditions,1,1',''),('4930601','Notruf','timeconditions,3,1',''),
('4930602','Disposition','ext-local,202,1','');
)");
    ASSERT_FALSE(plan.is_null());
    std::map<std::string, std::string> kept;
    std::map<std::string, std::string> closed_targets;
    for (const nlohmann::json& step : plan.at("steps")) {
        const nlohmann::json& arguments = step.at("arguments");
        if (step.at("action") == "inbound.add") kept[arguments.at("inbound_did")] = arguments.at("inbound_schedule");
        if (step.at("action") == "schedule.add") {
            closed_targets[arguments.at("schedule_name")] = arguments.at("closed_target");
        }
    }
    EXPECT_EQ(kept, (std::map<std::string, std::string>{{"4930600", "Buero"},
                                                         {"4930601", "At any hour to 600"},
                                                         {"4930602", "At any hour to 202"}}));
    EXPECT_EQ(closed_targets.at("At any hour to 600"), "600");
    EXPECT_EQ(closed_targets.at("At any hour to 202"), "202");
    EXPECT_EQ(closed_targets.at("Buero"), "600");

    const std::vector<std::string> notes = plan.at("skipped").get<std::vector<std::string>>();
    const auto has = [&](const std::string& note) { return std::find(notes.begin(), notes.end(), note) != notes.end(); };
    EXPECT_TRUE(has("inbound route 4930601 Notruf went through Notdienst, open around the clock, with no days off in "
                    "front of it; here it keeps At any hour to 600, which is open all day every day and rings 600 on the "
                    "days off as well"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(has("inbound route 4930602 Disposition: it rang at any hour, with no time condition in front; here it "
                    "keeps At any hour to 202, which is open all day every day and rings 202 on the days off as well"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(has("schedule Notdienst comes over, but no number of this plan keeps it, so it opens and closes nothing "
                    "until a number is given it"))
        << ::testing::PrintToString(notes);
    // Neither is said to close on the days off.
    for (const std::string& note : notes) {
        EXPECT_EQ(note.find("no longer ring"), std::string::npos) << note;
        EXPECT_EQ(note.find("do not ring on"), std::string::npos) << note;
        EXPECT_EQ(note.find("does not ring on"), std::string::npos) << note;
    }
}

// The days off a group leaves behind for one reason are named in one note, so a group of a
// dozen afternoons reads as one thing to do; those left behind for different reasons, or moving
// on different weekdays, stay apart, and the whole days come over.
TEST(FreePbxDaysOff, DaysOffLeftBehindAlikeAreNamedInOneNote) {
    const nlohmann::json plan = read_dump_plan(R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('201','Empfang');
INSERT INTO `incoming` (`extension`, `description`, `destination`) VALUES ('0301234','Zentrale','timeconditions,3,1');
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(3,'Feiertage',1,'app-blackhole,hangup,1','ext-local,201,1');
INSERT INTO `timegroups_groups` (`id`, `description`) VALUES (1,'Feiertage');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES (1,'*|*|25|dec'),(1,'12:00-23:59|*|24|dec'),
(1,'*|fri|1-7|jul'),(1,'12:00-23:59|*|31|dec'),(1,'*|mon|1-7|sep'),(1,'*|fri|1-7|dec');
)");
    ASSERT_FALSE(plan.is_null());
    std::vector<std::string> days_off;
    for (const nlohmann::json& step : plan.at("steps")) {
        if (step.at("action") == "holiday.add") days_off.push_back(step.at("arguments").at("holiday_day"));
    }
    EXPECT_EQ(days_off, std::vector<std::string>{"25"}) << plan.dump(1);
    std::vector<std::string> notes;
    for (const std::string& note : plan.at("skipped").get<std::vector<std::string>>()) {
        if (note.starts_with("the day")) notes.push_back(note);
    }
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "the days off 12:00-23:59|*|24|dec, 12:00-23:59|*|31|dec cover part of a day; here a day off "
                         "is the whole day, so they were left behind",
                         "the days off *|fri|1-7|jul, *|fri|1-7|dec fall only on fri among their dates, so their dates "
                         "move from year to year; here a day off is one date that comes back every year, so they were "
                         "left behind: add each year's date under Coming in, Days off",
                         moves("*|mon|1-7|sep", "mon"),
                     }));
}

}  // namespace
}  // namespace quolix::moving
