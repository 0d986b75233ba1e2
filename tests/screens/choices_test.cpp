// The shared choices of the forms: what each list offers, in which order and with which labels,
// and the field groups of an incoming number and of a schedule's hours.

#include "screens/choices.hpp"

#include <gtest/gtest.h>

#include "support/languages.hpp"
#include "support/widget_text_check.hpp"

namespace quolix {
namespace {

using testing::find_widgets;
using testing::in_root;
using testing::read_widget_text;
using testing::RfwValue;
using testing::WidgetTextReading;
using Texts = std::vector<std::string>;

using quolix::testing::en;
using quolix::testing::de;

// Compares what the shared choices offer by flattening it into lists of strings, so one equality
// check covers content, order and labels together. Plain option lists become value=label lines
// directly. Field groups are written as text into a string, read back into widgets, and then
// outlined or searched for their Choice widgets. The tests share nothing but a constant pair of
// trunks and build their other records themselves, so they do not depend on running order.
Texts pairs_of(const Options& options) {
    Texts out;
    for (const Option& option : options) out.push_back(option.value + "=" + option.label);
    return out;
}

// A failed reading is reported with the reader's description and the whole body, but it does not
// end the test: the reading is returned anyway, and the comparisons that follow add their own
// failures.
WidgetTextReading read_body(const std::string& body) {
    auto reading = read_widget_text(in_root(body));
    EXPECT_TRUE(reading.ok()) << reading.describe() << "\n" << body;
    return reading;
}

// Every field and choice as "Widget name=value", and every soft note as "Note text".
Texts fields_outline_of(const WidgetTextReading& reading) {
    Texts out;
    for (const RfwValue& widget : reading.widgets) {
        // A note is told by its text alone, so it leaves the loop before the name and value are
        // asked for.
        if (widget.text == "Note") {
            out.push_back("Note " + widget.text_of("text"));
            continue;
        }
        // The reader answers "(absent)" for a member that was not written. Turning that into
        // nothing gives an untyped field the line "Field hours_to=", the same as one written with
        // an empty value.
        const std::string value = widget.text_of("value");
        out.push_back(widget.text + " " + widget.text_of("name") + "=" + (value == "(absent)" ? "" : value));
    }
    return out;
}

// The widget handed in must have an options member, because the result of the lookup is followed
// directly.
Texts option_labels(const RfwValue& choice) {
    Texts out;
    for (const RfwValue& option : choice.member("options")->items) out.push_back(option.text_of("value") + "=" + option.text_of("label"));
    return out;
}

// One trunk is on and one is off, so a single list shows both label forms. The expected lists rely
// on eins standing before zwei.
const std::vector<TrunkRecord> two_trunks = {
    {.name = "eins", .host = "sip.eins.example", .is_active = true},
    {.name = "zwei", .host = "sip.zwei.example", .is_active = false},
};

TEST(Choices, TargetsInTheirOrderWithWhatEachDoes) {
    const std::vector<EndpointRecord> extensions = {{.extension = "21", .display_name = "Anna"}};
    // The empty label of group 80 makes the word for a group stand in: "80 · group", beside "81 ·
    // Vertrieb" for the labelled one.
    const std::vector<GroupRecord> groups = {{.number = "80", .label = ""}, {.number = "81", .label = "Vertrieb"}};
    const std::vector<QueueRecord> queues = {{.number = "700", .label = ""}};
    // This menu is switched off and is still offered, with no mark in its label, unlike a trunk.
    const std::vector<MenuRecord> menus = {{.number = "800", .label = "Haupt", .is_active = false}};
    EXPECT_EQ(pairs_of(target_options(extensions, groups, queues, menus, en)),
              (Texts{"21=21 · Anna", "80=80 · group (rings a group)", "81=81 · Vertrieb (rings a group)",
                     "700=700 · queue (holds the caller in a queue)", "800=800 · Haupt (asks the caller to press a key)"}));
    EXPECT_EQ(pairs_of(target_options({}, groups, {}, {}, de)),
              (Texts{"80=80 · Rufgruppe (lässt eine Rufgruppe klingeln)", "81=81 · Vertrieb (lässt eine Rufgruppe klingeln)"}));
    EXPECT_TRUE(target_options({}, {}, {}, {}, en).empty());
}

TEST(Choices, AnnouncementsEndWithTheBuiltInGoodbye) {
    // The built in entry needs no recordings, so even an empty list offers one choice.
    EXPECT_EQ(pairs_of(announcement_options({})), (Texts{"vm-goodbye=\"Goodbye\", the built in one"}));
    EXPECT_EQ(pairs_of(announcement_options({{.reference = "custom/closed", .name = "Closed"}})),
              (Texts{"custom/closed=Closed", "vm-goodbye=\"Goodbye\", the built in one"}));
}

TEST(Choices, TrunksAndFallbacksMarkASwitchedOffTrunk) {
    EXPECT_EQ(pairs_of(trunk_options(two_trunks, en)),
              (Texts{"eins=eins · sip.eins.example", "zwei=zwei · sip.zwei.example · switched off"}));
    // The fallback list is the trunk list with one more entry in front, whose empty value stands
    // for having none.
    EXPECT_EQ(pairs_of(fallback_options(two_trunks, de)),
              (Texts{"=No fallback", "eins=eins · sip.eins.example", "zwei=zwei · sip.zwei.example · ausgeschaltet"}));
    EXPECT_TRUE(trunk_options({}, en).empty());
}

TEST(Choices, SchedulesWithTheirHoursInWords) {
    // The two day ranges differ on purpose: mon-fri has words and tue-thu has none. The second
    // label therefore keeps its hours as stored, "18:00-22:00, tue-thu", without the two trailing
    // stars.
    const std::vector<ScheduleRecord> schedules = {{.name = "Standard", .hours = "08:00-17:00,mon-fri,*,*"},
                                                   {.name = "Abends", .hours = "18:00-22:00,tue-thu,*,*"}};
    EXPECT_EQ(pairs_of(schedule_options(schedules, en)),
              (Texts{"Standard=Standard · 08:00 to 17:00, Monday to Friday", "Abends=Abends · 18:00-22:00, tue-thu"}));
    EXPECT_TRUE(schedule_options({}, en).empty());
}

TEST(Choices, NumberFields) {
    const std::vector<ScheduleRecord> schedules = {{.name = "Standard", .hours = "08:00-17:00,mon-fri,*,*"}};
    // The key "other" belongs to no field of this group, so it must not turn up in the outline.
    const FormValues typed = {{"inbound_schedule", "Standard"}, {"inbound_priority", "3"}, {"other", "x"}};
    struct Case {
        const char* name;
        std::vector<ScheduleRecord> schedules;
        FormValues form;
        Texts outline;
    } cases[] = {
        {"with a schedule and typed values", schedules, typed,
         {"Choice inbound_schedule=Standard", "Choice inbound_announcement=", "Field inbound_priority=3"}},
        {"without a schedule the note stands in the choice's place", {}, {},
         {"Note Add a schedule first, under Schedules, and this number will have hours to keep.",
          "Choice inbound_announcement=", "Field inbound_priority="}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body;
        // The writer is given the body to fill, so the string is declared before it and read back
        // only after the fields are written.
        ScreenText text(body, ScreenText::Form::plain);
        write_number_fields(text, Form{c.form, en}, c.schedules, {});
        const auto reading = read_body(body);
        EXPECT_EQ(fields_outline_of(reading), c.outline);
        // The announcement is the last choice in both cases: second after the schedule when there
        // is one, and the only one when the note replaces it. Taking the back works for both.
        const auto choices = find_widgets(reading, "Choice");
        EXPECT_EQ(option_labels(*choices.back()),
                  (Texts{"=The schedule's own announcement", "vm-goodbye=\"Goodbye\", the built in one"}))
            << "with no sounds: the schedule's own, then the built in one";
    }
}

TEST(Choices, ScheduleFieldsKeepATypedValueOutsideTheDays) {
    std::string body;
    ScreenText text(body, ScreenText::Form::plain);
    // The days tue-thu are not among the three offered ranges, while hours_to and
    // closed_announcement are left out to show up empty.
    const FormValues form = {{"hours_from", "08:00"}, {"hours_days", "tue-thu"}, {"closed_target", "30"}};
    write_schedule_fields(text, Form{form, de}, {{.reference = "custom/closed", .name = "Zu"}});
    const auto reading = read_body(body);
    EXPECT_EQ(fields_outline_of(reading), (Texts{"Field hours_from=08:00", "Field hours_to=", "Choice hours_days=tue-thu",
                                          "Choice closed_announcement=", "Field closed_target=30"}));
    const auto choices = find_widgets(reading, "Choice");
    // The typed tue-thu stays the value of the choice, but it is not added to the options, which
    // remain the three fixed ranges.
    EXPECT_EQ(option_labels(*choices[0]),
              (Texts{"mon-fri=Montag bis Freitag", "mon-sat=Montag bis Samstag", "mon-sun=Jeden Tag"}));
    // No empty entry leads this list, unlike the one of a number, which can fall back on its
    // schedule's announcement.
    EXPECT_EQ(option_labels(*choices[1]), (Texts{"custom/closed=Zu", "vm-goodbye=„Goodbye“, die eingebaute Ansage"}));
    EXPECT_EQ(reading.widgets[0].text_of("legend"), "Geöffnet ab");
    EXPECT_EQ(reading.widgets[0].text_of("hint"), "z. B. 08:00");
}

}  // namespace
}  // namespace quolix
