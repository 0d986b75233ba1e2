// What only the whole plan shows: a number routed twice keeps its first way, days off sharing a
// date, a schedule open around the clock that the days off close, and recordings nothing plays.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "moving/plan.hpp"
#include "moving/plan_whole.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

void add_number(Plan& plan, const std::string& did, const std::string& target, const std::string& schedule = "") {
    add_step(plan, "number " + did + " rings " + target, "inbound.add",
             {{"inbound_did", did}, {"inbound_target", target}, {"inbound_announcement", ""}, {"inbound_schedule", schedule}});
}

void add_day_off(Plan& plan, const std::string& name, const std::string& day, const std::string& announcement) {
    add_step(plan, "holiday " + name + " on " + day + " dec", "holiday.add",
             {{"holiday_name", name}, {"holiday_day", day}, {"holiday_month", "dec"}, {"holiday_announcement", announcement}});
}

std::vector<std::string> shown_steps(const Plan& plan) {
    std::vector<std::string> steps;
    for (const Step& step : plan.steps) steps.push_back(step.what);
    return steps;
}

// Carried over, the second step of one number is refused: it stays behind, and the note names both.
TEST(WholePlan, ANumberRoutedTwiceKeepsItsFirstWay) {
    Plan plan;
    add_number(plan, "0301", "200");
    add_number(plan, "0302", "201");
    add_number(plan, "0301", "202");
    settle_whole_plan(plan);
    EXPECT_EQ(shown_steps(plan), (std::vector<std::string>{"number 0301 rings 200", "number 0302 rings 201"}));
    EXPECT_EQ(plan.skipped, (std::vector<std::string>{"number 0301 is routed twice, and a number has one way here: number "
                                                      "0301 rings 200 is carried over, number 0301 rings 202 is not"}));
}

// Two days off of one date play one announcement; the same one twice, or one without, is no loss.
TEST(WholePlan, DaysOffOnOneDateWithAnnouncementsOfTheirOwnAreNoted) {
    Plan plan;
    add_day_off(plan, "Heiligabend", "24", "quolix/heiligabend");
    add_day_off(plan, "Betriebsferien (24. dec)", "24", "quolix/ferien");
    add_day_off(plan, "Weihnachten", "25", "quolix/ferien");
    add_day_off(plan, "Betriebsferien (25. dec)", "25", "quolix/ferien");
    add_day_off(plan, "Silvester", "31", "quolix/silvester");
    add_day_off(plan, "Betriebsferien (31. dec)", "31", "");
    settle_whole_plan(plan);
    EXPECT_EQ(plan.skipped,
              (std::vector<std::string>{
                  "the days off Heiligabend, Betriebsferien (24. dec) are all on 24 dec, each with an announcement of its "
                  "own; a day plays one announcement here, so on that date callers hear at most one of them, and none "
                  "until its recording is there"}));
}

// A schedule open at every hour closes on the days off all the same: the numbers keeping it are
// named; the plan's own any-hour schedule says so where it is made.
TEST(WholePlan, AScheduleOpenAroundTheClockSaysTheDaysOffCloseIt) {
    Plan plan;
    add_day_off(plan, "Weihnachten", "25", "");
    add_step(plan, "schedule Bereitschaft", "schedule.add",
             {{"schedule_name", "Bereitschaft"}, {"hours_from", "00:00"}, {"hours_to", "23:59"}, {"hours_days", "mon-sun"}});
    add_step(plan, "schedule Büro", "schedule.add",
             {{"schedule_name", "Büro"}, {"hours_from", "08:00"}, {"hours_to", "17:00"}, {"hours_days", "mon-fri"}});
    add_number(plan, "0309", "250", "Bereitschaft");
    add_number(plan, "0301", "200", "Büro");
    // Its day off goes on to its closed target, which is what it rings anyway: nothing to say.
    add_step(plan, "schedule Notdienst", "schedule.add",
             {{"schedule_name", "Notdienst"}, {"hours_from", "00:00"}, {"hours_to", "23:59"}, {"hours_days", "mon-sun"},
              {"closed_target", "260"}});
    add_number(plan, "0310", "260", "Notdienst");
    settle_whole_plan(plan);
    EXPECT_EQ(plan.skipped, (std::vector<std::string>{
                                "schedule Bereitschaft is open around the clock, but the days off close it as they close "
                                "every schedule here, so 0309 does not ring on 25 dec, where the old box rang it on those "
                                "days too"}));
}

// A recording that only days off left behind played, or only a menu without a key, plays nowhere.
TEST(WholePlan, RecordingsNothingPlaysAreNoted) {
    Plan plan;
    add_sound(plan, "gone", "gone.wav");
    add_sound(plan, "lonely", "lonely.wav");
    add_sound(plan, "main", "main.wav");
    add_step(plan, "menu 8001", "menu.add", {{"menu_number", "8001"}, {"menu_announcement", "quolix/lonely"}});
    add_step(plan, "menu 8002", "menu.add", {{"menu_number", "8002"}, {"menu_announcement", "quolix/main"}});
    add_step(plan, "menu 8002: 1 goes to 200", "menu.choice",
             {{"choice_menu", "8002"}, {"choice_digit", "1"}, {"choice_target", "200"}});
    settle_whole_plan(plan);
    EXPECT_EQ(plan.skipped,
              (std::vector<std::string>{
                  "recording gone is asked for, but nothing that comes over plays it: what played it stayed behind",
                  "recording lonely is asked for, but it plays only in menu 8001, which has no key yet: the dial plan "
                  "leaves a menu without a key out, so the recording plays nowhere until one is given"}));
}

// A number that rings its schedule's closed target rings on the days off too, but after the day
// off's own announcement: said where a day off has one.
TEST(WholePlan, AnAnnouncedDayOffBeforeANumberThatRingsOnItIsNamed) {
    Plan plan;
    add_day_off(plan, "Weihnachten", "25", "quolix/weihnachten");
    add_day_off(plan, "Silvester", "31", "");
    add_step(plan, "schedule Notdienst", "schedule.add",
             {{"schedule_name", "Notdienst"}, {"hours_from", "00:00"}, {"hours_to", "23:59"}, {"hours_days", "mon-sun"},
              {"closed_target", "260"}});
    add_number(plan, "0310", "260", "Notdienst");
    settle_whole_plan(plan);
    EXPECT_EQ(plan.skipped, (std::vector<std::string>{
                                "schedule Notdienst rings 0310 on the days off as the old box did, but on 25 dec callers "
                                "first hear that day off's own announcement, which the old box did not play for it"}));
}

// A schedule no number keeps opens and closes nothing: it is named as such.
TEST(WholePlan, AScheduleNoNumberKeepsIsNamed) {
    Plan plan;
    add_step(plan, "schedule Büro", "schedule.add", {{"schedule_name", "Büro"}});
    add_step(plan, "schedule Nacht", "schedule.add", {{"schedule_name", "Nacht"}});
    add_number(plan, "0301", "200", "Büro");
    add_number(plan, "0302", "200");
    settle_whole_plan(plan);
    EXPECT_EQ(plan.skipped, (std::vector<std::string>{
                                "schedule Nacht comes over, but no number of this plan keeps it, so it opens and closes "
                                "nothing until a number is given it"}));
}

}  // namespace
}  // namespace quolix::moving
