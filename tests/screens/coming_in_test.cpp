// The Coming in area written from snapshots made in memory: the rows of numbers, days off and
// recordings, what plays a sound, and which of the three sheets a form that came back opens.

#include "screens/coming_in.hpp"

#include <gtest/gtest.h>

#include <algorithm>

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


// Checks the Coming in area at two levels. The functions that make rows and list a sound's users
// are called directly with records built in memory, and their cells, tone and area key are
// compared. The whole area is also written from an input and a returned form, read back into
// widgets, and searched for its sheets, notes, choices and actions. Each test builds its own data;
// within a test, a snapshot may be changed between checks, so the order of those steps matters.
TEST(ComingIn, NumberAndHolidayRows) {
    const auto numbers = number_rows({{.did = "", .target = "21", .is_active = true, .schedule = "Standard"},
                                      {.did = "0301", .target = "700", .is_active = false, .announcement = "closed"}},
                                     en);
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers[0].cells, (Texts{"any other number", "21", "Standard", "the schedule's own announcement", ""}));
    // A row that is switched on has no tone; "live" appears on the switched off ones, for numbers
    // and days off alike.
    EXPECT_EQ(numbers[0].tone, std::nullopt);
    EXPECT_EQ(numbers[0].area, "inbound:") << "the catch-all opens the screen whose key is empty";
    // A missing schedule leaves its cell empty, whereas a missing announcement is put into words,
    // as the first row shows.
    EXPECT_EQ(numbers[1].cells, (Texts{"0301", "700", "", "closed", "switched off"}));
    EXPECT_EQ(numbers[1].tone, "live");

    // The first spec has four parts and reads as a date, "*,*,25,dec" becoming "25 Dezember". The
    // second has only three, so it is shown exactly as stored instead of being guessed at.
    const auto days = holiday_rows({{.name = "Weihnachten", .spec = "*,*,25,dec", .is_active = true},
                                    {.name = "Odd", .spec = "*,25,dec", .announcement = "x", .is_active = false}},
                                   Language::german);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].cells,
              (Texts{"Weihnachten", "25 Dezember", "was der Zeitplan außerhalb seiner Öffnungszeiten gibt", ""}));
    EXPECT_EQ(days[0].area, "holiday:Weihnachten");
    EXPECT_EQ(days[1].cells, (Texts{"Odd", "*,25,dec", "x", "ausgeschaltet"}));
    EXPECT_EQ(days[1].tone, "live");
}

TEST(ComingIn, PlayedByListsEveryUserInItsOrder) {
    Snapshot snapshot;
    // Menu 8, number 0302 and the schedule Standard do not use "closed", so each kind with several
    // records also has one that must stay out of the list.
    snapshot.menus = {{.number = "7", .announcement = "closed"}, {.number = "8", .announcement = "other"}};
    snapshot.inbound = {{.did = "0301", .announcement = "closed"}, {.did = "", .announcement = "closed"},
                        {.did = "0302", .announcement = ""}};
    snapshot.holidays = {{.name = "Weihnachten", .announcement = "closed"}};
    snapshot.schedules = {{.name = "Abends", .closed_announcement = "closed"}, {.name = "Standard", .closed_announcement = "vm-goodbye"}};
    snapshot.callback_announcement = "closed";
    // The order is that of the result, not of the assignments above: schedules, days off, numbers,
    // menus and last the call back. Numbers keep their order in the snapshot, so 0301 comes before
    // the catch-all.
    EXPECT_EQ(played_by(snapshot, "closed", en), (Texts{"schedule Abends", "Weihnachten", "0301", "any other number",
                                                        "Menu 7", "the call back"}));
    // Number 0302 has an empty announcement, so a bare comparison of references would list it
    // here.
    EXPECT_EQ(played_by(snapshot, "", en), Texts{}) << "the schedule's own announcement is no sound";

    snapshot.sound_files = {{.reference = "closed", .name = "Closed"}, {.reference = "quolix/unused", .name = "Unused"}};
    // Moving the call back to the second sound takes it out of the first row's users and makes it
    // the only user in the second, which the two rows below compare.
    snapshot.callback_announcement = "quolix/unused";
    const auto rows = recording_rows(snapshot.sound_files, snapshot, en);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells, (Texts{"Closed", "closed", "schedule Abends, Weihnachten, 0301, any other number, Menu 7"}));
    EXPECT_EQ(rows[1].cells, (Texts{"Unused", "quolix/unused", "the call back"}));
    // A recording's row names no area, so unlike a number or a day off it opens no screen.
    EXPECT_EQ(rows[0].area, std::nullopt);
    // Clearing the call back removes the last user of the second sound. Its cell then says so in
    // words rather than staying empty.
    snapshot.callback_announcement = "";
    EXPECT_EQ(recording_rows(snapshot.sound_files, snapshot, en)[1].cells[2], "nothing yet, ready to be picked");
}

TEST(ComingIn, WhichSheetOpensAndWhereTheSentenceStands) {
    ScreenInput input;
    input.snapshot.endpoints = {{.extension = "21", .display_name = "Anna"}};
    const std::string said = "That did not work.";
    struct Case {
        const char* name;
        FormValues form;
        std::vector<bool> open;  // number, day off, recording
    } cases[] = {
        {"nothing came back", {}, {false, false, false}},
        {"a number", {{"inbound_priority", "11"}}, {true, false, false}},
        {"only the day off's name", {{"holiday_name", "Weihnachten"}}, {false, true, false}},
        {"a recording's file name", {{"sound_file_name", "a.wav"}}, {false, false, true}},
        {"a day off and a recording: the sentence stands in the first open one",
         {{"holiday_month", "dec"}, {"sound_name", "x"}},
         {false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reading = read_area(input, AreaKind::coming_in, c.form, said);
        const auto sheets = find_widgets(reading, "Sheet");
        // The three flags of each case are matched to the sheets by position, so a wrong count
        // ends the test here before any of them is compared.
        ASSERT_EQ(sheets.size(), 3u);
        std::vector<bool> open;
        // A sheet counts as open when the member is there at all; its value is not looked at.
        for (const auto* sheet : sheets) open.push_back(sheet->member("open") != nullptr);
        EXPECT_EQ(open, c.open);
        EXPECT_EQ(notes_saying(reading, said), 1) << "the sentence stands once";
        const bool any_open = std::find(c.open.begin(), c.open.end(), true) != c.open.end();
        // The head is widget 0, so the sentence is looked for at 1. The comparison works both
        // ways: it must stand there with every sheet closed and must not with one open.
        EXPECT_EQ(reading.widgets[1].text == "Note" && reading.widgets[1].text_of("text") == said, !any_open)
            << "after the head only when no sheet is open";
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            // Each sheet needs at least one child, since the first is taken without asking.
            const auto& first = sheets[i]->children().front();
            // The search yields the index of the first open sheet. For the flags false, true, true
            // that is 1, so sheet 1 must begin with the sentence and sheet 2, though open, must
            // not. With none open the search ends at 3, which is no sheet.
            const bool first_open = any_open && i == static_cast<std::size_t>(std::find(c.open.begin(), c.open.end(), true) -
                                                                              c.open.begin());
            EXPECT_EQ(first.text == "Note" && first.text_of("text") == said, first_open) << "sheet " << i;
        }
        // Typed values must survive the round trip. Fields the form does not mention are passed
        // over, and a form key that no Field carries is not checked here.
        for (const auto* field : find_widgets(reading, "Field")) {
            const auto typed = c.form.find(field->text_of("name"));
            if (typed != c.form.end()) EXPECT_EQ(field->text_of("value"), typed->second);
        }
    }
}

TEST(ComingIn, AnEmptyInstallation) {
    const auto reading = read_area(ScreenInput{}, AreaKind::coming_in);
    Texts sections;
    // Each section becomes one line of its title and its children with their text, such as "Days
    // off | Note None. ...". Comparing these lines fixes the order of the sections and also shows
    // that an empty one holds nothing but notes.
    for (const RfwValue& w : reading.widgets) {
        if (w.text != "Section") continue;
        std::string line = w.text_of("title");
        for (const RfwValue& child : w.children()) line += " | " + child.text + " " + child.text_of("text");
        sections.push_back(line);
    }
    EXPECT_EQ(sections,
              (Texts{"Numbers | Note Which hours a number keeps, and what a caller hears outside them, is its schedule: "
                     "picked on the number below, changed under Schedules. What is here is the same for every number. | "
                     "Note Nothing is routed inwards. A call arriving on the trunk reaches nobody.",
                     "Days off | Note None. Every weekday inside the hours rings the office, including the ones nobody is in.",
                     "Recordings | Note None yet, so every announcement is the built in \"Goodbye\". Record one on a phone "
                     "or a laptop, as a WAV, and add it above."}));
    // These two hints stand in for choices that have nothing to offer and are not part of the
    // section lines above, so they are looked for among all notes, wherever they stand.
    Texts none_notes;
    for (const auto* note : find_widgets(reading, "Note")) none_notes.push_back(note->text_of("text"));
    EXPECT_NE(std::find(none_notes.begin(), none_notes.end(),
                        "Add an extension first, and this number will have somewhere to ring."),
              none_notes.end());
    EXPECT_NE(std::find(none_notes.begin(), none_notes.end(),
                        "Add a schedule first, under Schedules, and this number will have hours to keep."),
              none_notes.end());
    // Both announcement choices: the schedule's own, then the built in one.
    for (const char* name : {"inbound_announcement", "holiday_announcement"}) {
        for (const auto* choice : find_widgets(reading, "Choice")) {
            // The area holds other choices too; only those with the name being checked have their
            // values compared.
            if (choice->text_of("name") != name) continue;
            Texts values;
            for (const RfwValue& option : choice->member("options")->items) values.push_back(option.text_of("value"));
            EXPECT_EQ(values, (Texts{"", "vm-goodbye"})) << name;
        }
    }
    const auto actions = find_widgets(reading, "Action");
    // The count is asserted first because the next lines index the last action directly.
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_EQ(actions[3]->text_of("label"), "Schedules");
    // The label alone would not show where the button leads, so the area named in its tap event is
    // checked as well.
    EXPECT_EQ(actions[3]->member("onTap")->text_of("area"), "schedules");
}

}  // namespace
}  // namespace quolix
