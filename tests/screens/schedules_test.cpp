// The Schedules area written from snapshots made in memory: which numbers keep which schedule, the
// rows, and where the sheet and the last sentence stand.

#include "screens/schedules.hpp"

#include <gtest/gtest.h>

#include "area_reading.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using testing::find_widgets;
using testing::notes_saying;
using testing::read_area;
using testing::RfwValue;
using testing::WidgetTextReading;
using Texts = std::vector<std::string>;

using quolix::testing::en;


// The order matters: the first schedule is the one that takes calls to any other number when no
// catch-all is stored. "Abends" has both an announcement and a target, so its row speaks of the
// number that rings.
const std::vector<ScheduleRecord> two_schedules = {
    {.name = "Standard", .hours = "08:00-17:00,mon-fri,*,*", .closed_announcement = "vm-goodbye"},
    {.name = "Abends", .hours = "18:00-22:00,*,*,*", .closed_announcement = "closed", .closed_target = "30"},
};

// An inbound rule with an empty did is the catch-all. When there is one, "any other number"
// belongs to the schedule it names; otherwise it goes to the first schedule, after the numbers
// that name it. With {"" to Abends, "0301" to Standard}, Standard keeps only "0301".
TEST(Schedules, KeptBy) {
    struct Case {
        const char* name;
        std::vector<InboundRecord> inbound;
        Texts standard;
        Texts abends;
    } cases[] = {
        {"no number: the first schedule catches every call", {}, {"any other number"}, {}},
        {"named numbers, no catch-all",
         {{.did = "0301", .schedule = "Abends"}, {.did = "0302", .schedule = "Standard"}, {.did = "0303", .schedule = "Abends"}},
         {"0302", "any other number"},
         {"0301", "0303"}},
        {"a catch-all keeps its own schedule and the second rule adds nothing",
         {{.did = "", .schedule = "Abends"}, {.did = "0301", .schedule = "Standard"}},
         {"0301"},
         {"any other number"}},
        {"a number naming no schedule is nobody's",
         {{.did = "0301", .schedule = ""}},
         {"any other number"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both schedules are asked in each case, so a number given to the wrong one, or to both,
        // is noticed.
        EXPECT_EQ(schedule_kept_by(c.inbound, two_schedules, "Standard", en), c.standard);
        EXPECT_EQ(schedule_kept_by(c.inbound, two_schedules, "Abends", en), c.abends);
    }
    // The numbers are stored texts, but the words for the rest of them follow the language.
    EXPECT_EQ(schedule_kept_by({}, two_schedules, "Standard", Language::german), (Texts{"jede andere Nummer"}));
}

TEST(Schedules, RowsSayTheHoursWhatHappensOutsideAndWhoKeepsThem) {
    const auto rows = schedule_rows(two_schedules, {{.did = "0301", .schedule = "Standard"}}, en);
    ASSERT_EQ(rows.size(), 2u);
    // The numbers that keep a schedule are joined into one cell, with the catch-all words last.
    EXPECT_EQ(rows[0].cells, (Texts{"Standard", "08:00 to 17:00, Monday to Friday", "they hear vm-goodbye",
                                    "0301, any other number"}));
    // A schedule that nobody keeps says "no number yet" instead of leaving the cell empty.
    EXPECT_EQ(rows[1].cells, (Texts{"Abends", "18:00 to 22:00, every day", "30 rings", "no number yet"}));
    // The area is "schedule:" and the stored name, so the row leads to that schedule's own screen.
    EXPECT_EQ(rows[1].area, "schedule:Abends");
    // The tone stays unset even though no number keeps this schedule.
    EXPECT_EQ(rows[1].tone, std::nullopt);
}

// The root's children as "Widget title-or-text", the head's and sheet's children indented.
Texts schedule_outline(const WidgetTextReading& reading) {
    // Only the widgets at the root are written, one line each. A Table has no title, so it reads
    // "Table (absent)", and the sheet is looked up separately with find_widgets.
    Texts out;
    for (const RfwValue& w : reading.widgets) {
        out.push_back(w.text + " " + (w.text == "Note" ? w.text_of("text") : w.text_of("title")));
    }
    return out;
}

// A form with at least one text that is not empty opens the sheet, and the sentence then stands
// first inside it. With no form, or only empty texts, the sheet stays closed and the sentence
// follows the head.
TEST(Schedules, TheSheetOpensWithWhatCameBackAndTheSentenceStandsOnce) {
    ScreenInput input;
    input.snapshot.schedules = two_schedules;
    const std::string said = "Give both times.";
    struct Case {
        const char* name;
        FormValues form;
        bool open;
    } cases[] = {
        {"nothing came back", {}, false},
        {"only empty texts came back", {{"schedule_name", ""}, {"hours_to", ""}}, false},
        {"a refused add came back", {{"hours_from", "8"}, {"schedule_name", "Nacht"}, {"hours_days", "tue-thu"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reading = read_area(input, AreaKind::schedules, c.form, said);
        const auto sheets = find_widgets(reading, "Sheet");
        ASSERT_EQ(sheets.size(), 1u);
        // The presence of the member is what counts: a closed sheet has no "open" at all.
        EXPECT_EQ(sheets[0]->member("open") != nullptr, c.open);
        // Counted over the whole reading, so a sentence written both after the head and in the
        // sheet would give 2.
        EXPECT_EQ(notes_saying(reading, said), 1);
        const auto& in_sheet = sheets[0]->children();
        // One comparison covers both directions: an open sheet must begin with the sentence and a
        // closed one must not.
        EXPECT_EQ(in_sheet.front().text == "Note" && in_sheet.front().text_of("text") == said, c.open);
        if (c.open) {
            EXPECT_EQ(schedule_outline(reading), (Texts{"Head Schedules", "Table (absent)"}));
            Texts fields;
            // The note at the start and the button at the end have neither name nor value, hence
            // "(absent)=(absent)" at both ends. The fields keep the sheet's order, not the form's:
            // hours_from came first in the form but is written after schedule_name. A field the
            // form did not bring, such as hours_to, has no value.
            for (const RfwValue& w : in_sheet) fields.push_back(w.text_of("name") + "=" + w.text_of("value"));
            EXPECT_EQ(fields, (Texts{"(absent)=(absent)", "schedule_name=Nacht", "hours_from=8", "hours_to=(absent)",
                                     "hours_days=tue-thu", "closed_announcement=(absent)", "closed_target=(absent)",
                                     "(absent)=(absent)"}));
            EXPECT_EQ(in_sheet.back().member("onTap")->text, "schedule.add");
        } else {
            EXPECT_EQ(schedule_outline(reading), (Texts{"Head Schedules", "Note " + said, "Table (absent)"}));
        }
    }
}

// With no schedule stored, a note takes the place of the table.
TEST(Schedules, WithoutSchedulesTheBuiltInHoursAreSaid) {
    const auto reading = read_area(ScreenInput{}, AreaKind::schedules);
    EXPECT_EQ(schedule_outline(reading),
              (Texts{"Head Schedules",
                     "Note None. Every number keeps the built in hours, nine to five on weekdays, until one is added here."}));
    // The note is the last widget at the root, so back() reaches it.
    EXPECT_TRUE(reading.widgets.back().member("soft")->flag);
}

}  // namespace
}  // namespace quolix
