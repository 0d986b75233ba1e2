// The Menus area written from snapshots made in memory: the rows with their keys, the add sheet
// with its announcements, and where the sentence stands.

#include "screens/menus.hpp"

#include <gtest/gtest.h>

#include "area_reading.hpp"
#include "support/widget_outline.hpp"

namespace quolix {
namespace {

using testing::find_widgets;
using testing::notes_saying;
using testing::outline_of;
using testing::read_area;
using testing::table_rows;
using Texts = std::vector<std::string>;

// Calls menu_rows directly, so the cells are compared as plain values before any widget text is
// written. The next test covers the same row once it stands in the table.
TEST(Menus, Rows) {
    const std::vector<MenuRecord> menus = {
        {.number = "900", .label = "Main", .announcement = "custom/main", .choices = {"1 → 201", "2 → 81"},
         .is_active = true},
        {.number = "901", .label = "", .announcement = "vm-goodbye", .choices = {}, .is_active = false},
    };
    const auto rows = menu_rows(menus, Language::english);
    ASSERT_EQ(rows.size(), 2u);
    // The choices are joined with a comma in their given order, so "1 → 201" and "2 → 81" share
    // one cell. An active menu leaves the state cell empty and has no tone.
    EXPECT_EQ(rows[0].cells, (Texts{"900", "Main", "custom/main", "1 → 201, 2 → 81", ""}));
    EXPECT_EQ(rows[0].tone, std::nullopt);
    EXPECT_EQ(rows[0].area, "menu:900");
    EXPECT_EQ(rows[1].cells,
              (Texts{"901", "", "vm-goodbye", "no keys — the announcement, and then nobody", "switched off"}));
    EXPECT_EQ(rows[1].tone, "live");
    // The expected text comes from translate, so the German wording can change without touching
    // this test. A cell left in English could satisfy that comparison too, which is why the next
    // check demands a difference.
    EXPECT_EQ(menu_rows(menus, Language::german)[1].cells[3],
              translate(Language::german, "no keys — the announcement, and then nobody"));
    EXPECT_NE(menu_rows(menus, Language::german)[1].cells[3], "no keys — the announcement, and then nobody");
}

TEST(Menus, SheetTableAndWhereTheSentenceStands) {
    const std::string said = "There is already a menu 900.";
    // The lines that both outlines share. The number field stays out because its value differs:
    // nothing typed at first, 900 after the refusal.
    const Texts sheet_fields = {"    Field menu_label", "    Choice menu_announcement", "    Field menu_timeout",
                                "    Field menu_invalid", "    Action Add the menu -> menu.add (ready)"};
    ScreenInput input;
    auto with_fields = [&](Texts head, Texts tail) {
        head.insert(head.end(), sheet_fields.begin(), sheet_fields.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // Without form values the sheet stays closed and the sentence stands below it at page level.
    // An empty list gives a note in place of the table.
    const auto empty = read_area(input, AreaKind::menus, {}, said);
    EXPECT_EQ(outline_of(empty),
              with_fields({"Head Menus", "  Sheet A new menu closed", "    Field menu_number"},
                          {"Note " + said, "Note~ None. Every number goes straight to a phone."}));

    input.snapshot.menus = {{.number = "900", .label = "Main", .announcement = "custom/main", .is_active = true}};
    // A typed menu_number opens the sheet, moves the sentence inside it and keeps the 900 in its
    // field.
    const auto refused = read_area(input, AreaKind::menus, {{"menu_number", "900"}}, said);
    EXPECT_EQ(outline_of(refused),
              with_fields({"Head Menus", "  Sheet A new menu open", "    Note " + said, "    Field menu_number=900"},
                          {"Table of 1"}));
    // Guards against the sentence being shown in the sheet and again at page level.
    EXPECT_EQ(notes_saying(refused, said), 1);
    const auto* table = find_widgets(refused, "Table").at(0);
    EXPECT_EQ(testing::table_columns(*table),
              (Texts{"Number:figure", "Name:text", "They hear:text", "Keys:text", "State:chip"}));
    EXPECT_EQ(table_rows(*table), (Texts{"900 | Main | custom/main | no keys — the announcement, and then nobody | "}));

    // With no sounds the announcement choice still offers the built in goodbye.
    const auto* choice = find_widgets(empty, "Choice").at(0);
    ASSERT_EQ(choice->member("options")->items.size(), 1u);
    EXPECT_EQ(choice->member("options")->items[0].text_of("value"), "vm-goodbye");
}

}  // namespace
}  // namespace quolix
