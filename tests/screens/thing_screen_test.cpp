/*
 * Checks the screen of a single thing, such as a queue or an extension, mostly by parsing the
 * written text back into widgets and asserting on those. Most tests fill the shared test_parts and
 * write through write_found_thing with a test kind, so the frame is checked apart from the real
 * kinds. write_queue does this for queue 81, while tests of other kinds call write_found_thing
 * themselves. The gone note and the German schedule go through render_thing_screen, which looks
 * the key up in a snapshot. Since test_parts outlives each test, a test that writes with the test
 * kind sets it first.
 */
#include "screens/thing_screen.hpp"

#include <gtest/gtest.h>

#include "support/widget_text_check.hpp"
#include "surface/widget_text.hpp"

namespace quolix {
namespace {

using testing::find_widgets;
using testing::read_widget_text;
using testing::RfwValue;
using testing::WidgetTextReading;

using Fields = std::vector<std::pair<std::string, std::string>>;

// What the test kind describes; each test sets it before it writes a screen.
ThingParts test_parts;

// Ignores the input, the key and the language, so what a test sees in the head and facts comes
// from test_parts alone. It returns a copy, which leaves test_parts as it was for a second write
// in the same test.
ThingParts describe_test_thing(const ScreenInput&, std::string_view, Language) { return test_parts; }

// Reads thing.form.values, in which the request's values already lie over the stored ones. The
// override tests depend on this: reading test_parts.stored here instead would hide a wrong merge.
void write_test_fields(const ThingScreen& thing, ScreenText& screen) {
    auto label = thing.form.values.find("queue_label");
    // A label that is missing and a label that is empty both reach write_field as "", so the two
    // look the same on the screen.
    screen += write_field("Name", "queue_label", "", label == thing.form.values.end() ? "" : label->second);
    // Two fixed options, so a test can store a strategy that is neither of them and see whether it
    // is added.
    screen += write_thing_choice(thing, "Strategy", "queue_strategy", "", "No strategies.",
                                 {{"ringall", "Ring all"}, {"random", "Random"}});
    // The option list is empty on purpose, so the sentence for having no options is what gets
    // written here.
    screen += write_thing_choice(thing, "Music", "queue_music", "", "No sounds yet.", {});
}

// The two null members leave the frame to its defaults. A null last member gives the usual remove
// button; MessageHasNoChangeFormAndNoRemove fills that member to replace the button and nulls the
// second one to lose the change form.
const ThingPart test_part{describe_test_thing, write_test_fields, nullptr, nullptr};

// The title joins number and label because the second press of the remove button repeats it whole.
// The value "every call" is a sentence the catalogue can translate, and "81" is a figure that
// stays the same in each language. The wake state is left unset, so a test that wants the wake
// switch must set it.
ThingParts queue_81(ThingState state = ThingState::on) {
    return {
        .title = "81 · Support",
        .subtitle = "ringall",
        .facts = {{"Number", "81", FactValue::figures}, {"Recording", "every call", FactValue::words}},
        .stored = {{"queue_label", "Support"}, {"queue_strategy", "ringall"}},
        .state = state,
    };
}

// Keeps the raw text beside the parsed widgets, since a sentence can be searched for in the text
// without knowing which widget holds it.
struct Written {
    std::string text;
    WidgetTextReading reading;
};

// The kind and the key are fixed to queue and 81, so expected areas read "queue:81". The form
// stands for what the request sent, and stored values come from test_parts.
Written write_queue(const FormValues& form, std::optional<std::string> said = std::nullopt,
                    Language language = Language::english, const ThingPart& part = test_part) {
    Written out;
    // The writer appends to out.text, so the text is complete only after write_found_thing has
    // returned.
    ScreenText text(out.text, ScreenText::Form::plain);
    write_found_thing(text, thing_kind_row(ThingKind::queue), part, "81", ScreenInput{}, form, said, language);
    // A screen is only a run of widgets, each ending in a comma, so root_text has to wrap it
    // before it can be parsed.
    out.reading = read_widget_text(root_text(out.text));
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A parse failure
    // therefore does not stop the test, and the printed text shows what was written.
    EXPECT_TRUE(out.reading.ok()) << out.reading.describe() << "\n" << out.text;
    return out;
}

// Turns the arguments of a tap into pairs in the order written, so a comparison with Fields also
// fails when only the order changes. The widget must have an onTap, as the pointer is used
// unchecked.
Fields fields_of(const RfwValue& widget) {
    Fields fields;
    for (const auto& member : widget.member("onTap")->members) fields.emplace_back(member.key, member.value.text);
    return fields;
}

// Gives the first action with this label, or nullptr when there is none, so a test can assert on
// the absence of a button.
const RfwValue* action_labelled(const WidgetTextReading& reading, std::string_view label) {
    for (const auto* action : find_widgets(reading, "Action")) {
        if (action->text_of("label") == label) return action;
    }
    return nullptr;
}

// Takes the root widgets only. Nested ones such as Field or Action do not appear, so one
// comparison covers which blocks a screen has and their order.
std::vector<std::string> top_level_names(const WidgetTextReading& reading) {
    std::vector<std::string> names;
    for (const auto& widget : reading.widgets) names.push_back(widget.text);
    return names;
}

// A key that is no longer in the snapshot leaves one soft note and nothing else. The case with
// {kind} as its key shows that a placeholder inside a key is not filled in when the sentence is
// built.
TEST(ThingScreen, GoneNoteStandsAlone) {
    struct Case {
        const char* name;
        ThingKind kind;
        const char* key;
        Language language;
        const char* want;
    } cases[] = {
        {"no extension 99", ThingKind::extension, "99", Language::english, "There is no extension called 99 any more."},
        {"no trunks at all", ThingKind::trunk, "carrier", Language::english, "There is no trunk called carrier any more."},
        {"German kind word", ThingKind::holiday, "Ostern", Language::german, "Nicht mehr vorhanden: freier Tag Ostern."},
        {"a key holding a placeholder stays as given", ThingKind::user, "{kind}", Language::english,
         "There is no user called {kind} any more."},
        {"a message by extension and id", ThingKind::message, "21/msg0009", Language::english,
         "There is no message called 21/msg0009 any more."},
    };
    // The extension and message lists hold a neighbour of the wanted key, 12 for 99 and msg0000
    // for msg0009, so those cases fail to match in a list that is not empty. The other kinds are
    // looked up in empty lists.
    ScreenInput input;
    input.snapshot.endpoints = {{.extension = "12"}};
    input.snapshot.messages = {{.extension = "21", .id = "msg0000"}};
    for (const auto& c : cases) {
        std::string screen;
        ScreenText text(screen, ScreenText::Form::plain);
        // A pending question and the message "Done." are passed in so that the test can show
        // neither is written for a thing that is gone.
        render_thing_screen(text, c.kind, c.key, input, {{"confirm", "ask"}}, "Done.", c.language);
        // Compares the whole output, so an extra widget before or after the note fails too.
        EXPECT_EQ(screen, "    Note(text: " + quote_widget_text(c.want) + ", soft: true),\n") << c.name;
    }
}

// Each missing key is a near miss of the stored one: a trailing space, another case, a character
// more or less, or a lost slash. A lookup that trims, folds case or matches a prefix would fail at
// least one row.
TEST(ThingScreen, EveryKindFindsItsThingByItsExactKey) {
    ScreenInput input;
    auto& s = input.snapshot;
    s.endpoints = {{.extension = "21"}};
    s.trunks = {{.name = "sip:carrier"}};
    s.outbound = {{.pattern = "_0X."}};
    // An inbound route with an empty did is a thing of its own and must be found by the key "".
    // For a menu the same empty key must find nothing, so emptiness cannot be handled alike for
    // all kinds.
    s.inbound = {{.did = ""}};
    s.groups = {{.number = "600"}};
    s.queues = {{.number = "700"}};
    s.menus = {{.number = "800"}};
    s.holidays = {{.name = "Ostern"}};
    s.users = {{.username = "anna"}};
    s.schedules = {{.name = "Standard"}};
    s.messages = {{.extension = "21", .id = "msg0000"}};
    struct Case {
        ThingKind kind;
        const char* found;
        const char* gone;
    } cases[] = {
        {ThingKind::extension, "21", "21 "},     {ThingKind::trunk, "sip:carrier", "sip:Carrier"},
        {ThingKind::route, "_0X.", "_0X"},       {ThingKind::inbound, "", "0"},
        {ThingKind::group, "600", "60"},         {ThingKind::queue, "700", "7000"},
        {ThingKind::menu, "800", ""},            {ThingKind::holiday, "Ostern", "ostern"},
        {ThingKind::user, "anna", "Anna"},       {ThingKind::schedule, "Standard", "standard"},
        {ThingKind::message, "21/msg0000", "21msg0000"},
    };
    for (const auto& c : cases) {
        const auto& row = thing_kind_row(c.kind);
        // Checks that the row handed back belongs to the kind asked for; otherwise the lookups
        // below would test another kind's list.
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_TRUE(row.holds(s, c.found)) << thing_kind_word(c.kind) << " " << c.found;
        EXPECT_FALSE(row.holds(s, c.gone)) << thing_kind_word(c.kind) << " " << c.gone;
        // Matters most for the inbound case, whose key is "": an empty key must not count as found
        // when there are no routes.
        EXPECT_FALSE(row.holds(Snapshot{}, c.found)) << "an empty list holds nothing";
    }
    // A message key is the extension, a slash and the id. The first key has one digit too many.
    // The second moves the slash, and without slashes both it and the stored key read 21msg0000,
    // so comparing the joined characters alone would wrongly match.
    EXPECT_FALSE(thing_kind_row(ThingKind::message).holds(s, "21/msg00000"));
    EXPECT_FALSE(thing_kind_row(ThingKind::message).holds(s, "2/1msg0000"));
}

// A kind without a switch: its head, the sentence, the facts, the change form and the remove.
TEST(ThingScreen, FoundScheduleInGerman) {
    ScreenInput input;
    // The quotes and the umlaut must survive escaping on the way out and parsing on the way back,
    // and the key must still match the name exactly.
    input.snapshot.schedules = {{.name = "Abend \"spät\""}};
    std::string screen;
    ScreenText text(screen, ScreenText::Form::plain);
    render_thing_screen(text, ThingKind::schedule, "Abend \"spät\"", input, {}, "Saved.", Language::german);
    auto reading = read_widget_text(root_text(screen));
    ASSERT_TRUE(reading.ok()) << reading.describe();
    // Stops the test on a mismatch, because the checks below reach into the widgets by position.
    ASSERT_EQ(top_level_names(reading), (std::vector<std::string>{"Head", "Note", "Facts", "Section", "Danger"}));
    EXPECT_EQ(reading.widgets[0].text_of("title"), "Abend \"spät\"");
    EXPECT_EQ(reading.widgets[0].member("crumb")->text_of("label"), "Zeitpläne");
    EXPECT_TRUE(reading.widgets[0].children().empty()) << "no switch";
    EXPECT_EQ(reading.widgets[1].text_of("text"), "Saved.");
}

// Uses the off state together with a message, so that both notes appear and their order can be
// checked: the message comes first, then the note about being switched off.
TEST(ThingScreen, FrameInItsOrder) {
    test_parts = queue_81(ThingState::off);
    auto written = write_queue({}, "Saved.");
    const auto& widgets = written.reading.widgets;
    ASSERT_EQ(top_level_names(written.reading),
              (std::vector<std::string>{"Head", "Note", "Note", "Facts", "Section", "Danger"}));
    const auto& head = widgets[0];
    EXPECT_EQ(head.text_of("title"), "81 · Support");
    EXPECT_EQ(head.text_of("subtitle"), "ringall");
    EXPECT_EQ(head.member("crumb")->text_of("label"), "Queues");
    // The crumb leads to the list, area "queues", while the actions that keep the queue name its
    // own area, "queue:81".
    EXPECT_EQ(head.member("crumb")->member("onTap")->members[0].value.text, "queues");
    ASSERT_EQ(head.children().size(), 1u) << "the switch alone: a queue has no wake switch";
    EXPECT_EQ(head.children()[0].text_of("label"), "Switch on");
    EXPECT_EQ(head.children()[0].member("onTap")->text, "queue.toggle");
    // The toggle sends the key as "number", whereas update and remove send it as "key".
    EXPECT_EQ(fields_of(head.children()[0]), (Fields{{"number", "81"}, {"area", "queue:81"}}));
    EXPECT_EQ(widgets[1].text_of("text"), "Saved.");
    // The message is a full note, unlike the soft one written for a thing that is gone.
    EXPECT_EQ(widgets[1].member("soft")->flag, false);
    EXPECT_EQ(widgets[2].text_of("text"), "Switched off. It is still here, and nothing uses it.");

    const auto& facts = widgets[3].children();
    ASSERT_EQ(facts.size(), 2u);
    EXPECT_EQ(facts[0].text_of("value"), "81");
    EXPECT_TRUE(facts[0].member("figures")->flag);
    EXPECT_EQ(facts[1].text_of("value"), "every call");

    const auto& change = widgets[4];
    EXPECT_EQ(change.text_of("title"), "Change");
    // Save is the last child of the section, after the fields that write_test_fields wrote.
    const auto& save = change.children().back();
    EXPECT_EQ(save.text_of("label"), "Save");
    EXPECT_EQ(save.text_of("tone"), "ready");
    EXPECT_EQ(save.member("onTap")->text, "queue.update");
    EXPECT_EQ(fields_of(save), (Fields{{"key", "81"}, {"area", "queue:81"}}));
    EXPECT_EQ(widgets[5].text_of("text"),
              "Removing it takes the number away: a call to it has no queue to wait in. It is refused while a number "
              "from outside or a menu still sends callers to it.");
}

// The same queue with nothing to report: both notes drop out, the other blocks keep their order,
// and the switch offers the opposite of the present state.
TEST(ThingScreen, SwitchedOnHasNoOffNoteAndNoSaidWithoutOne) {
    test_parts = queue_81(ThingState::on);
    auto written = write_queue({});
    EXPECT_EQ(top_level_names(written.reading), (std::vector<std::string>{"Head", "Facts", "Section", "Danger"}));
    EXPECT_EQ(written.reading.widgets[0].children()[0].text_of("label"), "Switch off");
}

// The Facts block is written even when it has no children, so the order of the blocks does not
// depend on the data.
TEST(ThingScreen, FactsContainerEvenWithoutFactsAndTranslated) {
    test_parts = queue_81();
    test_parts.facts.clear();
    auto written = write_queue({});
    ASSERT_EQ(find_widgets(written.reading, "Facts").size(), 1u);
    EXPECT_TRUE(find_widgets(written.reading, "Facts")[0]->children().empty());

    // Starts again from a full set, because the facts were cleared above.
    test_parts = queue_81();
    auto german = write_queue({}, std::nullopt, Language::german);
    auto facts = find_widgets(german.reading, "Fact");
    EXPECT_EQ(facts[0]->text_of("legend"), "Nummer");
    EXPECT_EQ(facts[1]->text_of("value"), "jeder Anruf") << "a value that is a catalogue sentence is translated";
    EXPECT_EQ(facts[0]->text_of("value"), "81");
}

// An extension has no on and off switch but can have a wake switch. Title and facts still come
// from queue 81; the key 21 given to the call is what has to turn up in the fields and the area.
TEST(ThingScreen, KindsWithoutASwitch) {
    test_parts = queue_81(ThingState::none);
    test_parts.woken = true;
    std::string screen;
    ScreenText text(screen, ScreenText::Form::plain);
    write_found_thing(text, thing_kind_row(ThingKind::extension), test_part, "21", ScreenInput{}, {}, std::nullopt,
                      Language::english);
    auto reading = read_widget_text(root_text(screen));
    ASSERT_TRUE(reading.ok()) << reading.describe();
    const auto& head = reading.widgets[0];
    ASSERT_EQ(head.children().size(), 1u);
    EXPECT_EQ(head.children()[0].text_of("label"), "Stop waking it before it rings");
    EXPECT_EQ(head.children()[0].member("onTap")->text, "wake.toggle");
    EXPECT_EQ(fields_of(head.children()[0]), (Fields{{"extension", "21"}, {"area", "extension:21"}}));
    EXPECT_EQ(head.member("crumb")->text_of("label"), "Extensions");
    // The remove is the last action on the screen, and for an extension its command is named after
    // the endpoint rather than the kind.
    EXPECT_EQ(find_widgets(reading, "Action").back()->member("onTap")->text, "endpoint.remove");

    // False still writes a wake switch, only with the other label.
    test_parts.woken = false;
    // The same writer goes on appending to this string. Without clearing it, the search below
    // would run over the earlier screen as well.
    screen.clear();
    write_found_thing(text, thing_kind_row(ThingKind::extension), test_part, "21", ScreenInput{}, {}, std::nullopt,
                      Language::english);
    EXPECT_NE(screen.find("\"Wake it before it rings\""), std::string::npos);

    // A stored state of a kind without a switch writes no switch either.
    test_parts = queue_81(ThingState::off);
    // Cleared again, as this check looks for text that must be absent from the user's screen
    // alone.
    screen.clear();
    write_found_thing(text, thing_kind_row(ThingKind::user), test_part, "anna", ScreenInput{}, {}, std::nullopt,
                      Language::english);
    EXPECT_EQ(screen.find("Switch on"), std::string::npos);
}

TEST(ThingScreen, MessageHasNoChangeFormAndNoRemove) {
    test_parts = queue_81(ThingState::none);
    // Stands in for the usual remove block: write_danger opens it and write_close ends it, so the
    // action between them becomes its child. Its area is the list of messages, since the message's
    // own screen would have nothing left to show.
    auto danger = [](const ThingScreen& thing, ScreenText& screen) {
        screen += write_danger(thing.form.language, "Deleting it removes it for good.");
        screen += write_action("Delete it", "message.drop", "live", {{"message", std::string(thing.key)}, {"area", "messages"}});
        screen += write_close();
    };
    // The null second member removes the change form, and the function in the last one takes the
    // place of the built-in remove.
    const ThingPart message_part{describe_test_thing, nullptr, nullptr, danger};
    std::string screen;
    ScreenText text(screen, ScreenText::Form::plain);
    write_found_thing(text, thing_kind_row(ThingKind::message), message_part, "21/msg0000", ScreenInput{}, {},
                      std::nullopt, Language::english);
    auto reading = read_widget_text(root_text(screen));
    ASSERT_TRUE(reading.ok()) << reading.describe();
    EXPECT_EQ(top_level_names(reading), (std::vector<std::string>{"Head", "Facts", "Danger"}));
    EXPECT_EQ(screen.find("Remove…"), std::string::npos);
    EXPECT_EQ(reading.widgets[0].member("crumb")->text_of("label"), "Messages");
}

// The first press sends confirm=ask and names the queue's own area, so the question is put on the
// same screen. Only when ask comes back with this very key does the button send confirm=yes, and
// then it names the list, because the queue will be gone. A question about 82, one without a key,
// or a confirm other than ask leaves 81 at its first press.
TEST(ThingScreen, RemoveTakesTwoPresses) {
    test_parts = queue_81();
    struct Case {
        const char* name;
        FormValues form;
        Language language;
        const char* label;
        Fields fields;
    } cases[] = {
        {"first press asks", {}, Language::english, "Remove…", {{"key", "81"}, {"confirm", "ask"}, {"area", "queue:81"}}},
        {"the question came back for this key",
         {{"confirm", "ask"}, {"key", "81"}},
         Language::english,
         "Yes, remove 81 · Support for good",
         {{"key", "81"}, {"confirm", "yes"}, {"area", "queues"}}},
        {"German", {{"confirm", "ask"}, {"key", "81"}}, Language::german, "Ja, 81 · Support endgültig entfernen",
         {{"key", "81"}, {"confirm", "yes"}, {"area", "queues"}}},
        {"another key", {{"confirm", "ask"}, {"key", "82"}}, Language::english, "Remove…",
         {{"key", "81"}, {"confirm", "ask"}, {"area", "queue:81"}}},
        {"no key", {{"confirm", "ask"}}, Language::english, "Remove…", {{"key", "81"}, {"confirm", "ask"}, {"area", "queue:81"}}},
        {"confirm is not ask", {{"confirm", "yes"}, {"key", "81"}}, Language::english, "Remove…",
         {{"key", "81"}, {"confirm", "ask"}, {"area", "queue:81"}}},
    };
    for (const auto& c : cases) {
        auto written = write_queue(c.form, std::nullopt, c.language);
        auto danger = find_widgets(written.reading, "Danger");
        ASSERT_EQ(danger.size(), 1u) << c.name;
        // One button in either state: the confirming one replaces the first and does not stand
        // beside it.
        ASSERT_EQ(danger[0]->children().size(), 1u) << c.name;
        const auto& remove = danger[0]->children()[0];
        EXPECT_EQ(remove.text_of("label"), c.label) << c.name;
        EXPECT_EQ(remove.text_of("tone"), "live") << c.name;
        EXPECT_EQ(remove.member("onTap")->text, "queue.remove") << c.name;
        EXPECT_EQ(fields_of(remove), c.fields) << c.name;
    }

    // Only the request asks: stored values that happen to hold the question do not.
    test_parts.stored = {{"confirm", "ask"}, {"key", "81"}};
    auto written = write_queue({});
    EXPECT_NE(action_labelled(written.reading, "Remove…"), nullptr);
}

// What was typed wins over what is stored, field by field, so a refused change comes back as the
// user left it.
TEST(ThingScreen, RequestValuesLieOverStoredValues) {
    test_parts = queue_81();
    // Searches fields first, then choices. "(no widget)" means that neither has the name, which
    // keeps it apart from "(absent)", the answer for a widget that has no value.
    auto value_of = [](const Written& w, std::string_view name) {
        for (const char* widget : {"Field", "Choice"}) {
            for (const auto* found : find_widgets(w.reading, widget)) {
                if (found->text_of("name") == name) return found->text_of("value");
            }
        }
        return std::string("(no widget)");
    };
    auto shown = write_queue({});
    EXPECT_EQ(value_of(shown, "queue_label"), "Support") << "the stored value";
    EXPECT_EQ(value_of(shown, "queue_strategy"), "ringall");

    // The quotes in the typed label also check that request values are escaped like stored ones.
    auto refused = write_queue({{"queue_label", "Typed \"again\""}, {"queue_strategy", "random"}});
    EXPECT_EQ(value_of(refused, "queue_label"), "Typed \"again\"") << "a refused change keeps what was typed";
    EXPECT_EQ(value_of(refused, "queue_strategy"), "random");

    // The key is present with an empty value, so it hides "Support". The widget is then written
    // without a value.
    auto emptied = write_queue({{"queue_label", ""}});
    EXPECT_EQ(value_of(emptied, "queue_label"), "(absent)") << "an empty typed value wins over the stored one";
}

// A stored value none of the options has (a strategy set by hand, an announcement whose sound
// went) is offered too, so that "Save" cannot silently change it to the first option.
TEST(ThingScreen, ChoiceOffersAStoredValueNoOptionHas) {
    // Collects value and label in the order offered. It returns an empty list both for a choice
    // without options and for a name not found, so the music check below also looks for the
    // sentence.
    auto options_of = [](const Written& w, std::string_view name) {
        std::vector<std::pair<std::string, std::string>> options;
        for (const auto* choice : find_widgets(w.reading, "Choice")) {
            if (choice->text_of("name") != name) continue;
            for (const auto& option : choice->member("options")->items) {
                options.emplace_back(option.text_of("value"), option.text_of("label"));
            }
        }
        return options;
    };
    using Options2 = std::vector<std::pair<std::string, std::string>>;
    test_parts = queue_81();

    // The unknown value comes after the known options, serves as its own label and is the one
    // selected.
    test_parts.stored["queue_strategy"] = "fewestcalls";
    auto by_hand = write_queue({});
    EXPECT_EQ(options_of(by_hand, "queue_strategy"),
              (Options2{{"ringall", "Ring all"}, {"random", "Random"}, {"fewestcalls", "fewestcalls"}}));
    EXPECT_EQ(find_widgets(by_hand.reading, "Choice")[0]->text_of("value"), "fewestcalls");

    // The stored value is still fewestcalls, but the request says random. The extra option follows
    // the merged value, so nothing is added.
    auto typed = write_queue({{"queue_strategy", "random"}});
    EXPECT_EQ(options_of(typed, "queue_strategy"), (Options2{{"ringall", "Ring all"}, {"random", "Random"}}));

    test_parts.stored["queue_strategy"] = "";
    EXPECT_EQ(options_of(write_queue({}), "queue_strategy"), (Options2{{"ringall", "Ring all"}, {"random", "Random"}}))
        << "an empty value adds nothing";

    // With no options at all, the stored value is not offered either and the sentence is shown
    // instead.
    test_parts.stored["queue_music"] = "gone-sound";
    auto without_options = write_queue({});
    EXPECT_TRUE(options_of(without_options, "queue_music").empty());
    EXPECT_NE(without_options.text.find("No sounds yet."), std::string::npos) << "no options: the sentence for none";
}

// A title that itself contains {title} must come out as given, so text already put into the
// sentence is not searched for placeholders again.
TEST(ThingScreen, RemoveButtonLabel) {
    EXPECT_EQ(remove_button_label(Language::english, "81 · {title}"), "Yes, remove 81 · {title} for good");
    EXPECT_EQ(remove_button_label(Language::german, "Anna"), "Ja, Anna endgültig entfernen");
}

}  // namespace
}  // namespace quolix
