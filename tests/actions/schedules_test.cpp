#include "actions/schedules.hpp"

#include <gtest/gtest.h>


#include "actions/expect_checked.hpp"
#include "actions/action_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/languages.hpp"
#include "support/test_state.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::merged;
using testing::sentence;

using quolix::testing::en;
using quolix::testing::de;

constexpr const char* schedule_taken = "There is already a schedule called {taken}. Pick another name, or change that one.";
constexpr const char* too_like =
    "{name} is too like {taken}, a schedule there is already: the dial plan tells schedules apart by their letters "
    "and digits alone. Pick another name, or change that one.";
constexpr const char* month_too_short =
    "There is no {day} {name}. {name} is {last} days long, so that day off would never come round, and nothing "
    "would say why the office was open.";
constexpr const char* no_standard_hours =
    "There is no schedule called Standard any more. Change the hours on the schedule itself, under Schedules.";

// A ring group to ring outside the hours, a schedule "Late-Shift", an uploaded recording and a
// day off.
constexpr const char* schedules_installation = R"sql(
INSERT INTO ring_groups (number) VALUES ('20');
INSERT INTO schedules (name, hours) VALUES ('Late-Shift', '18:00-21:59,mon-fri,*,*');
INSERT INTO holidays (name, spec, announcement) VALUES ('xmas', '*,*,25,dec', '');
)sql";

// The arguments of a schedule that every check accepts, with some of them replaced.
json schedule_arguments(const json& changes) {
    return merged({{"hours_from", "08:00"},
                   {"hours_to", "17:00"},
                   {"hours_days", "mon-fri"},
                   {"closed_announcement", "vm-goodbye"},
                   {"closed_target", ""}},
                  changes);
}

class Schedules : public testing::ActionTest {
protected:
    void SetUp() override {
        t_.database.execute(schedules_installation);
        sounds_.write("welcome.wav", "RIFF");
    }
};

TEST_F(Schedules, AddChecksEachArgumentInOrderAndRefusesClashingNames) {
    struct Case {
        const char* name;
        json arguments;
        std::string want;
    } cases[] = {
        {"no name", schedule_arguments({{"schedule_name", "  "}}),
         "Give the schedule a name, so a number can say which one it keeps."},
        {"a name of punctuation only, before the hours",
         schedule_arguments({{"schedule_name", "###"}, {"hours_to", ""}}),
         "A schedule's name needs at least one letter or digit."},
        {"hours that end before they start", schedule_arguments({{"schedule_name", "Night"}, {"hours_to", "07:00"}}),
         "08:00 is not before 07:00. An office that closes before it opens is never open, and every call would fall "
         "outside the hours."},
        {"an empty announcement, even with a target",
         schedule_arguments({{"schedule_name", "Night"}, {"closed_announcement", ""}, {"closed_target", "20"}}),
         "Pick what a caller hears outside the hours: the closed announcement."},
        {"a recording that is not there",
         schedule_arguments({{"schedule_name", "Night"}, {"closed_announcement", "quolix/gone"}}),
         "There is no recording called gone."},
        {"a target nothing answers", schedule_arguments({{"schedule_name", "Night"}, {"closed_target", "999"}}),
         "Nothing answers 999, so nothing can ring there outside the hours. Leave it empty for the announcement."},
        {"the built-in name", schedule_arguments({{"schedule_name", "Standard"}}),
         sentence(en, schedule_taken, {{"taken", "Standard"}})},
        {"the built-in name in small letters", schedule_arguments({{"schedule_name", "standard"}}),
         sentence(en, too_like, {{"name", "standard"}, {"taken", "Standard"}})},
        {"a name written another way", schedule_arguments({{"schedule_name", "late shift"}}),
         sentence(en, too_like, {{"name", "late shift"}, {"taken", "Late-Shift"}})},
    };
    for (const auto& c : cases) {
        auto outcome = press("schedule.add", c.arguments);
        EXPECT_TRUE(outcome.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
    }
    EXPECT_EQ(stored("SELECT count(*) FROM schedules"), "2") << "nothing refused was stored";

    auto german = press("schedule.add", schedule_arguments({{"schedule_name", "STANDARD"}}), de);
    EXPECT_EQ(german.sentence, sentence(de, too_like, {{"name", "STANDARD"}, {"taken", "Standard"}}));
    EXPECT_NE(german.sentence, sentence(en, too_like, {{"name", "STANDARD"}, {"taken", "Standard"}}));
}

TEST_F(Schedules, AddStoresTheScheduleAsTyped) {
    auto outcome = press("schedule.add", schedule_arguments({{"schedule_name", "  Night Shift "},
                                                             {"hours_from", "8:0"},
                                                             {"closed_announcement", " quolix/welcome "},
                                                             {"closed_target", "20"}}));
    EXPECT_FALSE(outcome.refused) << outcome.sentence;
    EXPECT_EQ(outcome.sentence, "Night Shift keeps 08:00-17:00,mon-fri,*,*. A number picks it under Coming in.");
    EXPECT_EQ(stored("SELECT hours || '|' || closed_announcement || '|' || closed_target FROM schedules "
                   "WHERE name = 'Night Shift'"),
              "08:00-17:00,mon-fri,*,*|quolix/welcome|20");
    EXPECT_EQ(t_.applier->applies, 0) << "the wrapper applies the routing after schedule.add, not decide";

    auto again = press("schedule.add", schedule_arguments({{"schedule_name", "night-shift"}}));
    EXPECT_EQ(again.sentence, sentence(en, too_like, {{"name", "night-shift"}, {"taken", "Night Shift"}}))
        << "the name typed, and the schedule it clashes with";
}

TEST_F(Schedules, ANameWithSlashesOrFullStopsIsTakenWhole) {
    // Its place in the dial plan is named after all of it, so it clashes with the same words
    // written another way, and not with what follows its last slash.
    for (const char* name : {"Early/Late-Shift", "Night/", "Closed.wav"}) {
        auto outcome = press("schedule.add", schedule_arguments({{"schedule_name", name}}));
        EXPECT_FALSE(outcome.refused) << name << ": " << outcome.sentence;
    }
    struct Case {
        const char* name;
        const char* taken;
    } clashes[] = {{"early late shift", "Early/Late-Shift"}, {"NIGHT", "Night/"}, {"closed wav", "Closed.wav"}};
    for (const auto& c : clashes) {
        auto outcome = press("schedule.add", schedule_arguments({{"schedule_name", c.name}}));
        EXPECT_EQ(outcome.sentence, sentence(en, too_like, {{"name", c.name}, {"taken", c.taken}})) << c.name;
    }
    EXPECT_EQ(stored("SELECT count(*) FROM schedules"), "5");
}

TEST_F(Schedules, UpdateChangesEverythingButTheName) {
    auto outcome = press("schedule.update", schedule_arguments({{"key", " Standard "},
                                                                {"hours_days", "mon-sat"},
                                                                {"closed_announcement", "quolix/welcome"},
                                                                {"closed_target", "20"}}));
    EXPECT_FALSE(outcome.refused) << outcome.sentence;
    EXPECT_EQ(outcome.sentence, "Standard keeps 08:00-17:00,mon-sat,*,* now.");
    EXPECT_EQ(stored("SELECT hours || '|' || closed_announcement || '|' || closed_target FROM schedules "
                   "WHERE name = 'Standard'"),
              "08:00-17:00,mon-sat,*,*|quolix/welcome|20");

    // A schedule that is not there is named only once every argument has passed.
    auto bad_days = press("schedule.update", schedule_arguments({{"key", "Nowhere"}, {"hours_days", "Mon-Fri"}}));
    EXPECT_EQ(bad_days.sentence, "Pick which days the office is open: mon-fri, mon-sat or mon-sun.");
    auto missing = press("schedule.update", schedule_arguments({{"key", "Nowhere"}}));
    EXPECT_TRUE(missing.refused);
    EXPECT_EQ(missing.sentence, "There is no schedule called Nowhere.");
    EXPECT_EQ(stored("SELECT count(*) FROM schedules WHERE name = 'Nowhere'"), "0");
}

TEST_F(Schedules, HoursOfStandardAreAppliedAtOnce) {
    struct Case {
        const char* name;
        json arguments;
        std::optional<std::string> apply_fails_with;
        bool refused;
        std::string want;
        std::string hours_after;
        int applies_after;
    } cases[] = {
        {"hours that cannot be read",
         {{"hours_from", "24:00"}, {"hours_to", "17:00"}, {"hours_days", "mon-fri"}},
         std::nullopt,
         true,
         "Give both times as hours and minutes, for example 08:00 and 17:00.",
         "09:00-17:00,mon-fri,*,*",
         0},
        {"live",
         {{"hours_from", "07:30"}, {"hours_to", "18:00"}, {"hours_days", "mon-sun"}},
         std::nullopt,
         false,
         "Calls now ring during 07:30-18:00,mon-sun,*,*.",
         "07:30-18:00,mon-sun,*,*",
         1},
        {"stored while Asterisk cannot be reloaded",
         {{"hours_from", "08:00"}, {"hours_to", "12:00"}, {"hours_days", "mon-fri"}},
         "the manager refused",
         false,
         "The hours are stored but not live yet: the manager refused",
         "08:00-12:00,mon-fri,*,*",
         2},
    };
    for (const auto& c : cases) {
        t_.applier->apply_fails_with = c.apply_fails_with;
        auto outcome = press("hours.set", c.arguments);
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        EXPECT_EQ(stored("SELECT hours FROM schedules WHERE name = 'Standard'"), c.hours_after) << c.name;
        EXPECT_EQ(t_.applier->applies, c.applies_after) << c.name;
    }

    t_.database.execute("DELETE FROM schedules WHERE name = 'Standard'");
    t_.applier->apply_fails_with.reset();
    auto gone = press("hours.set", {{"hours_from", "08:00"}, {"hours_to", "17:00"}, {"hours_days", "mon-fri"}});
    EXPECT_TRUE(gone.refused);
    EXPECT_EQ(gone.sentence, no_standard_hours);
    EXPECT_EQ(t_.applier->applies, 2) << "nothing stored, nothing applied";
}

TEST_F(Schedules, DaysOffAreRealDatesOfTheYear) {
    struct Case {
        const char* name;
        Language language;
        json arguments;
        bool refused;
        std::string want;
        std::string spec;  // the stored spec of a day off that went in
    } cases[] = {
        {"31 April",
         en,
         {{"holiday_name", "a"}, {"holiday_day", "31"}, {"holiday_month", "apr"}},
         true,
         sentence(en, month_too_short, {{"day", "31"}, {"name", "April"}, {"last", "30"}}),
         ""},
        {"30 February, in German",
         de,
         {{"holiday_name", "a"}, {"holiday_day", "30"}, {"holiday_month", "feb"}},
         true,
         sentence(de, month_too_short,
                  {{"day", "30"}, {"name", std::string(translate(de, "February"))}, {"last", "29"}}),
         ""},
        {"a month with a capital",
         en,
         {{"holiday_name", "a"}, {"holiday_day", "40"}, {"holiday_month", "Dec"}},
         true,
         "Pick the month: jan, feb, mar, apr, may, jun, jul, aug, sep, oct, nov or dec.",
         ""},
        {"day 0",
         en,
         {{"holiday_name", "a"}, {"holiday_day", "0"}, {"holiday_month", "jan"}},
         true,
         "The day of the month is a number from 1 to 31.",
         ""},
        {"the sound is checked before the name",
         en,
         {{"holiday_name", ""}, {"holiday_day", "1"}, {"holiday_month", "jan"}, {"holiday_announcement", "x.wav"}},
         true,
         "A sound file's name: letters, digits, dashes and slashes.",
         ""},
        {"no name",
         en,
         {{"holiday_name", " "}, {"holiday_day", "1"}, {"holiday_month", "jan"}},
         true,
         "Give the day off a name, so the list says what it is.",
         ""},
        {"a name that is taken",
         en,
         {{"holiday_name", " xmas "}, {"holiday_day", "24"}, {"holiday_month", "dec"}},
         true,
         "There is already a day off called xmas.",
         ""},
        {"29 February",
         en,
         {{"holiday_name", "leap"}, {"holiday_day", "29"}, {"holiday_month", "feb"}},
         false,
         "leap is a day off from now on.",
         "*,*,29,feb|"},
        {"a day written with a zero, with a recording",
         en,
         {{"holiday_name", "Summer Day"},
          {"holiday_day", " 07 "},
          {"holiday_month", "jul"},
          {"holiday_announcement", "quolix/welcome"}},
         false,
         "Summer Day is a day off from now on.",
         "*,*,7,jul|quolix/welcome"},
    };
    int applied = 0;
    for (const auto& c : cases) {
        auto outcome = press("holiday.add", c.arguments, c.language);
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        if (!c.refused) {
            ++applied;
            auto name = c.arguments["holiday_name"].get<std::string>();
            EXPECT_EQ(
                stored("SELECT spec || '|' || announcement FROM holidays WHERE is_active AND name = '" + name + "'"),
                c.spec)
                << c.name;
        }
        EXPECT_EQ(t_.applier->applies, applied) << c.name << ": only a stored day off is applied";
    }
    EXPECT_EQ(stored("SELECT count(*) FROM holidays"), "3");
    EXPECT_EQ(stored("SELECT spec FROM holidays WHERE name = 'xmas'"), "*,*,25,dec") << "the taken one is unchanged";
}

TEST_F(Schedules, ADayOffThatAsteriskDidNotTakeStaysStored) {
    t_.applier->apply_fails_with = "no manager";
    auto outcome = press("holiday.add", {{"holiday_name", "May Day"}, {"holiday_day", "1"}, {"holiday_month", "may"}});
    EXPECT_FALSE(outcome.refused);
    EXPECT_EQ(outcome.sentence, "May Day is stored, but Asterisk did not take it: no manager");
    EXPECT_EQ(stored("SELECT spec FROM holidays WHERE name = 'May Day'"), "*,*,1,may");
}

TEST_F(Schedules, ADayOffThatCannotBeStoredSaysWhyInsteadOfCallingTheNameTaken) {
    t_.database.execute("ALTER TABLE holidays RENAME TO holidays_away");
    auto outcome = press("holiday.add", {{"holiday_name", "May Day"}, {"holiday_day", "1"}, {"holiday_month", "may"}});
    EXPECT_TRUE(outcome.refused);
    const std::string start = "Could not add May Day: ";
    EXPECT_EQ(outcome.sentence.substr(0, start.size()), start) << outcome.sentence;
    EXPECT_NE(outcome.sentence.find("holidays"), std::string::npos) << "with the database's own text";
    EXPECT_EQ(t_.applier->applies, 0);
}

TEST_F(Schedules, DaysOffChangeAndSwitchByName) {
    auto changed = press("holiday.update", {{"key", " xmas "},
                                            {"holiday_day", "26"},
                                            {"holiday_month", "dec"},
                                            {"holiday_announcement", "quolix/welcome"}});
    EXPECT_FALSE(changed.refused) << changed.sentence;
    EXPECT_EQ(changed.sentence, "xmas is changed.");
    EXPECT_EQ(stored("SELECT spec || '|' || announcement FROM holidays WHERE name = 'xmas'"),
              "*,*,26,dec|quolix/welcome");

    struct Case {
        const char* name;
        const char* action;
        json arguments;
        bool refused;
        std::string want;
        std::string active_after;
    } cases[] = {
        {"a date that never comes, checked before the name",
         "holiday.update",
         {{"key", "nothing"}, {"holiday_day", "31"}, {"holiday_month", "sep"}},
         true,
         sentence(en, month_too_short, {{"day", "31"}, {"name", "September"}, {"last", "30"}}),
         "t"},
        {"a missing day off",
         "holiday.update",
         {{"key", "nothing"}, {"holiday_day", "1"}, {"holiday_month", "jan"}},
         true,
         "There is no day off called nothing.",
         "t"},
        {"switched off", "holiday.toggle", {{"name", "xmas"}}, false, "xmas is an ordinary day now.", "f"},
        {"switched on again", "holiday.toggle", {{"name", "xmas"}}, false, "xmas is a day off again.", "t"},
        {"the name is taken as sent",
         "holiday.toggle",
         {{"name", " xmas"}},
         true,
         "There is no day off called  xmas.",
         "t"},
    };
    for (const auto& c : cases) {
        auto outcome = press(c.action, c.arguments);
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        EXPECT_EQ(stored("SELECT is_active FROM holidays WHERE name = 'xmas'"), c.active_after) << c.name;
    }
    EXPECT_EQ(t_.applier->applies, 0) << "the wrapper applies these";
}

}  // namespace
}  // namespace quolix
