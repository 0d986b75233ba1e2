// The screens of one extension, one trunk and one outbound route, written from snapshots made in
// memory: their titles, facts, stored values and change forms.

#include <gtest/gtest.h>

#include "thing_reading.hpp"

namespace quolix {
namespace {

using testing::facts_of;
using testing::find_widgets;
using testing::lines_with;
using testing::options_of;
using testing::outline_of;
using testing::read_thing;
using testing::section_of;
using testing::WidgetTextReading;
using Texts = std::vector<std::string>;

// The children of the "Change" section.
Texts change_form_of(const WidgetTextReading& reading) { return section_of(reading, "Change"); }

// The same recording setting is seen in two ways here. The extension stores an empty value, so the
// fact resolves it through the installation's "all" to "every call", while the choice in the form
// shows the empty value as stored. Filling the resolved value into the form would turn a followed
// setting into a fixed one on the next "Save".
TEST(ExtensionScreen, TheWholeScreen) {
    ScreenInput input;
    input.snapshot.record_calls = "all";
    input.snapshot.voicemail_mode = "all";
    input.snapshot.endpoints = {{.extension = "12", .display_name = "Anna", .registered = true, .ever_registered = true,
                                 .wake_driver = "ruvato-gateway", .record_calls = "", .mail = "anna@example.org",
                                 .outbound_caller = "0301234"}};
    const auto reading = read_thing(input, ThingKind::extension, "12");
    // The first action offers to stop the waking because the record names a wake_driver other than
    // "none". The voicemail fact shows the mail address in place of a plain "on", since voicemail
    // is on for the installation and an address is stored.
    EXPECT_EQ(outline_of(reading),
              (Texts{"Head 12 · Anna",
                     "  Action Stop waking it before it rings -> wake.toggle",
                     "Facts",
                     "  Fact Number=12 #",
                     "  Fact Phone=registered",
                     "  Fact Woken=before it rings",
                     "  Fact Recording=every call",
                     "  Fact Voicemail=anna@example.org",
                     "  Fact Number shown outside=0301234 #",
                     "Section Change",
                     "  Field display_name=Anna",
                     "  Choice recording",
                     "  Field mail=anna@example.org",
                     "  Field endpoint_caller=0301234",
                     "  Action Save -> endpoint.update (ready)",
                     "Danger",
                     "  Action Remove… -> endpoint.remove (live)"}));
    // The subtitle is not part of the outline, so it needs a check of its own.
    EXPECT_EQ(reading.widgets[0].text_of("subtitle"), "registered, woken before it rings");
    // The first option has an empty value, hence the line that starts with "=". That value is how
    // an extension says it follows the installation.
    EXPECT_EQ(options_of(reading, "recording"),
              (Texts{"=Whatever the installation does", "all=Every call, always",
                     "none=Never, whatever the installation does"}));
}

// The cases cross several independent rules. Being registered now gives "registered", having been
// so once gives "none right now", and neither gives "never registered", but the subtitle says
// "offline" for both of the latter. A wake_driver of "none" means never woken; an empty one counts
// as woken. An extension's own recording value beats the installation's. The voicemail mode "some"
// shows "off" even though that extension has a mail address.
TEST(ExtensionScreen, FactsByState) {
    struct Case {
        const char* name;
        EndpointRecord extension;
        // These two are the installation's settings, placed in the snapshot; the extension's own
        // recording value sits inside its record and may say the opposite.
        std::string record_calls;
        std::string voicemail;
        const char* title;
        const char* subtitle;
        Texts facts;
    } cases[] = {
        {"never registered, never woken, own recording off", {.extension = "12", .wake_driver = "none", .record_calls = "none"},
         "all", "all", "12 · ", "offline, never woken",
         {"Number=12 #", "Phone=never registered", "Woken=never, deliberately", "Recording=off", "Voicemail=on",
          "Number shown outside=the route's #"}},
        {"registered once, gone now, recording on its own",
         {.extension = "13", .display_name = "Ben", .ever_registered = true, .wake_driver = "", .record_calls = "all",
          .mail = "ben@example.org"},
         "none", "some", "13 · Ben", "offline, woken before it rings",
         {"Number=13 #", "Phone=none right now", "Woken=before it rings", "Recording=every call", "Voicemail=off",
          "Number shown outside=the route's #"}},
        {"following an installation that records nothing", {.extension = "14", .registered = true, .record_calls = ""},
         "", "", "14 · ", "registered, woken before it rings",
         {"Number=14 #", "Phone=registered", "Woken=before it rings", "Recording=off", "Voicemail=off",
          "Number shown outside=the route's #"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        input.snapshot.endpoints = {c.extension};
        input.snapshot.record_calls = c.record_calls;
        input.snapshot.voicemail_mode = c.voicemail;
        // The key comes from the record, so a case is free to use its own number.
        const auto reading = read_thing(input, ThingKind::extension, c.extension.extension);
        EXPECT_EQ(reading.widgets[0].text_of("title"), c.title);
        EXPECT_EQ(reading.widgets[0].text_of("subtitle"), c.subtitle);
        EXPECT_EQ(facts_of(reading), c.facts);
    }

    // This subtitle is compared with written-out German, not with the result of translate, so it
    // checks the joined sentence a reader gets.
    ScreenInput input;
    input.snapshot.endpoints = {{.extension = "12", .ever_registered = true, .wake_driver = "none"}};
    const auto german = read_thing(input, ThingKind::extension, "12", {}, Language::german);
    EXPECT_EQ(german.widgets[0].text_of("subtitle"), "offline, nie geweckt");
}

// A recording value set outside the screens is offered as it is, so that "Save" keeps it.
TEST(ExtensionScreen, AStoredRecordingNoOptionHasIsOffered) {
    ScreenInput input;
    input.snapshot.endpoints = {{.extension = "12", .record_calls = "inbound"}};
    const auto reading = read_thing(input, ThingKind::extension, "12");
    // The unknown value comes last, behind the three fixed options, and serves as its own label
    // because there is no wording for it.
    EXPECT_EQ(options_of(reading, "recording"),
              (Texts{"=Whatever the installation does", "all=Every call, always",
                     "none=Never, whatever the installation does", "inbound=inbound"}));
    // Filtering by "Choice" shows two things at once: recording is the form's single choice, and
    // the stored value is the one selected.
    EXPECT_EQ(lines_with(change_form_of(reading), "Choice"), (Texts{"Choice recording=inbound"}));

    // A value sent with the request takes the place of the stored one. The extra option exists for
    // the current value, so with "none" typed there is nothing to add and "inbound" drops out,
    // leaving 3.
    const auto typed = read_thing(input, ThingKind::extension, "12", {{"recording", "none"}});
    EXPECT_EQ(options_of(typed, "recording").size(), 3u) << "what the request sent is one of the options";
}

// The two trunks are opposites, so that tests can pick the side they need: carrier registers, is
// switched on and has no caller id, while backup is reached by address, is switched off and has
// one. Changing a field here moves the expected texts of the trunk and the route tests alike.
const TrunkRecord carrier{.name = "carrier", .host = "sip.example.org", .username = "u1", .from_user = "f1",
                          .outbound_caller = "", .registers = true, .is_active = true};
const TrunkRecord backup{.name = "backup", .host = "10.0.0.1", .username = "u2", .outbound_caller = "0301",
                         .registers = false, .is_active = false};

// A route counts when it names the trunk either as its own or among its fallbacks. In the third
// case _0X. has carrier as its trunk and _00X. has it as second fallback, which makes 2; in the
// last case one route names it in both places and still makes 1.
TEST(TrunkScreen, RoutesOverItCountEachRouteOnce) {
    struct Case {
        const char* name;
        std::vector<OutboundRecord> routes;
        // The wording is stored whole because the noun changes with the number: "1 route", but "0
        // routes" and "2 routes".
        const char* counted;
    } cases[] = {
        {"none", {{.pattern = "_0X.", .trunk_name = "backup"}}, "0 routes"},
        {"one, as its trunk", {{.pattern = "_0X.", .trunk_name = "carrier"}}, "1 route"},
        {"one as trunk, one as fallback",
         {{.pattern = "_0X.", .trunk_name = "carrier"}, {.pattern = "_00X.", .trunk_name = "backup", .fallback_trunks = {"x", "carrier"}}},
         "2 routes"},
        {"trunk and fallback of one route count once",
         {{.pattern = "_0X.", .trunk_name = "carrier", .fallback_trunks = {"carrier"}}}, "1 route"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        input.snapshot.trunks = {carrier, backup};
        input.snapshot.outbound = c.routes;
        // The full list of facts is compared in each case, so the routes are shown to affect
        // nothing but the count. The carrier's empty outbound_caller reads "the provider decides".
        EXPECT_EQ(facts_of(read_thing(input, ThingKind::trunk, "carrier")),
                  (Texts{"Host=sip.example.org", "Username=u1", "Reached=registers", "Caller id=the provider decides #",
                         std::string("Routes over it=") + c.counted}));
    }
}

TEST(TrunkScreen, HeadStoredValuesAndNoSecret) {
    ScreenInput input;
    input.snapshot.trunks = {carrier, backup};
    // The backup trunk is read here because it takes the other branch of several texts: by address
    // instead of registering, switched off with its note, and with a caller id of its own.
    const auto reading = read_thing(input, ThingKind::trunk, "backup");
    const auto outline = outline_of(reading);
    EXPECT_EQ(reading.widgets[0].text_of("subtitle"), "10.0.0.1 · reached by address");
    EXPECT_EQ(outline[1], "  Action Switch on -> trunk.toggle");
    EXPECT_EQ(lines_with(outline, "Note~"), (Texts{"Note~ Switched off. It is still here, and nothing uses it."}));
    EXPECT_EQ(facts_of(reading), (Texts{"Host=10.0.0.1", "Username=u2", "Reached=by address", "Caller id=0301 #",
                                        "Routes over it=0 routes"}));
    // The secret's field is written without a value, and so is trunk_from_user, which the backup
    // record leaves unset.
    EXPECT_EQ(change_form_of(reading),
              (Texts{"Field trunk_host=10.0.0.1", "Field trunk_user=u2", "Field trunk_secret", "Field trunk_from_user",
                     "Field trunk_caller=0301", "Action Save -> trunk.update (ready)"}));

    // The form values stand for a request whose entries are shown again. The typed secret comes
    // back from those values, not from the trunk's record.
    const auto refused = read_thing(input, ThingKind::trunk, "carrier", {{"trunk_secret", "typed"}, {"key", "carrier"}});
    EXPECT_EQ(lines_with(change_form_of(refused), "trunk_secret"), (Texts{"Field trunk_secret=typed"}))
        << "only what the request carried";
    EXPECT_EQ(outline_of(refused)[1], "  Action Switch off -> trunk.toggle");
}

// The fact about the carrying trunk combines three things: the name, a mark when the trunk is
// known and switched off, and the fallbacks after "else". A name with no trunk behind it, such as
// "gone" or the fallback "third", is shown plainly without a mark. The change to the number lists
// the stripped digits before the prefix, so strip 2 with +49 reads "2 off the front, +49 in
// front".
TEST(RouteScreen, Facts) {
    struct Case {
        const char* name;
        OutboundRecord route;
        const char* carried_by;
        const char* before;
    } cases[] = {
        {"nothing changed, its trunk on", {.pattern = "_0X.", .trunk_name = "carrier", .strip = 0}, "carrier",
         "nothing is changed"},
        {"strip alone, its trunk off with fallbacks",
         {.pattern = "_0X.", .trunk_name = "backup", .fallback_trunks = {"carrier", "third"}, .strip = 1}, "backup · switched off, else carrier, third",
         "1 off the front"},
        {"prepend alone, a trunk that is gone", {.pattern = "_0X.", .trunk_name = "gone", .prepend = "0049"}, "gone",
         "0049 in front"},
        {"both", {.pattern = "_0X.", .trunk_name = "carrier", .strip = 2, .prepend = "+49"}, "carrier",
         "2 off the front, +49 in front"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        input.snapshot.trunks = {carrier, backup};
        // The copy allows one position to be set for all cases. A negative one is used so that the
        // sign is checked in both the fact and the subtitle.
        OutboundRecord route = c.route;
        route.position = -3;
        input.snapshot.outbound = {route};
        const auto reading = read_thing(input, ThingKind::route, "_0X.");
        EXPECT_EQ(facts_of(reading),
                  (Texts{"Which calls=_0X. #", std::string("Carried by=") + c.carried_by, "Caller id=the trunk's own #",
                         "Order=-3 #", std::string("Before it leaves=") + c.before}));
        // The subtitle takes the bare trunk name, so the switched-off mark and the fallbacks of
        // the second case must not appear in it.
        EXPECT_EQ(reading.widgets[0].text_of("subtitle"), "via " + route.trunk_name + " · tried at position -3");
    }

    ScreenInput input;
    input.snapshot.trunks = {backup};
    input.snapshot.outbound = {{.pattern = "112", .trunk_name = "backup", .fallback_trunks = {"b", "c"}, .caller_id = "0301"}};
    // The trunk's name looks like a placeholder on purpose. If the text were searched again after
    // the name had been put in, the subtitle would read "via 7 · tried at position 7"; the name
    // has to survive and only the real position may be replaced.
    input.snapshot.outbound.push_back({.pattern = "110", .trunk_name = "{position}", .position = 7});
    EXPECT_EQ(read_thing(input, ThingKind::route, "110").widgets[0].text_of("subtitle"),
              "via {position} · tried at position 7")
        << "a trunk's name is put in as it is";
    // Facts 1 and 2 are the carrying trunk and the caller id. The words around the names are
    // German, while the names and the number stay as stored.
    const auto german = read_thing(input, ThingKind::route, "112", {}, Language::german);
    EXPECT_EQ(facts_of(german)[1], "Läuft über=backup · ausgeschaltet, sonst b, c");
    EXPECT_EQ(facts_of(german)[2], "Anrufer-ID=0301 #");
}

// The fields in the tail do not depend on how many trunks exist, so they are written once and the
// cases differ only in what stands before them. The record leaves strip and position unset: the
// first field is then empty, but the position is written as 0.
TEST(RouteScreen, ChangeFormWithNoneOneAndTwoTrunks) {
    const Texts tail = {"Field route_caller", "Field route_strip", "Field route_prepend", "Field route_position=0",
                        "Action Save -> outbound.update (ready)"};
    struct Case {
        const char* name;
        std::vector<TrunkRecord> trunks;
        Texts head;
    } cases[] = {
        {"no trunk: the note in the trunk choice's place", {},
         {"Note~ Add a trunk first. A route needs something to carry the call."}},
        {"one trunk: no fallbacks", {carrier}, {"Choice route_trunk=carrier"}},
        {"two trunks: both fallbacks", {carrier, backup},
         {"Choice route_trunk=carrier", "Choice route_fallback_1", "Choice route_fallback_2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        input.snapshot.trunks = c.trunks;
        // The route names carrier in every case, also in the one without trunks. There the note
        // still replaces the choice, so a stored trunk name alone is not enough to bring the
        // choice up.
        input.snapshot.outbound = {{.pattern = "_0X.", .trunk_name = "carrier", .is_active = true}};
        // The expectation is joined from head and tail and compared as one list, which also pins
        // that the trunk choices come before the other fields.
        Texts want = c.head;
        want.insert(want.end(), tail.begin(), tail.end());
        EXPECT_EQ(change_form_of(read_thing(input, ThingKind::route, "_0X.")), want);
    }
}

// The list of fallbacks is spread over two choices by position: its first entry, backup, fills
// route_fallback_1 and its second, gone, fills route_fallback_2. Swapping them would change the
// order in which the trunks are tried.
TEST(RouteScreen, StoredValues) {
    ScreenInput input;
    input.snapshot.trunks = {carrier, backup};
    input.snapshot.outbound = {{.pattern = "_0X.", .trunk_name = "carrier", .fallback_trunks = {"backup", "gone"},
                                .caller_id = "0301", .position = 4, .strip = 2, .prepend = "0049", .is_active = false}};
    const auto reading = read_thing(input, ThingKind::route, "_0X.");
    EXPECT_EQ(change_form_of(reading),
              (Texts{"Choice route_trunk=carrier", "Choice route_fallback_1=backup", "Choice route_fallback_2=gone",
                     "Field route_caller=0301", "Field route_strip=2", "Field route_prepend=0049",
                     "Field route_position=4", "Action Save -> outbound.update (ready)"}));
    // The name is both value and label, since no trunk in the snapshot could supply anything else.
    // Without this option, saving the form could not send the stored fallback back.
    EXPECT_EQ(options_of(reading, "route_fallback_2").back(), "gone=gone") << "a fallback that is gone stays offered";
    EXPECT_EQ(outline_of(reading)[1], "  Action Switch on -> outbound.toggle");
}

}  // namespace
}  // namespace quolix
