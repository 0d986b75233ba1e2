// The Recording area written from snapshots made in memory: its switch and its three facts.

#include <gtest/gtest.h>

#include "area_reading.hpp"
#include "support/widget_outline.hpp"

namespace quolix {
namespace {

using testing::outline_of;
using testing::read_area;
using Texts = std::vector<std::string>;

// Both notes are compared word for word in the first test, so changing their wording on the screen
// means changing it here too.
constexpr const char* tone_note =
    "Note~ Recording plays a tone to the other side first, and there is no arrangement of settings that records "
    "without it. Telling somebody they are being recorded is not a courtesy here, it is the condition for doing it "
    "at all.";
constexpr const char* expiry_note =
    "Note~ Recordings expire like everything else, under What is kept, and the audio goes with the row. A recorded "
    "call offers its audio under Calls.";

// Only the exact text "all" counts as on: "none", an empty setting and "All" with a capital all
// read as switched off. The button offers the opposite of the present state, so "all" gives "Stop
// recording calls" and the rest give "Record every call".
TEST(Recording, TheSwitchAndItsThreeFacts) {
    // own holds one record_calls value per extension, and counted is how many of them are "all":
    // {"all", "none", ""} gives 1, and {"all", "all"} gives 2 even while the general switch is
    // off. A "recordings" row of 0 days reads as forever. Without that row the answer is "not
    // said", and a "calls" row does not stand in for it.
    struct Case {
        const char* name;
        std::string setting;
        std::vector<std::string> own;
        std::vector<RetentionRecord> retention;
        const char* action;
        const char* recording;
        const char* kept;
        const char* counted;
    } cases[] = {
        {"every call, kept forever", "all", {"all", "none", ""}, {{"calls", 7}, {"recordings", 0}},
         "Stop recording calls", "every call", "forever", "1"},
        {"none, 30 days", "none", {"all", "all"}, {{"recordings", 30}}, "Record every call", "switched off", "30 days", "2"},
        {"an absent setting, no retention row", "", {"none", ""}, {{"calls", 30}}, "Record every call", "switched off",
         "not said", "0"},
        {"any other text is off", "All", {}, {}, "Record every call", "switched off", "not said", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        input.snapshot.record_calls = c.setting;
        // The extension is made from the value itself, so two "all" entries share the extension
        // "1all" and are still counted as two.
        for (const auto& own : c.own) input.snapshot.endpoints.push_back({.extension = "1" + own, .record_calls = own});
        input.snapshot.retention = c.retention;
        // The outline is compared whole, so an extra widget or a changed order fails as well.
        EXPECT_EQ(outline_of(read_area(input, AreaKind::recording)),
                  (Texts{"Head Recording", std::string("  Action ") + c.action + " -> recording.toggle", "Facts",
                         std::string("  Fact Recording=") + c.recording,
                         std::string("  Fact Recorded calls kept for=") + c.kept,
                         std::string("  Fact Extensions recording on their own=") + c.counted + " #", tone_note,
                         expiry_note}));
    }
}

TEST(Recording, TheSentenceStandsAfterTheHeadInGerman) {
    ScreenInput input;
    input.snapshot.record_calls = "all";
    input.snapshot.retention = {{"recordings", 30}};
    const auto outline = outline_of(read_area(input, AreaKind::recording, {}, "Erledigt.", Language::german));
    // Stops the test before a short outline is indexed; the highest index read below is 5.
    ASSERT_GE(outline.size(), 7u);
    EXPECT_EQ(outline[0], "Head Aufnahme");
    EXPECT_EQ(outline[1], "  Action Anrufe nicht mehr aufnehmen -> recording.toggle");
    // The sentence stands between the head's action and the facts, which pushes the first fact to
    // index 4.
    EXPECT_EQ(outline[2], "Note Erledigt.");
    EXPECT_EQ(outline[4], "  Fact Aufnahme=jeder Anruf");
    EXPECT_EQ(outline[5], "  Fact Aufgenommene Anrufe aufbewahrt für=30 Tage");
}

}  // namespace
}  // namespace quolix
