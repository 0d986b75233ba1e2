// The Ring groups area written from snapshots made in memory: the rows, the add sheet and where
// the sentence stands.

#include "screens/groups.hpp"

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

// The second group takes the other side of the cells: without members a sentence stands in place
// of the numbers, 0 seconds is still written as "0s", and being switched off brings both a state
// and a tone, which the active group lacks.
TEST(Groups, Rows) {
    const std::vector<GroupRecord> groups = {
        {.number = "80", .label = "Sales", .seconds = 20, .members = {"201", "202"}, .is_active = true},
        {.number = "85", .label = "", .seconds = 0, .members = {}, .is_active = false},
    };
    const auto rows = group_rows(groups, Language::english);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells, (Texts{"80", "Sales", "201, 202", "20s", ""}));
    EXPECT_EQ(rows[0].tone, std::nullopt);
    EXPECT_EQ(rows[0].area, "group:80");
    EXPECT_FALSE(rows[0].url);
    EXPECT_EQ(rows[1].cells, (Texts{"85", "", "nobody in it — a call here rings no phone at all", "0s", "switched off"}));
    EXPECT_EQ(rows[1].tone, "live");
    EXPECT_EQ(group_rows(groups, Language::german)[1].cells[2],
              "niemand drin – ein Anruf hier klingelt an keinem Telefon");
}

// The seconds alone are enough to open the sheet, and "x", though no number, is shown again as
// typed. A sentence stands at the top of an open sheet and after the head when the sheet is
// closed. The groups themselves decide between the note and the table at the end, whatever the
// sheet does.
TEST(Groups, SheetTableAndWhereTheSentenceStands) {
    const std::string said = "There is already a group 80.";
    const Texts closed_sheet = {"Head Ring groups", "  Sheet A new group closed", "    Field group_number",
                                "    Field group_label", "    Field group_seconds",
                                "    Action Add the group -> group.add (ready)"};
    struct Case {
        const char* name;
        std::vector<GroupRecord> groups;
        FormValues form;
        std::optional<std::string> said;
        Texts outline;
    } cases[] = {
        {"no groups: the note, no table", {}, {}, std::nullopt,
         {"Note~ No groups. Every number rings one phone."}},
        {"a sentence alone stands after the head", {{.number = "80"}}, {}, said, {"Note " + said, "Table of 1"}},
        {"a refused group opens the sheet with the sentence inside",
         {{.number = "80"}},
         {{"group_number", "80"}, {"group_label", "Sales"}, {"group_seconds", "20"}},
         said,
         {"Head Ring groups", "  Sheet A new group open", "    Note " + said, "    Field group_number=80",
          "    Field group_label=Sales", "    Field group_seconds=20", "    Action Add the group -> group.add (ready)",
          "Table of 1"}},
        {"the seconds alone open it", {}, {{"group_seconds", "x"}}, std::nullopt,
         {"Head Ring groups", "  Sheet A new group open", "    Field group_number", "    Field group_label",
          "    Field group_seconds=x", "    Action Add the group -> group.add (ready)",
          "Note~ No groups. Every number rings one phone."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        input.snapshot.groups = c.groups;
        const auto reading = read_area(input, AreaKind::groups, c.form, c.said);
        Texts want = c.outline;
        // Outlines that do not begin with the head list just what follows a closed sheet, so the
        // shared lines are put before them. The cases that open the sheet spell it out whole.
        if (!want[0].starts_with("Head")) want.insert(want.begin(), closed_sheet.begin(), closed_sheet.end());
        EXPECT_EQ(outline_of(reading), want);
        // Counted over the whole reading, so a sentence written both inside the sheet and after
        // the head is caught.
        if (c.said) EXPECT_EQ(notes_saying(reading, *c.said), 1);
    }

    ScreenInput input;
    // A switched-off group with a member still lists its number; the state shows in its own cell
    // and in the tone.
    input.snapshot.groups = {{.number = "80", .label = "Sales", .seconds = 20, .members = {"201"}, .is_active = false}};
    const auto reading = read_area(input, AreaKind::groups);
    const auto* table = find_widgets(reading, "Table").at(0);
    EXPECT_EQ(testing::table_columns(*table),
              (Texts{"Number:figure", "Name:text", "Rings:text", "Rings for:figure", "State:chip"}));
    EXPECT_EQ(table_rows(*table), (Texts{"80 | Sales | 201 | 20s | switched off ~ live"}));
}

}  // namespace
}  // namespace quolix
