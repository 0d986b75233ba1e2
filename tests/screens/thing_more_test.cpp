// The screens of one menu, one day off, one person, one schedule and one voicemail message,
// written from snapshots made in memory: titles, facts, stored values, and their own sections.

#include <gtest/gtest.h>

#include "thing_reading.hpp"

namespace quolix {
namespace {

using testing::facts_of;
using testing::find_widgets;
using testing::lines_of;
using testing::lines_with;
using testing::options_of;
using testing::outline_of;
using testing::read_thing;
using testing::tap_of;
using testing::RfwValue;
using testing::section_of;
using testing::WidgetTextReading;
using Texts = std::vector<std::string>;

// The head has to be the first widget of the reading. at() throws on an empty reading, which fails
// the test instead of reading past the end.
std::string title_of(const WidgetTextReading& reading) { return reading.widgets.at(0).text_of("title"); }
std::string subtitle_of(const WidgetTextReading& reading) { return reading.widgets.at(0).text_of("subtitle"); }

// Gives two known targets, extension 12 and group 600. Any other number, such as 77 in the menu
// test, has no name to show.
ScreenInput with_targets() {
    ScreenInput input;
    input.snapshot.endpoints = {{.extension = "12", .display_name = "Anna"}};
    input.snapshot.groups = {{.number = "600", .label = "Sales"}};
    return input;
}

// A stored choice is split at its first arrow, so "# → 12 → x" is the key # with the target "12 →
// x". "broken" has no arrow and gets no line of its own, yet it stays in the subtitle and in the
// Keys fact, which repeat the stored texts.
TEST(MenuScreen, KeysSplitAtTheFirstArrow) {
    ScreenInput input = with_targets();
    input.snapshot.menus = {{.number = "5", .label = "Sales", .announcement = "quolix/main", .timeout_target = "12",
                             .choices = {"1 → 12", "2 → 600", "3 → 77", "broken", "# → 12 → x"}, .is_active = true}};
    const auto reading = read_thing(input, ThingKind::menu, "5");
    EXPECT_EQ(title_of(reading), "5 · Sales");
    EXPECT_EQ(subtitle_of(reading), "1 → 12, 2 → 600, 3 → 77, broken, # → 12 → x") << "as stored, the broken one too";
    // The timeout target is stored and shows as 12. The target for a wrong key is not, so that
    // fact names the closed announcement.
    EXPECT_EQ(facts_of(reading),
              (Texts{"Number=5 #", "They hear=quolix/main", "Keys=1 → 12, 2 → 600, 3 → 77, broken, # → 12 → x",
                     "Nobody pressed=12 #", "Wrong key=the closed announcement"}));
    // Tapping a key clears it by sending its digit with an empty choice_target. A known target is
    // shown with its name and a group also says that it rings one; 77 matches nothing and stands
    // bare.
    EXPECT_EQ(lines_of(reading),
              (Texts{"Key 1 / 12 · Anna · tap to clear -> menu.choice choice_menu=5 choice_digit=1 choice_target= area=menu:5",
                     "Key 2 / 600 · Sales (rings a group) · tap to clear -> menu.choice choice_menu=5 choice_digit=2 "
                     "choice_target= area=menu:5",
                     "Key 3 / 77 · tap to clear -> menu.choice choice_menu=5 choice_digit=3 choice_target= area=menu:5",
                     "Key # / 12 → x · tap to clear -> menu.choice choice_menu=5 choice_digit=# choice_target= "
                     "area=menu:5"}));
    const Texts keys = section_of(reading, "Keys");
    // Only the last four entries are compared, as the key lines before them are checked above. The
    // section must have at least four entries for this range to be valid.
    EXPECT_EQ(Texts(keys.end() - 4, keys.end()),
              (Texts{"Rule", "Choice choice_set_digit", "Choice choice_set_target", "Action Set the key -> menu.choice"}));
    Texts digits;
    for (const auto& option : options_of(reading, "choice_set_digit")) digits.push_back(option);
    EXPECT_EQ(digits, (Texts{"1=1", "2=2", "3=3", "4=4", "5=5", "6=6", "7=7", "8=8", "9=9", "0=0", "*=*", "#=#"}));
    // Counted from the end: one more action follows this one, so adding another further down the
    // screen would make this pick the wrong button.
    const auto* set = find_widgets(reading, "Action").at(find_widgets(reading, "Action").size() - 2);
    // Unlike the key lines, the button names only the menu and the area. The digit and the target
    // are left to the two choices above it.
    EXPECT_EQ(tap_of(*set), "menu.choice choice_menu=5 area=menu:5");
    // menu_invalid stands without a value because the menu has none stored.
    EXPECT_EQ(section_of(reading, "Change"),
              (Texts{"Field menu_label=Sales", "Choice menu_announcement=quolix/main", "Choice menu_timeout=12",
                     "Choice menu_invalid", "Action Save -> menu.update (ready)"}));

    const auto german = read_thing(input, ThingKind::menu, "5", {}, Language::german);
    const auto german_lines = lines_of(german);
    EXPECT_EQ(german_lines[2].substr(0, german_lines[2].find(" -> ")),
              say(Language::german, "Key {digit}", {{"digit", "3"}}) + " / " +
                  say(Language::german, "{goes_to} · tap to clear", {{"goes_to", "77"}}));
    // The comparison above would also hold if both sides stayed English, so this makes sure that
    // the sentence really was translated.
    EXPECT_EQ(german_lines[2].find("tap to clear"), std::string::npos);
}

// A menu is itself a target, so its own screen always has somewhere to send a key.
TEST(MenuScreen, NoKeysYet) {
    // The usual targets are left out on purpose here: menu 5 is the only thing in the snapshot
    // that a key could lead to.
    ScreenInput input;
    input.snapshot.menus = {{.number = "5"}};
    const auto reading = read_thing(input, ThingKind::menu, "5");
    EXPECT_EQ(subtitle_of(reading), "no keys yet");
    EXPECT_EQ(facts_of(reading)[2], "Keys=none yet");
    EXPECT_EQ(facts_of(reading)[3], "Nobody pressed=the closed announcement");
    // The two choices and the button are there without any key, so the first one can be set from
    // this screen.
    EXPECT_EQ(section_of(reading, "Keys"),
              (Texts{"Note~ No keys yet. Until one is set the menu is not in the dial plan: it would ask the caller to "
                     "press something and nothing would answer.",
                     "Rule", "Choice choice_set_digit", "Choice choice_set_target",
                     "Action Set the key -> menu.choice"}));
    // The closed announcement is the option with the empty value, which is also how an unset
    // target is stored. The menu itself is offered after it.
    const Texts closed_or_itself = {"=The closed announcement", "5=5 · menu (asks the caller to press a key)"};
    EXPECT_EQ(options_of(reading, "menu_timeout"), closed_or_itself);
    EXPECT_EQ(options_of(reading, "menu_invalid"), closed_or_itself);
}

// The form takes the third part as the day and everything after the third comma as the month, so
// "*,*,24-26,dec,x" gives "24-26" and "dec,x". The subtitle is stricter: it puts only a spec of
// four parts into words and shows any other as stored. Missing parts leave their fields without a
// value.
TEST(HolidayScreen, StoredValuesFromTheStoredDay) {
    struct Case {
        const char* name;
        std::string spec;
        std::string announcement;
        const char* subtitle;
        Texts change;
    } cases[] = {
        {"four parts", "*,*,25,dec", "", "25 December · callers get what their schedule gives outside its hours",
         {"Field holiday_day=25", "Choice holiday_month=dec", "Choice holiday_announcement"}},
        {"the month runs to the end", "*,*,24-26,dec,x", "quolix/xmas", "*,*,24-26,dec,x · they hear quolix/xmas, then the number their schedule rings outside its hours, where it has one",
         {"Field holiday_day=24-26", "Choice holiday_month=dec,x", "Choice holiday_announcement=quolix/xmas"}},
        {"three parts: the day alone", "*,*,25", "", "*,*,25 · callers get what their schedule gives outside its hours",
         {"Field holiday_day=25", "Choice holiday_month", "Choice holiday_announcement"}},
        {"two parts: neither", "*,*", "", "*,* · callers get what their schedule gives outside its hours",
         {"Field holiday_day", "Choice holiday_month", "Choice holiday_announcement"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        input.snapshot.holidays = {{.name = "Xmas", .spec = c.spec, .announcement = c.announcement, .is_active = true}};
        const auto reading = read_thing(input, ThingKind::holiday, "Xmas");
        EXPECT_EQ(subtitle_of(reading), c.subtitle);
        // The cases list only the fields that differ; the Save action closes the section in each
        // of them.
        Texts want = c.change;
        want.push_back("Action Save -> holiday.update (ready)");
        EXPECT_EQ(section_of(reading, "Change"), want);
    }
    // A day that is switched off still shows its facts, and the action under the head then offers
    // to switch it on.
    ScreenInput input;
    input.snapshot.holidays = {{.name = "Xmas", .spec = "*,*,25,dec", .is_active = false}};
    const auto reading = read_thing(input, ThingKind::holiday, "Xmas");
    EXPECT_EQ(facts_of(reading), (Texts{"Day=25 December", "They hear=what the schedule gives outside its hours"}));
    EXPECT_EQ(outline_of(reading).at(1), "  Action Switch on -> holiday.toggle");
    // December at index 11 also shows that no empty option stands before January.
    EXPECT_EQ(options_of(reading, "holiday_month").at(11), "dec=December");
}

// The times come from the text before the first comma, or from the whole text when there is none,
// split at the first dash. "08:00-17:00-x" gives "08:00" and "17:00-x", and "always" has no dash
// and fills neither time. The weekdays are read on their own, so "always,mon-sun" still fills
// hours_days.
TEST(ScheduleScreen, StoredValuesFromTheStoredHoursAndWhoKeepsIt) {
    struct Case {
        const char* name;
        std::string hours;
        Texts fields;
    } cases[] = {
        {"whole hours", "08:00-17:00,mon-fri,*,*", {"Field hours_from=08:00", "Field hours_to=17:00", "Choice hours_days=mon-fri"}},
        {"no comma: from and until of the whole text", "08:00-17:00", {"Field hours_from=08:00", "Field hours_to=17:00", "Choice hours_days"}},
        {"no dash: neither time", "always,mon-sun", {"Field hours_from", "Field hours_to", "Choice hours_days=mon-sun"}},
        {"until keeps a second dash", "08:00-17:00-x", {"Field hours_from=08:00", "Field hours_to=17:00-x", "Choice hours_days"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        input.snapshot.schedules = {{.name = "Standard", .hours = c.hours, .closed_announcement = "vm-goodbye", .closed_target = "12"}};
        input.snapshot.inbound = {{.did = "0301", .schedule = "Standard"}};
        const auto reading = read_thing(input, ThingKind::schedule, "Standard");
        Texts want = c.fields;
        // The announcement and the target are the same in each case, so their fields are added
        // here and not repeated in the table.
        want.insert(want.end(), {"Choice closed_announcement=vm-goodbye", "Field closed_target=12",
                                 "Action Save -> schedule.update (ready)"});
        EXPECT_EQ(section_of(reading, "Change"), want);
    }

    // Standard stands first and no catch-all is stored, so it keeps any other number besides 0301.
    // Night is left with no number at all.
    ScreenInput input;
    input.snapshot.schedules = {{.name = "Standard", .hours = "08:00-17:00,mon-fri,*,*", .closed_announcement = "vm-goodbye"},
                                {.name = "Night", .hours = "18:00-22:00,mon-sun,*,*", .closed_target = "12"}};
    input.snapshot.inbound = {{.did = "0301", .schedule = "Standard"}};
    const auto standard = read_thing(input, ThingKind::schedule, "Standard");
    EXPECT_EQ(title_of(standard), "Standard");
    EXPECT_EQ(subtitle_of(standard), "08:00 to 17:00, Monday to Friday · outside them they hear vm-goodbye");
    EXPECT_EQ(facts_of(standard), (Texts{"Hours=08:00 to 17:00, Monday to Friday", "Outside them=they hear vm-goodbye",
                                         "Kept by=0301, any other number"}));
    // The line after the head is already the facts: a schedule has no action there to switch it on
    // or off.
    EXPECT_TRUE(outline_of(standard).at(1).starts_with("Facts")) << "no switch";
    const auto night = read_thing(input, ThingKind::schedule, "Night");
    EXPECT_EQ(facts_of(night).back(), "Kept by=no number yet");
    // The note comes before the fields, and only where no number keeps the schedule.
    EXPECT_EQ(section_of(night, "Change").at(0), "Note~ No number keeps it yet. It is picked on the number, under Coming in.");
}

// The lengths are chosen for the short form on the phone lines, which shows the first eight
// characters: 64 letters become "aaaaaaaa" and "bbbbbbbbcccc" becomes "bbbbbbbb". The third
// phone's "abc" is shorter than that and is shown whole.
const std::string print_a(64, 'a');
const std::string print_b = "bbbbbbbbcccc";

// anna has one phone with a label and a time, and two with neither; ben has no phone and no
// extension. The address ends in a slash, and the setup facts repeat it unchanged.
ScreenInput with_person() {
    ScreenInput input;
    input.public_url = "https://pbx.example.org/";
    input.snapshot.endpoints = {{.extension = "12", .display_name = "Anna"}};
    input.snapshot.users = {
        {.username = "anna", .is_admin = true, .extension = "12",
         .phones = {{.fingerprint = print_a, .label = "iPhone", .seen = "2026-12-14 09:30"},
                    {.fingerprint = print_b, .label = ""},
                    {.fingerprint = "abc", .label = ""}}},
        {.username = "ben", .is_admin = false, .extension = std::nullopt},
    };
    return input;
}

TEST(UserScreen, HeadFactsAndStoredValues) {
    const ScreenInput input = with_person();
    const auto anna = read_thing(input, ThingKind::user, "anna");
    EXPECT_EQ(subtitle_of(anna), "administers this system · extension 12");
    EXPECT_EQ(facts_of(anna), (Texts{"Role=administers this system", "Extension=12 #", "Phones=3 paired"}));
    const auto outline = outline_of(anna);
    // Only the head and its two actions are compared here. Building the range needs at least three
    // lines in the outline.
    EXPECT_EQ(Texts(outline.begin(), outline.begin() + 3),
              (Texts{"Head anna", "  Action Give them a new password -> user.password", "  Action Pair a phone -> phone.pair"}));
    // Pairing names the person as key and comes back to the same person's area.
    EXPECT_EQ(tap_of(anna.widgets[0].children()[1]), "phone.pair key=anna area=user:anna");
    EXPECT_EQ(section_of(anna, "Change"),
              (Texts{"Choice user_admin=yes", "Choice user_extension=12", "Action Save -> user.update (ready)"}));
    // None is the option with the empty value, which is how a person without an extension is
    // chosen.
    EXPECT_EQ(options_of(anna, "user_extension"), (Texts{"=None", "12=12 · Anna"}));

    // The missing extension is worded differently in each place: "no extension" in the subtitle,
    // "none" in the fact, and no value at all in the choice.
    const auto ben = read_thing(input, ThingKind::user, "ben");
    EXPECT_EQ(subtitle_of(ben), "uses a phone · no extension");
    EXPECT_EQ(facts_of(ben), (Texts{"Role=uses a phone", "Extension=none #", "Phones=none paired"}));
    EXPECT_EQ(section_of(ben, "Change"),
              (Texts{"Choice user_admin=no", "Choice user_extension", "Action Save -> user.update (ready)"}));
    EXPECT_EQ(lines_with(section_of(ben, "Their phones"), "Note~ No phone"), (Texts{"Note~ No phone is paired yet."}));
}

// Unpairing takes two taps. A plain line sends confirm=ask with the whole fingerprint; when the
// form comes back with exactly that, this one line is armed and sends confirm=yes. The other lines
// stay plain, so a second tap on another phone only asks again.
TEST(UserScreen, PhoneLinesArmedOnlyByTheirOwnQuestion) {
    const ScreenInput input = with_person();
    // The line shows the short form of the fingerprint, but the tap carries all 64 characters,
    // since the beginning alone would not arm it.
    const std::string plain_a = "iPhone · aaaaaaaa / last seen 2026-12-14 09:30 -> phone.unpair phone=" + print_a +
                                " confirm=ask area=user:anna";
    const std::string plain_b = "phone bbbbbbbb / never spoken to this system -> phone.unpair phone=" + print_b +
                                " confirm=ask area=user:anna";
    const std::string plain_c = "phone abc / never spoken to this system -> phone.unpair phone=abc confirm=ask area=user:anna";
    // Arming changes the second text, adds the question and turns ask into yes; the phone and the
    // area stay the same.
    const std::string armed_b = "phone bbbbbbbb / tap again to unpair it for good [live unpair?] -> phone.unpair phone=" +
                                print_b + " confirm=yes area=user:anna";
    // The last two cases hold the limits: "bbbbbbbb" matches only the beginning of the second
    // fingerprint, and confirm=yes belongs to a question already answered. Neither arms a line.
    struct Case {
        const char* name;
        FormValues form;
        Texts lines;
    } cases[] = {
        {"nothing asked", {}, {plain_a, plain_b, plain_c}},
        {"asked about the second", {{"confirm", "ask"}, {"phone", print_b}}, {plain_a, armed_b, plain_c}},
        {"a fingerprint's beginning arms nothing", {{"confirm", "ask"}, {"phone", "bbbbbbbb"}}, {plain_a, plain_b, plain_c}},
        {"confirmed already arms nothing", {{"confirm", "yes"}, {"phone", print_b}}, {plain_a, plain_b, plain_c}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines_of(read_thing(input, ThingKind::user, "anna", c.form)), c.lines);
    }
}

// The setup section depends on the form that comes back after pairing, not on the snapshot.
// paired_token brings the section, and paired_setup adds the download line to it.
TEST(UserScreen, TheNewPhonesSetupOnlyRightAfterPairing) {
    const ScreenInput input = with_person();
    const auto plain = read_thing(input, ThingKind::user, "ben");
    EXPECT_TRUE(lines_with(outline_of(plain), "The new phone's setup").empty());

    const auto paired = read_thing(input, ThingKind::user, "ben", {{"paired_token", "tok"}, {"paired_setup", "https://x/s/1"}});
    // The section is nested below the note about no phone, because the snapshot still has none for
    // ben.
    EXPECT_EQ(section_of(paired, "Their phones"),
              (Texts{"Note~ A paired phone signs in with a token of its own and is given this person's extension. Tap "
                     "one to unpair it: it stops working at once, and pairing again is the only way back.",
                     "Note~ No phone is paired yet.",
                     "Section The new phone's setup",
                     "  Note~ Give this to the phone, in the app under Add another phone system. It is shown only now.",
                     "  Fact Phone system=https://pbx.example.org/",
                     "  Fact Token=tok",
                     "  Line Download the setup file"}));
    // The link is the paired_setup text exactly as it came in the form.
    EXPECT_EQ(lines_of(paired), (Texts{"Download the setup file / for Set up from a file, valid for ten minutes url=https://x/s/1"}));

    // With a token but no setup link, the address and the token are still shown, and only the
    // download line is left out.
    const auto no_file = read_thing(input, ThingKind::user, "ben", {{"paired_token", "tok"}});
    EXPECT_TRUE(lines_of(no_file).empty());
    EXPECT_EQ(lines_with(section_of(no_file, "Their phones"), "Fact"), (Texts{"  Fact Phone system=https://pbx.example.org/", "  Fact Token=tok"}));
}

// Below a minute the length is in seconds, as "59s". From there on it is minutes and seconds with
// two digits: 61 gives "1:01" and 600 gives "10:00".
TEST(MessageScreen, LengthsListenLinkForwardAndDelete) {
    struct Case {
        std::int64_t seconds;
        const char* length;
    } cases[] = {{59, "59s"}, {61, "1:01"}, {600, "10:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        ScreenInput input;
        // Both slashes at the end are dropped when the link is made, so the address has a single
        // slash before "api".
        input.public_url = "https://pbx.example.org//";
        input.snapshot.endpoints = {{.extension = "12", .display_name = "Anna"}};
        input.snapshot.messages = {{.extension = "12", .id = "msg0001", .caller = "0301234", .left_at = "Mon Dec 14",
                                    .seconds = c.seconds}};
        // A message is named by its extension and its id with a slash between them, because the id
        // comes from a file name that can occur again in another mailbox.
        const auto reading = read_thing(input, ThingKind::message, "12/msg0001");
        EXPECT_EQ(title_of(reading), "0301234 → 12");
        EXPECT_EQ(subtitle_of(reading), std::string("left Mon Dec 14 · ") + c.length);
        EXPECT_EQ(facts_of(reading),
                  (Texts{"From=0301234 #", "For=12 #", "Left at=Mon Dec 14", std::string("Length=") + c.length + " #"}));
        const auto& head = reading.widgets.at(0);
        // Listen has to be the only action in the head, and checking this first keeps the index
        // below valid.
        ASSERT_EQ(head.children().size(), 1u);
        EXPECT_EQ(head.children()[0].text_of("label"), "Listen");
        EXPECT_EQ(head.children()[0].text_of("url"), "https://pbx.example.org/api/message/12/msg0001");
        EXPECT_EQ(outline_of(reading),
                  (Texts{"Head 0301234 → 12", "  Action Listen -> url https://pbx.example.org/api/message/12/msg0001", "Facts", "  Fact From=0301234 #",
                         "  Fact For=12 #", "  Fact Left at=Mon Dec 14", std::string("  Fact Length=") + c.length + " #",
                         "Section Forward", "  Choice forward_to", "  Action Forward it -> message.forward", "Danger",
                         "  Action Delete it -> message.drop (live)"}));
        // In reading order, Listen is at index 0, Forward at 1 and Delete at 2.
        const auto actions = find_widgets(reading, "Action");
        EXPECT_EQ(tap_of(*actions[1]), "message.forward message=12/msg0001 area=message:12/msg0001");
        // Forwarding stays on the message's own screen. Deleting leads to the list of messages
        // instead, as the message's own area would name something that is gone.
        EXPECT_EQ(tap_of(*actions[2]), "message.drop message=12/msg0001 area=messages");
    }
}

}  // namespace
}  // namespace quolix
