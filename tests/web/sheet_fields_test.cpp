// A screen sends every field of a sheet or section with the event of any action in it, so the
// screens' door lets a field ride along with the actions it stands beside, and with no other:
// every pair a screen of an office with a thing of every kind can send is set aside for the press,
// and an argument of an action that stands nowhere near is refused as the plugin door refuses it.

#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "actions/decide.hpp"
#include "screens/screens_fixture.hpp"
#include "support/widget_text_check.hpp"
#include "web/sheet_companions.hpp"

namespace quolix::web {
namespace {

using quolix::testing::RfwValue;

// The fields and the actions of one sheet or section, nested ones included.
struct Gathered {
    std::set<std::string> fields;
    std::set<std::string> actions;
};

void gather(const RfwValue& widget, Gathered& into) {
    if (widget.text == "Field" || widget.text == "Choice") into.fields.insert(widget.text_of("name"));
    for (const auto& member : widget.members) {
        if (member.value.kind == RfwValue::Kind::event && member.value.text != "open") {
            into.actions.insert(member.value.text);
        }
    }
    for (const RfwValue& child : widget.children()) gather(child, into);
}

// Every sheet and section of the screen, with what it holds.
void collect(const RfwValue& widget, std::vector<Gathered>& into) {
    if (widget.text == "Sheet" || widget.text == "Section") {
        Gathered gathered;
        gather(widget, gathered);
        into.push_back(std::move(gathered));
    }
    for (const RfwValue& child : widget.children()) collect(child, into);
}

// Whether the action reads the argument: by its name, or by a family of names ("move_sound_*").
bool takes(const Action& action, const std::string& name) {
    for (std::string_view taken : action.takes) {
        if (taken == name) return true;
        if (taken.ends_with('*') && name.starts_with(taken.substr(0, taken.size() - 1))) return true;
    }
    return false;
}

struct SheetFields : quolix::testing::ScreensTest {};

TEST_F(SheetFields, EveryFieldASheetSendsRidesAlongWithTheActionsBesideIt) {
    install_every_kind();
    std::vector<Area> areas;
    for (AreaKind kind : unit_areas) areas.push_back(Area::of(kind));
    for (const std::string& key : every_thing_key()) areas.push_back(parse_area(key));

    std::set<std::pair<std::string, std::string>> sent;  // (action, field the action does not take)
    for (const Area& area : areas) {
        const quolix::testing::WidgetTextReading reading = quolix::testing::read_widget_text(build(area).widgets);
        ASSERT_TRUE(reading.ok()) << area_key(area) << ": " << reading.describe();
        std::vector<Gathered> sheets;
        for (const RfwValue& widget : reading.widgets) collect(widget, sheets);
        for (const Gathered& sheet : sheets) {
            for (const std::string& action : sheet.actions) {
                for (const std::string& field : sheet.fields) sent.emplace(action, field);
            }
        }
    }
    // The reading sees what a sheet sends: the mail sheet's test address rides with its save.
    ASSERT_TRUE(sent.contains({"mail.set", "mail_test_to"}));

    for (const auto& [action, field] : sent) {
        // Navigation (calls.find, extensions.find ...) is no action of the table: decide reads no
        // argument of it.
        const auto found = action_table().find(action);
        if (found == action_table().end() || takes(found->second, field)) continue;
        nlohmann::json request = {{"action", action}, {"arguments", {{field, "x"}}}};
        const nlohmann::json aside = set_aside_sheet_fields(request);
        EXPECT_TRUE(aside.contains(field)) << "a press of " << action << " carries " << field
                                           << " from its sheet, and decide would refuse it";
    }
}

TEST_F(SheetFields, AnArgumentOfAnActionNowhereNearIsLeftForDecideToRefuse) {
    const struct {
        const char* action;
        const char* argument;
    } cases[] = {
        {"group.add", "queue_label"},
        {"group.add", "mail_test_to"},
        {"trunk.update", "group_active"},
        {"queue.update", "menu_keys"},
        {"hold.set", "recording"},
    };
    for (const auto& c : cases) {
        nlohmann::json request = {{"action", c.action}, {"arguments", {{c.argument, "x"}}}};
        const nlohmann::json aside = set_aside_sheet_fields(request);
        EXPECT_TRUE(aside.empty()) << c.action << " with " << c.argument;
        EXPECT_TRUE(request["arguments"].contains(c.argument)) << c.action << " with " << c.argument;
    }
}

}  // namespace
}  // namespace quolix::web
