#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "3cx_fixture.hpp"

namespace quolix::moving {
namespace {

using namespace test_3cx;

// A tenant whose groups list the holidays given, one group per text.
std::string groups(const std::vector<std::string>& holidays_per_group) {
    std::string text = "<Groups>";
    for (const std::string& holidays : holidays_per_group) {
        text += "<Group><Name>G</Name><OfficeHolidays>" + holidays + "</OfficeHolidays></Group>";
    }
    return text + "</Groups>";
}

std::string holiday(const std::string& name, const std::string& fields) {
    return "<OfficeHoliday><Name>" + name + "</Name>" + fields + "</OfficeHoliday>";
}

Step day_off(const std::string& name, int day, const std::string& month, const std::string& announcement = "") {
    return step("holiday " + name + " on " + std::to_string(day) + " " + month, "holiday.add",
                {{"holiday_name", name},
                 {"holiday_day", std::to_string(day)},
                 {"holiday_month", month},
                 {"holiday_announcement", announcement}});
}

// The notes after the office hours' note, which the holidays follow.
std::vector<std::string> holiday_notes(const Plan& plan) {
    std::vector<std::string> notes;
    for (const std::string& note : plan.skipped) {
        if (note != open_at_all_hours) notes.push_back(note);
    }
    return notes;
}

// The note of a holiday meant for some years only, which here comes back every year.
std::string one_year(const std::string& name, const std::string& years) {
    return "the day off " + name + " was for " + years +
           " only; here a day off comes back every year on its date, so it closes the office on that date in the years "
           "after as well: remove it under Coming in, Days off, once it is over";
}

struct HolidayCase {
    std::string label;
    std::string fields;
    std::vector<Step> steps;
    std::vector<std::string> notes;
};

// A day off here is a whole day. A holiday that begins or ends within a day leaves that day
// behind, said so in a note, and carries the whole days it covers.
TEST(ThreeCxHolidays, ADayAHolidayCoversOnlyPartOfIsLeftBehindWithANote) {
    const std::string x = "Xmas";
    const std::string whole_day = "; here a day off is a whole day, so that day was left behind and the numbers ring on it as on any other day";
    const std::string recurrent = "<IsRecurrent>True</IsRecurrent>";
    const std::vector<HolidayCase> cases = {
        {"from noon on its one day", "<Day>24</Day><Month>12</Month><TimeOfStartDate>12:00:00</TimeOfStartDate>" + recurrent,
         {},
         {"the day off Xmas covers only 12:00 to 24:00 of 24 dec" + whole_day}},
        {"from noon on its first day, written as a duration",
         "<Day>24</Day><Month>12</Month><DayEnd>26</DayEnd><MonthEnd>12</MonthEnd><TimeOfStartDate>PT12H</TimeOfStartDate>" +
             recurrent,
         {day_off("Xmas (25. dec)", 25, "dec"), day_off("Xmas (26. dec)", 26, "dec")},
         {"the day off Xmas covers only 12:00 to 24:00 of 24 dec" + whole_day}},
        {"until half past one on its last day",
         "<Day>30</Day><Month>12</Month><DayEnd>31</DayEnd><MonthEnd>12</MonthEnd><TimeOfStartDate>00:00:00"
         "</TimeOfStartDate><TimeOfEndDate>13:30:00</TimeOfEndDate>" +
             recurrent,
         {day_off("Xmas (30. dec)", 30, "dec")},
         {"the day off Xmas covers only 00:00 to 13:30 of 31 dec" + whole_day}},
        {"the whole day, written out",
         "<Day>24</Day><Month>12</Month><TimeOfStartDate>00:00:00</TimeOfStartDate><TimeOfEndDate>23:59:00"
         "</TimeOfEndDate>" +
             recurrent,
         {day_off("Xmas", 24, "dec")},
         {}},
        // Meant for one year to come only: no day off is made, so none is to be removed later,
        // and its prompt is not asked for.
        {"from noon on its one day, one year only",
         "<Day>24</Day><Month>12</Month><TimeOfStartDate>2026-12-24T12:00:00</TimeOfStartDate><Year>2026</Year>"
         "<HolidayPrompt>heiligabend.wav</HolidayPrompt>",
         {},
         {"the day off Xmas covers only 12:00 to 24:00 of 24 dec" + whole_day}},
        {"from noon on its first day, one year only",
         "<Day>24</Day><Month>12</Month><DayEnd>25</DayEnd><MonthEnd>12</MonthEnd><TimeOfStartDate>12:00:00"
         "</TimeOfStartDate><Year>2026</Year>",
         {day_off("Xmas (25. dec)", 25, "dec")},
         {"the day off Xmas covers only 12:00 to 24:00 of 24 dec" + whole_day, one_year("Xmas", "2026")}},
    };
    for (const HolidayCase& c : cases) {
        const Plan plan = read_plan(configuration(groups({holiday(x, c.fields)})));
        EXPECT_EQ(plan.steps, c.steps) << c.label;
        EXPECT_EQ(holiday_notes(plan), c.notes) << c.label;
        EXPECT_TRUE(plan.sounds.empty()) << c.label;
    }
}

TEST(ThreeCxHolidays, EachDayOfAHolidayBecomesAYearlyDayOff) {
    const std::string x = "Xmas";
    const std::vector<HolidayCase> cases = {
        {"one day", "<Day>24</Day><Month>12</Month><IsRecurrent>True</IsRecurrent><Year>2001</Year>",
         {day_off(x, 24, "dec")}, {}},
        {"ends 0", "<Day>+24</Day><Month>012</Month><DayEnd>0</DayEnd><MonthEnd>12</MonthEnd><IsRecurrent>True</IsRecurrent>",
         {day_off(x, 24, "dec")}, {}},
        {"three days", "<Day>24</Day><Month>12</Month><DayEnd>26</DayEnd><MonthEnd>12</MonthEnd><IsRecurrent>True</IsRecurrent>",
         {day_off("Xmas (24. dec)", 24, "dec"), day_off("Xmas (25. dec)", 25, "dec"), day_off("Xmas (26. dec)", 26, "dec")},
         {}},
        {"turn of the year", "<Day>30</Day><Month>12</Month><DayEnd>2</DayEnd><MonthEnd>1</MonthEnd><IsRecurrent>True</IsRecurrent>",
         {day_off("Xmas (30. dec)", 30, "dec"), day_off("Xmas (31. dec)", 31, "dec"), day_off("Xmas (1. jan)", 1, "jan"),
          day_off("Xmas (2. jan)", 2, "jan")},
         {}},
        {"leap day", "<Day>28</Day><Month>2</Month><DayEnd>1</DayEnd><MonthEnd>3</MonthEnd><IsRecurrent>True</IsRecurrent>",
         {day_off("Xmas (28. feb)", 28, "feb"), day_off("Xmas (29. feb)", 29, "feb"), day_off("Xmas (1. mar)", 1, "mar")},
         {}},
        {"month 13", "<Day>24</Day><Month>13</Month><IsRecurrent>True</IsRecurrent>", {},
         {"the day off Xmas is not on a date this system can read"}},
        {"day 0", "<Day>0</Day><Month>12</Month><IsRecurrent>True</IsRecurrent>", {},
         {"the day off Xmas is not on a date this system can read"}},
        {"past", "<Day>24</Day><Month>12</Month><Year>2025</Year><YearEnd>2020</YearEnd>", {},
         {"the day off Xmas was for 2025 only and is past"}},
        {"later this year", "<Day>24</Day><Month>12</Month><Year>2026</Year><IsRecurrent>true</IsRecurrent>",
         {day_off(x, 24, "dec")},
         {one_year("Xmas", "2026")}},
        {"years to come", "<Day>24</Day><Month>12</Month><Year>2024</Year><YearEnd>2030</YearEnd>", {day_off(x, 24, "dec")},
         {one_year("Xmas", "2024 to 2030")}},
        {"no year", "<Day>24</Day><Month>12</Month><Year>soon</Year>", {day_off(x, 24, "dec")},
         {"the day off Xmas was for one year only, and the backup does not say which; here a day off comes back every "
          "year on its date: remove it under Coming in, Days off, once it is over"}},
        {"earlier this year is past", "<Day>2</Day><Month>1</Month><DayEnd>8</DayEnd><MonthEnd>1</MonthEnd><Year>2026</Year>",
         {}, {"the day off Xmas was for 2026 only and is past"}},
        {"today is not past", "<Day>15</Day><Month>6</Month><IsRecurrent>False</IsRecurrent><Year>2026</Year>",
         {day_off(x, 15, "jun")}, {one_year("Xmas", "2026")}},
        {"yesterday is", "<Day>14</Day><Month>6</Month><IsRecurrent>False</IsRecurrent><Year>2026</Year>", {},
         {"the day off Xmas was for 2026 only and is past"}},
        {"over last turn of the year, past", "<Day>30</Day><Month>12</Month><DayEnd>2</DayEnd><MonthEnd>1</MonthEnd><Year>2025</Year>",
         {}, {"the day off Xmas was for 2025 only and is past"}},
        {"over the coming turn of the year", "<Day>31</Day><Month>12</Month><DayEnd>1</DayEnd><MonthEnd>1</MonthEnd><Year>2026</Year>",
         {day_off("Xmas (31. dec)", 31, "dec"), day_off("Xmas (1. jan)", 1, "jan")}, {one_year("Xmas", "2026 to 2027")}},
        {"Easter of next year moves", "<Day>26</Day><Month>3</Month><DayEnd>29</DayEnd><MonthEnd>3</MonthEnd><Year>2027</Year>",
         {day_off("Xmas (26. mar)", 26, "mar"), day_off("Xmas (27. mar)", 27, "mar"), day_off("Xmas (28. mar)", 28, "mar"),
          day_off("Xmas (29. mar)", 29, "mar")},
         {one_year("Xmas", "2027"),
          "the day off Xmas is Good Friday of 2027, Easter Sunday of 2027, Easter Monday of 2027, a day whose date moves "
          "from year to year; here it stays fixed to that date, so the next year's date needs a day off of its own"}},
        {"Repentance Day moves too", "<Day>17</Day><Month>11</Month><Year>2027</Year>", {day_off(x, 17, "nov")},
         {one_year("Xmas", "2027"),
          "the day off Xmas is Repentance Day of 2027, a day whose date moves from year to year; here it stays fixed to "
          "that date, so the next year's date needs a day off of its own"}},
        {"a yearly day on a moving date is as it was", "<Day>26</Day><Month>3</Month><Year>2027</Year><IsRecurrent>True</IsRecurrent>",
         {day_off(x, 26, "mar")}, {}},
    };
    for (const HolidayCase& c : cases) {
        const Plan plan = read_plan(configuration(groups({holiday(x, c.fields)})));
        EXPECT_EQ(plan.steps, c.steps) << c.label;
        EXPECT_EQ(holiday_notes(plan), c.notes) << c.label;
    }
}

TEST(ThreeCxHolidays, AWalkThatNeverMeetsItsLastDayStopsAfterAYear) {
    const Plan plan = read_plan(configuration(
        groups({holiday("Long", "<Day>1</Day><Month>4</Month><DayEnd>31</DayEnd><MonthEnd>4</MonthEnd><IsRecurrent>True</IsRecurrent>")})));
    ASSERT_EQ(plan.steps.size(), 366u);
    EXPECT_EQ(plan.steps.back(), day_off("Long (31. mar)", 31, "mar"));
}

TEST(ThreeCxHolidays, ANameIsCarriedOnceWhateverBecameOfItsFirstHoliday) {
    const Plan plan = read_plan(configuration(groups({
        holiday("Xmas", "<Day>24</Day><Month>13</Month><IsRecurrent>True</IsRecurrent>") +
            holiday("", "<Day>1</Day><Month>5</Month><IsRecurrent>True</IsRecurrent>"),
        holiday("Xmas", "<Day>24</Day><Month>12</Month><IsRecurrent>True</IsRecurrent>") +
            holiday("", "<Day>3</Day><Month>10</Month><IsRecurrent>True</IsRecurrent>") +
            holiday("New Year", "<Day>1</Day><Month>1</Month><IsRecurrent>True</IsRecurrent>"),
    })));
    // A day off without a name is called after its date when the plan's values are fitted.
    EXPECT_EQ(plan.steps, (std::vector<Step>{day_off("1. may", 1, "may"), day_off("New Year", 1, "jan")}));
    EXPECT_EQ(holiday_notes(plan),
              (std::vector<std::string>{"the day off Xmas is not on a date this system can read",
                                        "the day off without a name on 1 may is called 1. may here: a day off needs a "
                                        "name"}));
}

TEST(ThreeCxHolidays, EveryDayPlaysThePromptFromTheBackupOrAsksForTheOneItLacks) {
    const std::string fields = "<Day>24</Day><Month>12</Month><DayEnd>25</DayEnd><MonthEnd>12</MonthEnd><IsRecurrent>True</IsRecurrent>";
    const Plan plan = read_plan(
        configuration(groups({holiday("Xmas", fields + "<HolidayPrompt>closed.wav</HolidayPrompt>") +
                              holiday("Easter", fields + "<HolidayPrompt>easter.wav</HolidayPrompt>")})),
        {"Certificates/easter.wav", "httpprompts/closed.wav"});
    EXPECT_EQ(plan.steps, (std::vector<Step>{day_off("Xmas (24. dec)", 24, "dec", "quolix/closed"),
                                             day_off("Xmas (25. dec)", 25, "dec", "quolix/closed"),
                                             day_off("Easter (24. dec)", 24, "dec", "quolix/easter"),
                                             day_off("Easter (25. dec)", 25, "dec", "quolix/easter")}));
    EXPECT_EQ(holiday_notes(plan),
              (std::vector<std::string>{
                  "the day off Easter plays easter.wav, which is not in the backup; give it with the move, or add it under "
                  "Coming in and pick it for the day off afterwards: until then the day off has no announcement of its "
                  "own",
                  // On one date one announcement plays.
                  "the days off Xmas (24. dec), Easter (24. dec) are all on 24 dec, each with an announcement of its "
                  "own; a day plays one announcement here, so on that date callers hear at most one of them, and "
                  "none until its recording is there",
                  "the days off Xmas (25. dec), Easter (25. dec) are all on 25 dec, each with an announcement of its "
                  "own; a day plays one announcement here, so on that date callers hear at most one of them, and "
                  "none until its recording is there"}));
    // Carrying over asks for the one the backup lacks, and goes without it until it is handed in.
    EXPECT_EQ(plan.sounds, (std::vector<PlanSound>{{"closed", "httpprompts/closed.wav"}, {"easter", "easter.wav"}}));
}


// A department's holidays and hours closed only its own numbers; the main numbers keep the
// default group's, so only those become days off here, and the department's are noted with the
// numbers they closed.
TEST(ThreeCxHolidays, ADepartmentsDaysOffAndHoursAreNotedNotCarried) {
    const std::string recurrent = "<IsRecurrent>True</IsRecurrent>";
    const std::string tenant =
        "<Groups><Group><Name>Vermietung S\u00fcd</Name><Members><Member DN=\"201\"/><Member DN=\"202\"/></Members>"
        "<Hours><PeriodsOfDay DayOfWeek=\"Monday\"><PeriodOfDay begin=\"10:00\" end=\"14:00\"/></PeriodsOfDay></Hours>"
        "<OfficeHolidays>" + holiday("Stadtfest", "<Day>4</Day><Month>7</Month>" + recurrent) +
        holiday("Neujahr", "<Day>1</Day><Month>1</Month>" + recurrent) + "</OfficeHolidays></Group>"
        "<Group><Name>__DEFAULT__</Name><OfficeHolidays>" + holiday("Neujahr", "<Day>1</Day><Month>1</Month>" + recurrent) +
        "</OfficeHolidays></Group>"
        "<Group><Name>Werkstatt</Name><Members><Member DN=\"301\"/></Members><Hours><PeriodsOfDay DayOfWeek=\"Friday\">"
        "<PeriodOfDay begin=\"08:00\" end=\"12:00\"/></PeriodsOfDay></Hours><OfficeHolidays>" +
        holiday("Inventur", "<Day>2</Day><Month>1</Month>" + recurrent) +
        holiday("Neujahr", "<Day>1</Day><Month>1</Month>" + recurrent) + "</OfficeHolidays></Group>"
        "<Group><Name>Lager</Name><OfficeHolidays>" + holiday("Messe", "<Day>3</Day><Month>3</Month>" + recurrent) +
        "</OfficeHolidays></Group></Groups>";
    const Plan plan = read_plan(configuration(tenant));

    std::vector<Step> days_off;
    for (const Step& step : plan.steps) {
        if (step.action == "holiday.add") days_off.push_back(step);
    }
    EXPECT_EQ(days_off, std::vector<Step>{day_off("Neujahr", 1, "jan")});
    EXPECT_EQ(holiday_notes(plan),
              (std::vector<std::string>{
                  "the department Vermietung S\u00fcd kept office hours of its own, which were not carried over: its "
                  "numbers 201, 202 keep the hours of the number a call comes in on",
                  "the department Werkstatt kept office hours of its own, which were not carried over: its number 301 "
                  "keeps the hours of the number a call comes in on",
                  "the day off Stadtfest was the department Vermietung S\u00fcd's and closed only its numbers 201, 202; "
                  "here a day off closes every number, the main numbers too, so it was left behind and its numbers 201, "
                  "202 ring on it as on any other day",
                  // Neujahr, which the office keeps too, comes over for everybody and is not noted.
                  "the day off Inventur was the department Werkstatt's and closed only its number 301; here a day off "
                  "closes every number, the main numbers too, so it was left behind and its number 301 rings on it as "
                  "on any other day",
                  "the day off Messe was the department Lager's and closed only its numbers; here a day off closes "
                  "every number, the main numbers too, so it was left behind and its numbers ring on it as on any other "
                  "day",
              }));
}

}  // namespace
}  // namespace quolix::moving
