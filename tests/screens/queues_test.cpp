// The Queues area written from snapshots made in memory: the words of a strategy and of an agent,
// the rows, the three sheets and where the sentence stands, the facts, the agents' lines and the
// callers waiting to be called back.

#include "screens/queues.hpp"

#include <gtest/gtest.h>

#include "area_reading.hpp"
#include "screens/queue_words.hpp"
#include "support/widget_outline.hpp"

namespace quolix {
namespace {

using testing::find_widgets;
using testing::lines_with;
using testing::notes_saying;
using testing::outline_of;
using testing::read_area;
using testing::tap_of;
using testing::RfwValue;
using testing::table_rows;
using Texts = std::vector<std::string>;

AgentRecord agent(const char* extension, bool signed_in, bool paused, const char* reason = "") {
    return {.extension = extension, .signed_in = signed_in, .paused = paused, .pause_reason = reason};
}

// Each agent's words, and the queue's "Who takes the calls" cell, for the same agents.
TEST(QueueWords, AgentStatesAndWhoTakesTheCalls) {
    struct Case {
        const char* name;
        std::vector<AgentRecord> agents;
        Texts states;
        const char* cell;
    } cases[] = {
        {"signed out and paused reads signed out; the other takes calls",
         {agent("201", false, true, "lunch"), agent("202", true, false)},
         {"201 · signed out", "202"},
         "201 · signed out, 202"},
        {"paused with a reason, and one taking calls",
         {agent("203", true, true, "lunch"), agent("204", true, false)},
         {"203 · paused, lunch", "204"},
         "203 · paused, lunch, 204"},
        {"paused without a reason, and one taking calls",
         {agent("203", true, true), agent("204", true, false)},
         {"203 · paused", "204"},
         "203 · paused, 204"},
        {"all paused or out", {agent("203", true, true, "lunch"), agent("205", false, false)},
         {"203 · paused, lunch", "205 · signed out"}, "nobody is taking calls: everybody is out or paused"},
        {"no agents", {}, {}, "nobody in it — a caller here waits and nobody ever comes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texts states;
        for (const auto& a : c.agents) states.push_back(describe_agent_state(a, Language::english));
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(takers_words({.number = "81", .members = c.agents}, Language::english), c.cell);
    }
    EXPECT_EQ(describe_agent_state(agent("203", true, true, "{reason}"), Language::german), "203 · in Pause, {reason}")
        << "a reason is put in as typed";
    EXPECT_EQ(describe_agent_state(agent("201", false, false), Language::german), "201 · abgemeldet");
}

TEST(QueueWords, Strategies) {
    EXPECT_EQ(describe_strategy("ringall", Language::english), "Everybody at once");
    EXPECT_EQ(describe_strategy("rrmemory", Language::german), translate(Language::german, "Each in turn, carrying on where it left off"));
    EXPECT_NE(describe_strategy("rrmemory", Language::german), "Each in turn, carrying on where it left off");
    for (const char* stored : {"linear", "", "RINGALL", "ringall "}) {
        EXPECT_EQ(describe_strategy(stored, Language::german), stored) << "a word set by hand reads as it is";
    }
    Texts words;
    for (const auto& option : strategy_options()) words.push_back(option.value);
    EXPECT_EQ(words, (Texts{"ringall", "leastrecent", "fewestcalls", "rrmemory", "random"}));
}

TEST(Queues, Rows) {
    const std::vector<QueueRecord> queues = {
        {.number = "81", .label = "Support", .strategy = "leastrecent", .max_wait = 120,
         .members = {agent("201", false, false), agent("202", true, false)}, .is_active = true},
        {.number = "82", .label = "", .strategy = "linear", .max_wait = 0, .is_active = false},
    };
    const auto rows = queue_rows(queues, Language::english);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells, (Texts{"81", "Support", "Whoever has waited longest since their last call",
                                    "201 · signed out, 202", "120s", ""}));
    EXPECT_EQ(rows[0].tone, std::nullopt);
    EXPECT_EQ(rows[0].area, "queue:81");
    EXPECT_FALSE(rows[0].url);
    EXPECT_EQ(rows[1].cells, (Texts{"82", "", "linear", "nobody in it — a caller here waits and nobody ever comes",
                                    "no limit", "switched off"}));
    EXPECT_EQ(rows[1].tone, "live");

    const auto german = queue_rows(queues, Language::german);
    EXPECT_EQ(german[1].cells[4], translate(Language::german, "no limit"));
    EXPECT_EQ(german[1].cells[5], "ausgeschaltet");
}

// Which sheet opens for which field, and the sentence inside the first open one or after the head.
TEST(Queues, SheetsAndWhereTheSentenceStands) {
    ScreenInput input;
    const std::string said = "A music class's name: letters, digits, dashes.";
    struct Case {
        const char* name;
        FormValues form;
        Texts sheets;
        bool said_after_head;
    } cases[] = {
        {"nothing sent", {}, {"Sheet A new queue closed", "Sheet While they wait closed", "Sheet Waiting to be called back closed"}, true},
        {"a refused queue", {{"queue_number", "81"}, {"queue_strategy", "ringall"}},
         {"Sheet A new queue open", "Sheet While they wait closed", "Sheet Waiting to be called back closed"}, false},
        {"the strategy alone opens the add sheet", {{"queue_strategy", "random"}},
         {"Sheet A new queue open", "Sheet While they wait closed", "Sheet Waiting to be called back closed"}, false},
        {"the service level alone opens the add sheet", {{"queue_service", "x"}},
         {"Sheet A new queue open", "Sheet While they wait closed", "Sheet Waiting to be called back closed"}, false},
        {"hold music only", {{"hold_music", "bad music!"}},
         {"Sheet A new queue closed", "Sheet While they wait open", "Sheet Waiting to be called back closed"}, false},
        {"an empty hold music opens nothing", {{"hold_music", ""}},
         {"Sheet A new queue closed", "Sheet While they wait closed", "Sheet Waiting to be called back closed"}, true},
        {"the call back announcement", {{"callback_announcement", "custom/x"}},
         {"Sheet A new queue closed", "Sheet While they wait closed", "Sheet Waiting to be called back open"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reading = read_area(input, AreaKind::queues, c.form, said);
        const auto outline = outline_of(reading);
        Texts sheets;
        for (const auto& line : lines_with(outline, "  Sheet ")) sheets.push_back(line.substr(2));
        EXPECT_EQ(sheets, c.sheets);
        EXPECT_EQ(notes_saying(reading, said), 1);
        const auto head_end = std::find_if(outline.begin() + 1, outline.end(),
                                           [](const std::string& line) { return !line.starts_with(" "); });
        ASSERT_NE(head_end, outline.end());
        EXPECT_EQ(*head_end == "Note " + said, c.said_after_head) << *head_end;
        if (!c.said_after_head) {
            const auto open = std::find_if(outline.begin(), outline.end(),
                                           [](const std::string& line) { return line.ends_with(" open"); });
            ASSERT_NE(open, outline.end());
            EXPECT_EQ(*(open + 1), "    Note " + said) << "first child of the open sheet";
        }
    }
}

TEST(Queues, TheAddSheetAndItsStrategies) {
    ScreenInput input;
    const auto outline = outline_of(read_area(input, AreaKind::queues, {{"queue_number", "81"}, {"queue_wait", "x"}}));
    const auto sheet = std::find(outline.begin(), outline.end(), "  Sheet A new queue open");
    ASSERT_NE(sheet, outline.end());
    EXPECT_EQ((Texts(sheet + 1, sheet + 7)),
              (Texts{"    Field queue_number=81", "    Field queue_label", "    Choice queue_strategy",
                     "    Field queue_wait=x", "    Field queue_service", "    Action Add the queue -> queue.add (ready)"}));
}

// The hold music field shows the setting, or what the form sent back when it holds the name at
// all; the call back choice offers a stored announcement no sound has as one more option.
TEST(Queues, TheHoldMusicAndCallBackValues) {
    auto field = [](const testing::WidgetTextReading& reading, std::string_view name) {
        for (const auto* w : find_widgets(reading, name == "hold_music" ? "Field" : "Choice")) {
            if (w->text_of("name") == name) return w;
        }
        return static_cast<const RfwValue*>(nullptr);
    };
    ScreenInput input;
    input.snapshot.sound_files = {{.reference = "custom/closed", .name = "Closed"}};
    struct Case {
        const char* name;
        std::string hold_music;
        std::string announcement;
        FormValues form;
        std::optional<std::string> hold_value;
        std::optional<std::string> callback_value;
        Texts callback_options;
    } cases[] = {
        {"settings", "jazz", "custom/closed", {}, "jazz", "custom/closed",
         {"custom/closed=Closed", "vm-goodbye=\"Goodbye\", the built in one"}},
        {"silence and no announcement: no values", "", "", {}, std::nullopt, std::nullopt,
         {"custom/closed=Closed", "vm-goodbye=\"Goodbye\", the built in one"}},
        {"a sound that is gone is offered last", "jazz", "custom/gone", {}, "jazz", "custom/gone",
         {"custom/closed=Closed", "vm-goodbye=\"Goodbye\", the built in one", "custom/gone=custom/gone"}},
        {"the form's values win, even empty", "jazz", "custom/closed",
         {{"hold_music", ""}, {"callback_announcement", "vm-goodbye"}}, std::nullopt, "vm-goodbye",
         {"custom/closed=Closed", "vm-goodbye=\"Goodbye\", the built in one"}},
        {"a refused music class comes back as typed", "", "", {{"hold_music", "bad music!"}}, "bad music!",
         std::nullopt, {"custom/closed=Closed", "vm-goodbye=\"Goodbye\", the built in one"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input.snapshot.hold_music = c.hold_music;
        input.snapshot.callback_announcement = c.announcement;
        const auto reading = read_area(input, AreaKind::queues, c.form);
        const auto* hold = field(reading, "hold_music");
        const auto* callback = field(reading, "callback_announcement");
        ASSERT_TRUE(hold && callback);
        EXPECT_EQ(hold->member("value") ? std::optional(hold->text_of("value")) : std::nullopt, c.hold_value);
        EXPECT_EQ(callback->member("value") ? std::optional(callback->text_of("value")) : std::nullopt,
                  c.callback_value);
        Texts options;
        for (const auto& option : callback->member("options")->items) {
            options.push_back(option.text_of("value") + "=" + option.text_of("label"));
        }
        EXPECT_EQ(options, c.callback_options);
    }
}

TEST(Queues, FactsTableAgentsAndCallBacks) {
    ScreenInput input;
    input.snapshot.callback_announcement = "custom/promise";
    input.snapshot.queues = {
        {.number = "81", .label = "Support", .strategy = "ringall", .max_wait = 0,
         .members = {agent("12", true, false), agent("13", true, true, "lunch")}, .is_active = false},
        {.number = "82", .label = "Empty", .strategy = "random", .is_active = true},
    };
    input.snapshot.callbacks = {{.id = 7, .queue = "81", .number = "0301234", .asked = "14.12. 09:30", .attempts = 2}};
    const auto reading = read_area(input, AreaKind::queues);
    const auto outline = outline_of(reading);
    const auto facts = std::find(outline.begin(), outline.end(), "Facts");
    ASSERT_NE(facts, outline.end());
    EXPECT_EQ((Texts(facts, outline.end())),
              (Texts{"Facts",
                     "  Fact While they wait=silence",
                     "  Fact After asking for a call back, they hear=custom/promise",
                     "  Fact Waiting to be called back=1 #",
                     "Table of 2",
                     "Section Who takes the calls",
                     "  Line 81 · 12",
                     "  Line 81 · 13",
                     "  Note~ Tapping an agent pauses them, or lets them back in. Signing out is for a day off; "
                     "pausing is for the next ten minutes. From a handset: *46 does the same for whoever is calling.",
                     "Section Waiting to be called back",
                     "  Line 0301234"}));
    const auto* table = find_widgets(reading, "Table").at(0);
    EXPECT_EQ(testing::table_columns(*table),
              (Texts{"Number:figure", "Name:text", "Who rings:text", "Who takes the calls:text",
                     "Longest wait:figure", "State:chip"}));
    EXPECT_EQ(table_rows(*table), (Texts{"81 | Support | Everybody at once | 12, 13 · paused, lunch | no limit | "
                                         "switched off ~ live",
                                         "82 | Empty | At random | nobody in it — a caller here waits and nobody ever "
                                         "comes | no limit | "}));

    const auto lines = find_widgets(reading, "Line");
    ASSERT_EQ(lines.size(), 3u);
    struct Want {
        const char* subtitle;
        const char* state;
        const char* badge;
        const char* tap;
    } wants[] = {
        {"12", "ready", "taking calls", "agent.pause agent=81/12"},
        {"13 · paused, lunch", "live", "not taking calls", "agent.pause agent=81/13"},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i]->text_of("subtitle"), wants[i].subtitle);
        EXPECT_EQ(lines[i]->text_of("state"), wants[i].state);
        EXPECT_EQ(lines[i]->text_of("badge"), wants[i].badge);
        EXPECT_EQ(tap_of(*lines[i]), wants[i].tap);
    }
    EXPECT_EQ(tap_of(*lines[2]), "callback.drop callback=7");
    EXPECT_EQ(lines[2]->text_of("subtitle"), "asked 14.12. 09:30 from queue 81 · tried 2 times · tap to forget it");
    EXPECT_FALSE(lines[2]->member("state"));
}

TEST(Queues, NothingYet) {
    ScreenInput input;
    input.snapshot.hold_music = "jazz";
    const auto outline = outline_of(read_area(input, AreaKind::queues, {}, std::nullopt, Language::english));
    const auto facts = std::find(outline.begin(), outline.end(), "Facts");
    ASSERT_NE(facts, outline.end());
    EXPECT_EQ((Texts(facts, outline.end())),
              (Texts{"Facts", "  Fact While they wait=jazz", "  Fact After asking for a call back, they hear=",
                     "  Fact Waiting to be called back=0 #",
                     "Note~ None. A call here rings a phone or a group and gives up; nobody is held in line.",
                     "Section Who takes the calls",
                     "  Note~ Tapping an agent pauses them, or lets them back in. Signing out is for a day off; "
                     "pausing is for the next ten minutes. From a handset: *46 does the same for whoever is calling.",
                     "Section Waiting to be called back", "  Note~ Nobody is waiting to be called back."}));
}

}  // namespace
}  // namespace quolix
