/*
 * Checks the building blocks of a move plan on small hand-made input: reading a number to dial,
 * naming the thing a step touches, collecting and uploading recordings, making the any-hour
 * schedule, renaming trunks and ordering steps. The first two and the upload step are plain
 * functions of their arguments. The others work on a shared Plan in place: they read and change
 * its steps or sounds, and add a sentence to its skipped notes when something comes out
 * differently from the export. That is why the tests compare those notes as closely as the steps.
 * Most tests run a table of cases and print the case on failure.
 */
#include "moving/plan.hpp"

#include <optional>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "moving/dial_digits.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

// The number must be the whole text or fill the last pair of angle brackets, with nothing after
// them. A leading plus becomes 00 and separators are dropped, so "Front desk <+49 (30) 1234>"
// gives 0049301234. A plus without digits, or one between digits, is refused.
TEST(DialDigits, KeepsTheDigitsOfTheNumberInAngleBracketsAndRefusesWhatIsNoNumber) {
    const std::optional<std::string> none;
    struct Case {
        std::string_view text;
        // An empty optional means the text was refused, while an empty string means there was no
        // number to read, which is accepted. The two must not be merged: "" and " <>" give the
        // second, "abc" the first.
        std::optional<std::string> want;
    } cases[] = {
        {"+1", "001"},
        {"", ""},
        {" <>", ""},
        {"Office <0301234>", "0301234"},
        {"Front desk <+49 (30) 1234>", "0049301234"},
        {"030-1234", "0301234"},
        {"030/12.34", "0301234"},
        {"  +49 30 1234  ", "0049301234"},
        {"a <b> <+4930>", "004930"},       // the last bracket counts
        {"<\u00a0+49\u2003>", "0049"},     // trimmed of Unicode white space before the plus
        // More than a number: refused rather than made one out of its digits.
        {"abc", none},
        {"+", none},
        {"49+30", none},
        {"\u0663\u0664 12", none},         // digits of other scripts are not dialled
        {"+49 30 5&PJSIP/666", none},
        {"1):System(touch /tmp/x)", none},
        {"Office <0301234> ext 5", none},
    };
    for (const auto& c : cases) EXPECT_EQ(dial_digits(c.text), c.want) << c.text;
}

// A key is the kind of thing, a colon and its trimmed number. Adding reads the argument that
// carries the new number, updating reads "key", so a group.add that has only "key" yields nothing.
// A member step is keyed by its group or queue and not by the extension: group 600 with member 100
// gives group:600.
TEST(StepKey, NamesTheNumberedThingAStepMakesOrChanges) {
    struct Case {
        const char* name;
        std::string_view action;
        json arguments;
        std::optional<std::string> want;
    } cases[] = {
        {"an agent's queue, trimmed", "queue.member", {{"agent_queue", " 600 "}}, "queue:600"},
        {"an endpoint by its extension", "endpoint.add", {{"extension", "100"}}, "endpoint:100"},
        {"an endpoint changed by its key", "endpoint.update", {{"key", "100"}}, "endpoint:100"},
        {"a group made", "group.add", {{"group_number", "600"}}, "group:600"},
        {"a group changed", "group.update", {{"key", "600"}}, "group:600"},
        {"a group's member", "group.member", {{"member_group", "600"}, {"member_extension", "100"}}, "group:600"},
        {"a queue made", "queue.add", {{"queue_number", "700"}}, "queue:700"},
        {"a queue changed", "queue.update", {{"key", "700"}}, "queue:700"},
        {"an empty extension", "endpoint.add", {{"extension", ""}}, std::nullopt},
        {"a blank extension", "endpoint.add", {{"extension", " \t"}}, std::nullopt},
        {"a number that is no text", "endpoint.add", {{"extension", 100}}, std::nullopt},
        {"the argument missing", "group.add", {{"key", "600"}}, std::nullopt},
        {"arguments that are no object", "group.add", json::array({"600"}), std::nullopt},
        {"an action without a key", "endpoint.remove", {{"key", "100"}}, std::nullopt},
        {"a trunk has none", "trunk.add", {{"trunk_name", "main"}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(step_key(c.action, c.arguments), c.want) << c.name;
}

// Names clash when they match without regard to case or the .wav ending, and the first one added
// wins. The second call clashes under another spelling and is noted; the third repeats the first
// name exactly and is dropped without a note, although its file differs.
TEST(AddSound, OneRecordingPerSoundName) {
    Plan plan;
    add_sound(plan, "Welcome.wav", "a/Welcome.wav");
    add_sound(plan, "welcome.WAV", "b/welcome.WAV");
    add_sound(plan, "Welcome.wav", "c/Welcome.wav");
    add_sound(plan, "Closed", "closed.wav");
    EXPECT_EQ(plan.sounds, (std::vector<PlanSound>{{"Welcome.wav", "a/Welcome.wav"}, {"Closed", "closed.wav"}}));
    EXPECT_EQ(plan.skipped, std::vector<std::string>{
                                "recording welcome.WAV is stored as welcome here, which is where Welcome.wav is "
                                "stored, so everything that pointed at either one plays Welcome.wav"});
}

// The sounds list can be changed without going through add_sound, so whatever add_sound remembers
// between calls has to be checked against the list as it now stands, both after an append and
// after a clear.
TEST(AddSound, SeesSoundsThatWereAppendedDirectly) {
    Plan plan;
    add_sound(plan, "one", "1");
    plan.sounds.push_back({"Two", "2"});
    add_sound(plan, "two", "3");
    EXPECT_EQ(plan.sounds.size(), 2u);
    ASSERT_EQ(plan.skipped.size(), 1u);
    // The note quotes the spelling of the entry that stays, Two, and not that of the newcomer.
    EXPECT_NE(plan.skipped[0].find("plays Two"), std::string::npos);

    plan.sounds.clear();  // replaced: what was seen before no longer counts
    add_sound(plan, "two", "3");
    EXPECT_EQ(plan.sounds, (std::vector<PlanSound>{{"two", "3"}}));
}

TEST(UploadStep, CarriesTheRecordingInBase64) {
    // The length is given because the text holds a zero byte; without it the string would end
    // after RIFF. The six bytes make exactly two base64 groups, UklG and RgD/, so no padding
    // appears.
    const Step step = upload_step("welcome.wav", std::string("RIFF\0\xff", 6));
    EXPECT_EQ(step.what, "recording welcome.wav");
    EXPECT_EQ(step.action, "announcement.upload");
    // The file name is the sound name with .wav appended, even when the name already ends that
    // way.
    EXPECT_EQ(step.arguments, (json{{"sound_name", "welcome.wav"},
                                    {"sound_file_name", "welcome.wav.wav"},
                                    {"sound_file", "UklGRgD/"}}));
    // An empty recording still has its argument, as an empty text.
    EXPECT_EQ(upload_step("x", "").arguments["sound_file"], "");
}

Step schedule_step(std::string name) { return {"", "schedule.add", {{"schedule_name", std::move(name)}}}; }

// Asking again must return the same name and leave a single step, so several numbers can share one
// schedule. The chosen name is also kept in the plan's any_hour_schedule.
TEST(AnyHourSchedule, AddsItsStepOnceUnderAFreeName) {
    Plan plan;
    EXPECT_EQ(any_hour_schedule(plan), "At any hour");
    EXPECT_EQ(any_hour_schedule(plan), "At any hour");
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].what,
              "schedule At any hour: 00:00 to 23:59, every day except on the days off, which close every number here");
    EXPECT_EQ(plan.steps[0].action, "schedule.add");
    EXPECT_EQ(plan.steps[0].arguments, (json{{"schedule_name", "At any hour"},
                                             {"hours_from", "00:00"},
                                             {"hours_to", "23:59"},
                                             {"hours_days", "mon-sun"},
                                             {"closed_announcement", "vm-goodbye"},
                                             {"closed_target", ""}}));
    EXPECT_EQ(plan.any_hour_schedule, "At any hour");

    // The plain name is tried first, then the lowest free number from 2 upwards, whatever order
    // the taken names come in. Only schedule.add steps with a text as their name take a name: a
    // schedule.update or an array does not count.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string want;
    } cases[] = {
        {"the first two taken", {schedule_step("At any hour"), schedule_step("At any hour 2")}, "At any hour 3"},
        {"taken in the other order", {schedule_step("At any hour 2"), schedule_step("At any hour")}, "At any hour 3"},
        {"a gap is used", {schedule_step("At any hour"), schedule_step("At any hour 3")}, "At any hour 2"},
        {"only a later one taken", {schedule_step("At any hour 2")}, "At any hour"},
        {"another action with that name", {{"", "schedule.update", {{"schedule_name", "At any hour"}}}}, "At any hour"},
        {"a name that is no text", {{"", "schedule.add", {{"schedule_name", json::array({"At any hour"})}}}},
         "At any hour"},
    };
    for (const auto& c : cases) {
        Plan taken;
        taken.steps = c.steps;
        EXPECT_EQ(any_hour_schedule(taken), c.want) << c.name;
        // The new step is appended, so the last one is the schedule just made.
        EXPECT_EQ(taken.steps.back().arguments["schedule_name"], c.want) << c.name;
    }
}

// Every day off made here has the same name, so the notes can tell them apart only by date.
Step holiday_step(std::string day, std::string month) {
    return {"", "holiday.add",
            {{"holiday_name", "Closed"}, {"holiday_day", std::move(day)}, {"holiday_month", std::move(month)}}};
}

// A day off closes every number here, the ones open at any hour too: the plan says so, naming
// the days off it brings.
TEST(AnyHourSchedule, SaysWhichDaysOffCloseIt) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Dates are listed in the order they first appear and without repeats: 24, 25, 24 dec and
        // 1 jan become three dates.
        std::vector<std::string> notes;
    } cases[] = {
        {"no day off", {}, {}},
        {"days off, one of them twice",
         {holiday_step("24", "dec"), holiday_step("25", "dec"), holiday_step("24", "dec"), holiday_step("1", "jan")},
         {"schedule At any hour: the days off close it as they close every schedule here, so the numbers that keep it, "
          "which rang at any hour on the old box, do not ring on 24. dec, 25. dec, 1. jan"}},
    };
    for (const auto& c : cases) {
        Plan plan;
        plan.steps = c.steps;
        any_hour_schedule(plan);
        // The second call must not add the note again.
        any_hour_schedule(plan);
        EXPECT_EQ(plan.skipped, c.notes) << c.name;
    }
}

// The names from 20000 down to 2 stand in the opposite order to the search. Scanning all steps
// anew for each candidate would cost about 200 million comparisons, so the taken names should be
// gathered in one pass. With the plain name and 2 to 20000 gone, 20001 is the first free one.
TEST(AnyHourSchedule, ManyTakenNamesAreSeenOnce) {
    Plan plan;
    constexpr int taken = 20000;
    plan.steps.push_back(schedule_step("At any hour"));
    for (int i = taken; i >= 2; --i) plan.steps.push_back(schedule_step("At any hour " + std::to_string(i)));
    EXPECT_EQ(any_hour_schedule(plan), "At any hour " + std::to_string(taken + 1));
}

// Moving the name in the last element is sound only because a braced list is evaluated from left
// to right: the description has been built by then.
Step trunk_step(std::string name) { return {"trunk " + name, "trunk.add", {{"trunk_name", std::move(name)}}}; }

// A null fallback leaves the argument out altogether, so the expected arguments of a route without
// one need not mention it.
Step route_step(std::string trunk, json fallback = nullptr) {
    json arguments{{"route_name", "out"}, {"route_trunk", std::move(trunk)}};
    if (!fallback.is_null()) arguments["route_fallback_1"] = std::move(fallback);
    return {"outbound route", "outbound.add", std::move(arguments)};
}

std::string renamed_note(std::string_view old_name, std::string_view name) {
    return fmt::format("trunk {} is called {} here: a trunk's name is what the dial plan dials, and it takes letters, "
                       "digits and dashes",
                       old_name, name);
}

// Names that already are slugs are kept wherever they stand in the plan, and only then do the
// others get the slug or its first free number from 2. Routes are matched by the exact old name,
// so with Main Line and Main-Line both present, a route over Main-Line follows it to main-line-2.
TEST(SlugTrunkNames, TrunksGetFreeSlugsAndRoutesFollowThem) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<json> want;  // the arguments of each step afterwards
        std::vector<std::string> notes;
    } cases[] = {
        {"a trunk and its route",
         {trunk_step("Main Line 1"), route_step("Main Line 1")},
         {{{"trunk_name", "main-line-1"}}, {{"route_name", "out"}, {"route_trunk", "main-line-1"}}},
         {renamed_note("Main Line 1", "main-line-1")}},
        {"a route alone earns no note",
         {route_step("Main Line 1")},
         {{{"route_name", "out"}, {"route_trunk", "main-line-1"}}},
         {}},
        {"a slug stays as it is",
         {trunk_step("main"), route_step("main")},
         {{{"trunk_name", "main"}}, {{"route_name", "out"}, {"route_trunk", "main"}}},
         {}},
        {"the same old name twice gives one note",
         {trunk_step("Main Line"), trunk_step("Main Line")},
         {{{"trunk_name", "main-line"}}, {{"trunk_name", "main-line"}}},
         {renamed_note("Main Line", "main-line")}},
        {"a slug that is another trunk's name gets a number",
         {trunk_step("Main Line"), trunk_step("main-line"), route_step("Main Line", "main-line")},
         {{{"trunk_name", "main-line-2"}},
          {{"trunk_name", "main-line"}},
          {{"route_name", "out"}, {"route_trunk", "main-line-2"}, {"route_fallback_1", "main-line"}}},
         {renamed_note("Main Line", "main-line-2")}},
        {"the trunk already named so may come later or earlier",
         {trunk_step("main-line"), trunk_step("Main Line"), route_step("main-line", "Main Line")},
         {{{"trunk_name", "main-line"}},
          {{"trunk_name", "main-line-2"}},
          {{"route_name", "out"}, {"route_trunk", "main-line"}, {"route_fallback_1", "main-line-2"}}},
         {renamed_note("Main Line", "main-line-2")}},
        {"two old names with one slug",
         {trunk_step("Main Line"), trunk_step("Main-Line"), trunk_step("main line"), route_step("Main-Line")},
         {{{"trunk_name", "main-line"}},
          {{"trunk_name", "main-line-2"}},
          {{"trunk_name", "main-line-3"}},
          {{"route_name", "out"}, {"route_trunk", "main-line-2"}}},
         {renamed_note("Main Line", "main-line"), renamed_note("Main-Line", "main-line-2"),
          renamed_note("main line", "main-line-3")}},
        {"a numbered name that is taken is passed over",
         {trunk_step("main-line-2"), trunk_step("main-line"), trunk_step("Main Line")},
         {{{"trunk_name", "main-line-2"}}, {{"trunk_name", "main-line"}}, {{"trunk_name", "main-line-3"}}},
         {renamed_note("Main Line", "main-line-3")}},
        {"every trunk argument, and only texts",
         {{"", "outbound.add",
           {{"route_trunk", "A B"}, {"route_fallback_1", "C D"}, {"route_fallback_2", "E F"}, {"route_name", "G H"}}},
          {"", "outbound.add", {{"route_trunk", 7}, {"route_fallback_2", nullptr}}}},
         {{{"route_trunk", "a-b"}, {"route_fallback_1", "c-d"}, {"route_fallback_2", "e-f"}, {"route_name", "G H"}},
          {{"route_trunk", 7}, {"route_fallback_2", nullptr}}},
         {}},
    };
    for (const auto& c : cases) {
        Plan plan;
        plan.steps = c.steps;
        slug_trunk_names(plan);
        // Stops here on a mismatch, since the loop below indexes the steps by the expected count.
        ASSERT_EQ(plan.steps.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(plan.steps[i].arguments, c.want[i]) << c.name << " " << i;
        EXPECT_EQ(plan.skipped, c.notes) << c.name;
    }
}

TEST(SlugTrunkNames, ManyClashingTrunksEachGetANameOfTheirOwn) {
    // Ten thousand old names that are all "t" once made a slug, behind a trunk called "t".
    constexpr std::string_view separators = "!#$%&*+,.:";
    Plan plan;
    plan.steps.push_back(trunk_step("t"));
    for (int i = 0; i < 10000; ++i) {
        std::string name = "T";
        // Writes i as four decimal digits, lowest first, each replaced by its separator: 123 gives
        // T%$#!. Every i so has its own old name, while all of them reduce to the slug t.
        for (int n = i, digit = 0; digit < 4; ++digit, n /= 10) name += separators[static_cast<std::size_t>(n % 10)];
        plan.steps.push_back(trunk_step(name));
    }
    slug_trunk_names(plan);
    std::set<std::string> names;
    for (const Step& step : plan.steps) names.insert(step.arguments["trunk_name"].get<std::string>());
    EXPECT_EQ(names.size(), plan.steps.size());
    // The trunk t keeps its name, so the first clashing one becomes t-2 and the last, i = 9999,
    // becomes t-10001. That makes 10000 renamings and as many notes.
    EXPECT_EQ(plan.steps.back().arguments["trunk_name"], "t-10001");
    EXPECT_EQ(plan.skipped.size(), 10000u);
}

// The order within each half must stay as added. Choices and updates form one group, so
// menu.update remains between the two choices instead of being sorted by action.
TEST(SortSteps, MenuChoicesAndUpdatesGoLast) {
    Plan plan;
    for (const char* action : {"menu.add", "menu.choice", "endpoint.add", "menu.update", "group.add"}) {
        // The action doubles as the description, which lets the resulting order be read from the
        // descriptions alone.
        add_step(plan, action, action, json::object());
    }
    add_step(plan, "second choice", "menu.choice", json::object());
    sort_steps(plan);
    std::vector<std::string> order;
    for (const Step& step : plan.steps) order.push_back(step.what);
    EXPECT_EQ(order, (std::vector<std::string>{"menu.add", "endpoint.add", "group.add", "menu.choice", "menu.update",
                                               "second choice"}));
}

}  // namespace
}  // namespace quolix::moving
