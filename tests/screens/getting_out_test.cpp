// The Getting out area written from snapshots made in memory: the trunk and route rows, the route
// sheet with one and with two trunks, and which sheet a form that came back opens.

#include "screens/getting_out.hpp"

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


// The three differ in what the rows turn on: a registers and has no caller id of its own, b does
// not register and has one, and off has registers set but is not active.
const TrunkRecord trunk_a{.name = "a", .host = "sip.a.example", .outbound_caller = "", .registers = true, .is_active = true};
const TrunkRecord trunk_b{.name = "b", .host = "sip.b.example", .outbound_caller = "0301", .registers = false, .is_active = true};
const TrunkRecord trunk_off{.name = "off", .host = "sip.off.example", .registers = true, .is_active = false};

TEST(GettingOut, TrunkRows) {
    const auto rows = trunk_rows({trunk_a, trunk_b, trunk_off}, en);
    // Stops on a wrong count, since the lines below index the rows.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].cells, (Texts{"a", "sip.a.example", "the provider decides", "registers"}));
    EXPECT_EQ(rows[0].tone, "ready");
    EXPECT_EQ(rows[0].area, "trunk:a");
    EXPECT_EQ(rows[1].cells, (Texts{"b", "sip.b.example", "0301", "by address"}));
    // Being switched off wins over registering: this trunk has registers set, yet its state does
    // not say so.
    EXPECT_EQ(rows[2].cells, (Texts{"off", "sip.off.example", "the provider decides", "switched off"}));
    EXPECT_EQ(rows[2].tone, "live");
}

// The cells are position, pattern, note, carrier, caller id and state. The state looks first at
// the route's own switch and then at its own trunk: 110 is off itself and says "switched off"
// though its trunk is off too, while 112 is on and names the trunk as the cause. A fallback that
// is off, or a trunk name without a record, leaves state and tone empty.
TEST(GettingOut, RouteRowsStatesAndTones) {
    struct Case {
        const char* name;
        OutboundRecord route;
        Texts cells;
        std::optional<std::string> tone;
    } cases[] = {
        {"a, else b, c", {.pattern = "_0X.", .trunk_name = "a", .fallback_trunks = {"b", "c"}, .position = 3, .note = "n", .is_active = true},
         {"3", "_0X.", "n", "a, else b, c", "", ""}, std::nullopt},
        {"a negative position keeps its sign; the caller id as stored",
         {.pattern = "_00X.", .trunk_name = "b", .caller_id = "0301", .position = -2, .is_active = true},
         {"-2", "_00X.", "", "b", "0301", ""}, std::nullopt},
        {"its trunk is switched off", {.pattern = "112", .trunk_name = "off", .is_active = true},
         {"0", "112", "", "off", "", "its trunk is switched off"}, "live"},
        {"switched off wins over its trunk", {.pattern = "110", .trunk_name = "off", .is_active = false},
         {"0", "110", "", "off", "", "switched off"}, "live"},
        {"only its own trunk is looked at, not the fallbacks",
         {.pattern = "_0X.", .trunk_name = "a", .fallback_trunks = {"off"}, .is_active = true},
         {"0", "_0X.", "", "a, else off", "", ""}, std::nullopt},
        {"a trunk nobody bears", {.pattern = "_9X.", .trunk_name = "gone", .is_active = true},
         {"0", "_9X.", "", "gone", "", ""}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = route_rows({c.route}, {trunk_a, trunk_b, trunk_off}, en);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].cells, c.cells);
        EXPECT_EQ(rows[0].tone, c.tone);
        EXPECT_EQ(rows[0].area, "route:" + c.route.pattern);
    }
    // No trunks are passed at all: the carrier text is built from the names stored in the route
    // and needs no record to look them up in.
    const auto german = route_rows({{.pattern = "x", .trunk_name = "a", .fallback_trunks = {"b"}, .is_active = true}}, {}, Language::german);
    EXPECT_EQ(german[0].cells[3], "a, sonst b");
}

// The route sheet's choices and fields, by name, with the options of each choice.
Texts route_sheet_of(const WidgetTextReading& reading) {
    const auto sheets = find_widgets(reading, "Sheet");
    // The trunk sheet comes first and the route sheet second. A wrong count is only noted here,
    // because ASSERT cannot leave a function that returns a value; at(1) then throws instead of
    // reading past the end.
    EXPECT_EQ(sheets.size(), 2u);
    Texts out;
    for (const RfwValue& w : sheets.at(1)->children()) {
        // A note is told by its text, the other widgets by their name. text_of gives "(absent)"
        // for a member that is not there, so the action, which has no name, reads "Action
        // (absent)".
        std::string line = w.text + " " + (w.text == "Note" ? w.text_of("text") : w.text_of("name"));
        if (w.text == "Choice") {
            for (const RfwValue& option : w.member("options")->items) line += " | " + option.text_of("label");
        }
        out.push_back(line);
    }
    return out;
}

// Only the middle of the sheet depends on the trunks. Without one, a note takes the place of the
// choice. With one there is nothing to fall back to, so no fallback is offered. With two, both
// fallback choices list both trunks behind "No fallback", the switched-off one marked as such.
TEST(GettingOut, TheRouteSheetWithNoneOneAndTwoTrunks) {
    const std::string shapes = "Choice route_shape | Anything dialled with a leading 0 | Anything dialled with 00 | 110 "
                               "and 112, and nothing else";
    const Texts tail = {"Field route_caller", "Field route_strip", "Field route_prepend", "Field route_position",
                        "Action (absent)"};
    struct Case {
        const char* name;
        std::vector<TrunkRecord> trunks;
        Texts middle;
    } cases[] = {
        {"no trunk", {}, {"Note Add a trunk first. A route needs something to carry the call."}},
        {"one trunk, no fallback", {trunk_a}, {"Choice route_trunk | a · sip.a.example"}},
        {"two trunks, both fallbacks",
         {trunk_a, trunk_off},
         {"Choice route_trunk | a · sip.a.example | off · sip.off.example · switched off",
          "Choice route_fallback_1 | No fallback | a · sip.a.example | off · sip.off.example · switched off",
          "Choice route_fallback_2 | No fallback | a · sip.a.example | off · sip.off.example · switched off"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        input.snapshot.trunks = c.trunks;
        Texts want = {shapes, "Field route_pattern"};
        want.insert(want.end(), c.middle.begin(), c.middle.end());
        want.insert(want.end(), tail.begin(), tail.end());
        EXPECT_EQ(route_sheet_of(read_area(input, AreaKind::getting_out)), want);
    }
}

// A shape by itself does not open the route sheet; together with a value in route_strip it does.
// The sentence goes to the top of the sheet that opened, and with both closed it is the second
// widget of the screen.
TEST(GettingOut, WhichSheetOpensAndWhereTheSentenceStands) {
    ScreenInput input;
    input.snapshot.trunks = {trunk_a};
    const std::string said = "A trunk needs a name, a host, a username and a secret.";
    struct Case {
        const char* name;
        FormValues form;
        bool trunk_open;
        bool route_open;
    } cases[] = {
        {"nothing", {}, false, false},
        {"the shape alone opens nothing", {{"route_shape", "emergency"}}, false, false},
        {"a refused trunk comes back with what was typed, the secret too",
         {{"trunk_user", "u1"}, {"trunk_secret", "pw typed"}, {"trunk_name", "Bad Name"}}, true, false},
        {"a refused route", {{"route_shape", "outside"}, {"route_strip", "x"}}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reading = read_area(input, AreaKind::getting_out, c.form, said);
        const auto sheets = find_widgets(reading, "Sheet");
        ASSERT_EQ(sheets.size(), 2u);
        // Open is told by the member being there at all; its value is not looked at.
        EXPECT_EQ(sheets[0]->member("open") != nullptr, c.trunk_open);
        EXPECT_EQ(sheets[1]->member("open") != nullptr, c.route_open);
        EXPECT_EQ(notes_saying(reading, said), 1);
        EXPECT_EQ(sheets[0]->children().front().text_of("text") == said, c.trunk_open);
        EXPECT_EQ(sheets[1]->children().front().text_of("text") == said, c.route_open);
        EXPECT_EQ(reading.widgets[1].text_of("text") == said, !c.trunk_open && !c.route_open);
        for (const auto* widget : find_widgets(reading, "Field")) {
            const auto typed = c.form.find(widget->text_of("name"));
            // A field that was sent must show exactly what was typed, and one that was not must
            // have no value member. The loop takes fields and not choices, so route_shape is not
            // compared.
            EXPECT_EQ(widget->text_of("value"), typed == c.form.end() ? "(absent)" : typed->second) << widget->text_of("name");
            if (widget->text_of("name") == "trunk_user") EXPECT_EQ(widget->member("hint"), nullptr);
        }
    }
}

TEST(GettingOut, ListsOrTheirNotes) {
    ScreenInput input;
    auto sections_of = [](const WidgetTextReading& reading) {
        Texts out;
        for (const RfwValue& w : reading.widgets) {
            if (w.text != "Section") continue;
            // One line per direct child, so each title shows what stands under it: a note for an
            // empty list, a table for a filled one.
            for (const RfwValue& child : w.children()) out.push_back(w.text_of("title") + ": " + child.text);
        }
        return out;
    };
    EXPECT_EQ(sections_of(read_area(input, AreaKind::getting_out)), (Texts{"Trunks: Note", "Routes: Note"}));
    input.snapshot.trunks = {trunk_a};
    input.snapshot.outbound = {{.pattern = "112", .trunk_name = "a", .is_active = true}};
    const auto reading = read_area(input, AreaKind::getting_out);
    EXPECT_EQ(sections_of(reading), (Texts{"Trunks: Table", "Routes: Table"}));
    const auto tables = find_widgets(reading, "Table");
    Texts columns;
    // tables[1] is the routes' table. Its six columns match the six cells of route_rows in order;
    // the one without a label holds the note, and "(absent)" marks a column that names no kind.
    for (const RfwValue& column : tables[1]->member("columns")->items) {
        columns.push_back(column.text_of("label") + "/" + column.text_of("kind"));
    }
    EXPECT_EQ(columns, (Texts{"Order/figure", "Which calls/(absent)", "/sub", "Carried by/(absent)", "Caller id/(absent)",
                              "State/chip"}));
}

}  // namespace
}  // namespace quolix
