/*
 * Makes menus, changes them and sets their keys through the actions, and compares both the
 * sentence and the stored rows. A menu and its keys are each read back as one text, so a refused
 * press can be shown to have left everything alone. The tables of steps run in order on one
 * database per test, and later rows often rely on what earlier ones stored. Menu 40 is there from
 * the start without keys and is the one changed in place; the others are made by the tests. Where
 * a test makes the database refuse writes, it does so at the end, since that table takes no more
 * changes afterwards.
 */
#include "actions/menus.hpp"

#include "actions/expect_checked.hpp"
#include "actions/numbered_fixture.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::merged;
using testing::expect_refused_by_database;
using testing::sentence;

using quolix::testing::en;
using quolix::testing::de;

// Like the constants below, an English template that also serves as the key for the translation.
// It has to match the program's text to the letter, or neither language compares equal.
constexpr const char* menu_created =
    "Menu {number} exists and offers no keys yet, so a caller dialling it hears what the schedule plays outside its "
    "hours and reaches nobody: a menu that asks for a key nothing matches is a dead end.";
constexpr const char* not_digits = "A menu is dialled, so its number is digits.";
constexpr const char* silent = "A menu without an announcement asks the caller to press a key and never says which.";
constexpr const char* sound_form = "A sound file's name: letters, digits, dashes and slashes.";
// {name} is the part after "quolix/": the announcement "quolix/missing" is reported as "missing".
// Other names, such as hello-world, are not looked up among the recordings.
constexpr const char* no_recording = "There is no recording called {name}.";
constexpr const char* nobody = "Nothing answers {target}, so a caller sent there reaches nobody.";
// Given for a missing menu as well as for a missing or wrong key.
constexpr const char* bad_key = "A menu, and one key: 0 to 9, * or #.";

class Menus : public testing::NumberedThings {
protected:
    // `concat_ws` leaves out NULLs together with their separator, so the expected
    // "Main|quolix/welcome|||t" also shows that empty targets are stored as empty text. A menu
    // that does not exist reads as "(none)".
    std::string menu(const std::string& number) {
        return stored(
            "SELECT concat_ws('|', label, announcement, timeout_target, invalid_target, is_active) FROM menus "
            "WHERE number = '" +
            number + "'");
    }
    // The menu's keys as "digit>target", in key order.
    std::string keys(const std::string& number) {
        // Gives an empty text both for a menu without keys and for one that does not exist, so a
        // test that needs to know which also has to ask `menu`.
        return stored(
            "SELECT coalesce(string_agg(digit || '>' || target, ' ' ORDER BY digit), '') FROM menu_choices "
            "WHERE menu_number = '" +
            number + "'");
    }
};

TEST_F(Menus, AddChecksTheSoundThenTheNumberThenTheTargets) {
    // Several rows hold two faults to pin which is named first. "4a" with a missing recording is
    // answered about the recording, "4a" without an announcement about the number, and 43 without
    // an announcement but with target 999 about the announcement. With both targets wrong, 999 for
    // no key is named before 998 for a wrong key.
    struct Case {
        const char* name;
        json arguments;
        Language language;
        bool refused;
        std::string want;
    } cases[] = {
        {"both targets empty",
         {{"menu_number", "41"}, {"menu_label", " Main "}, {"menu_announcement", " quolix/welcome "}},
         en,
         false,
         sentence(en, menu_created, {{"number", "41"}})},
        {"targets that answer, one of Asterisk's own sounds",
         {{"menu_number", "42"},
          {"menu_announcement", "hello-world"},
          {"menu_timeout", " 20 "},
          {"menu_invalid", "41"}},
         de,
         false,
         sentence(de, menu_created, {{"number", "42"}})},
        {"a missing recording comes before a bad number",
         {{"menu_number", "4a"}, {"menu_announcement", "quolix/missing"}},
         en,
         true,
         sentence(en, no_recording, {{"name", "missing"}})},
        {"a name with a blank", {{"menu_number", "43"}, {"menu_announcement", "hello world"}}, en, true, sound_form},
        {"a bad number comes before an empty announcement", {{"menu_number", "4a"}}, en, true, not_digits},
        {"one digit",
         {{"menu_number", "4"}},
         en,
         true,
         sentence(en,
                  "{number} is one digit. What is dialled in the building is routed by the pattern _X., which needs "
                  "two, so no phone here could ring it. Give it two digits or more.",
                  {{"number", "4"}})},
        {"a queue's number",
         {{"menu_number", "30"}, {"menu_announcement", "hello-world"}},
         en,
         true,
         "30 is already a queue. Two things on one number is a phone system where one of them silently never rings."},
        {"no announcement", {{"menu_number", "43"}, {"menu_timeout", "999"}}, en, true, silent},
        {"a no-key target nothing answers",
         {{"menu_number", "43"},
          {"menu_announcement", "hello-world"},
          {"menu_timeout", "999"},
          {"menu_invalid", "998"}},
         en,
         true,
         sentence(en, nobody, {{"target", "999"}})},
        {"a wrong-key target nothing answers",
         {{"menu_number", "43"}, {"menu_announcement", "hello-world"}, {"menu_invalid", "998"}},
         de,
         true,
         sentence(de, nobody, {{"target", "998"}})},
    };
    // The order matters: the second row sends wrong keys to 41, which answers only because the
    // first row has just made it.
    for (const auto& c : cases) {
        auto outcome = press("menu.add", c.arguments, c.language);
        EXPECT_EQ(outcome.refused, c.refused) << c.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
    }
    // The label and the announcement were given with blanks around them and are stored without.
    EXPECT_EQ(menu("41"), "Main|quolix/welcome|||t");
    EXPECT_EQ(menu("42"), "|hello-world|20|41|t");
    // Several refused rows used 43, so this one check shows that none of them stored a menu.
    EXPECT_EQ(menu("43"), "(none)");
    EXPECT_EQ(keys("41"), "") << "a new menu offers no keys";
    // Makes sure the German text differs from the English, as the German rows would otherwise
    // prove little.
    EXPECT_NE(translate(de, menu_created), menu_created);

    refuse_writes_to("menus");
    // 44 is still free and the rest of the request is valid, so only the failed write can be the
    // reason for the refusal.
    auto failed = press("menu.add", {{"menu_number", "44"}, {"menu_announcement", "hello-world"}});
    EXPECT_TRUE(failed.refused);
    EXPECT_TRUE(failed.unavailable);
    EXPECT_EQ(failed.sentence, "The database failed, so nothing was stored. Try again in a moment.") << "neither taken nor the database's own text";
}

// The keys a menu is made with go in with it: any key refused stores nothing of the menu.
TEST_F(Menus, AddTakesItsKeysInItsOwnTransaction) {
    const json base = {{"menu_number", "45"}, {"menu_announcement", "hello-world"}};
    // In the first row "1=20" is good and "2=999" is not, so a menu or a key stored before the
    // whole list was checked would show in the reads below. "10" is one key too long, not the keys
    // 1 and 0.
    struct Case {
        const char* name;
        const char* keys_argument;
        Language language;
        std::string want;
    } refusals[] = {
        {"a target nothing answers, after one that does", "1=20, 2=999", en, sentence(en, nobody, {{"target", "999"}})},
        {"a key no phone has", "10=20", de,
         sentence(de, "{key} is not a key: a menu key is one of 0 to 9, * or #.", {{"key", "10"}})},
        {"an entry without its target", "1=20, 2", en,
         sentence(en, "{entry} names no target: write each key as 1=205, commas between.", {{"entry", "2"}})},
        {"a key given twice", "1=20,1=30", en,
         sentence(en, "{key} is given twice among the keys.", {{"key", "1"}})},
        {"the number is refused before any key", "1=20", en, not_digits},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        json arguments = merged(base, {{"menu_keys", c.keys_argument}});
        // The row that expects the sentence about the number is told apart by that text and gets
        // "4x" in place of 45.
        if (c.want == not_digits) arguments["menu_number"] = "4x";
        auto outcome = press("menu.add", arguments, c.language);
        EXPECT_TRUE(outcome.refused) << outcome.sentence;
        EXPECT_EQ(outcome.sentence, c.want);
        // Both reads are needed: no keys alone would also fit a menu that was stored without them.
        EXPECT_EQ(menu("45"), "(none)");
        EXPECT_EQ(keys("45"), "");
    }

    // Keys in the order given; an empty entry sets nothing, and a key with an empty target is said to
    // do nothing rather than left unsaid; a key may send back to the menu.
    auto made = press("menu.add", merged(base, {{"menu_keys", " # = 45 ,, 2=20, 5= , *=30"}}));
    EXPECT_FALSE(made.refused) << made.sentence;
    // The keys that were set come first, in the order given, and the cleared ones after them: 5
    // stands before * in the request and behind it here.
    EXPECT_EQ(made.sentence,
              "Menu 45 exists. # goes to 45 in menu 45 now. 2 goes to 20 in menu 45 now. * goes to 30 in menu 45 now. "
              "5 does nothing in menu 45 now.");
    // Read in key order, not in the order given. 5 has no row, as a key that does nothing is
    // simply not stored.
    EXPECT_EQ(keys("45"), "#>45 *>30 2>20");

    // An empty list counts as no list, so the answer is the one that warns of a menu without keys.
    auto keyless = press("menu.add", merged(base, {{"menu_number", "46"}, {"menu_keys", ""}}));
    EXPECT_EQ(keyless.sentence, sentence(en, menu_created, {{"number", "46"}}));
}

TEST_F(Menus, UpdateReplacesEveryValueAndKeepsTheKeys) {
    // Put in by SQL so that the check after the loop can show that changing a menu leaves its keys
    // alone.
    t_.database.execute("INSERT INTO menu_choices (menu_number, digit, target) VALUES ('40', '1', '21')");
    // Menu 40 as its own wrong-key target is allowed, and "dictate/play_help" passes without a
    // recording of that name.
    const json valid = {{"key", "40"},
                        {"menu_label", " Night "},
                        {"menu_announcement", "dictate/play_help"},
                        {"menu_timeout", "20"},
                        {"menu_invalid", "40"}};
    // The second row empties the label and both targets, and each refused row after it must leave
    // exactly that state. The last row stores the full values again, which the removal after the
    // loop depends on.
    struct Case {
        const char* name;
        json arguments;
        std::string want;
        const char* menu;  // stored afterwards
    } cases[] = {
        {"every value", valid, "Menu 40 is changed.", "Night|dictate/play_help|20|40|t"},
        {"empty label and targets replace the old ones",
         merged(valid, {{"menu_label", ""}, {"menu_timeout", ""}, {"menu_invalid", ""}}), "Menu 40 is changed.",
         "|dictate/play_help|||t"},
        {"no announcement", merged(valid, {{"menu_announcement", " "}}), silent, "|dictate/play_help|||t"},
        {"a missing recording", merged(valid, {{"menu_announcement", "quolix/gone"}}),
         sentence(en, no_recording, {{"name", "gone"}}), "|dictate/play_help|||t"},
        {"a no-key target nothing answers", merged(valid, {{"menu_timeout", "999"}}), sentence(en, nobody, {{"target", "999"}}),
         "|dictate/play_help|||t"},
        {"a key that names no menu", merged(valid, {{"key", "99"}}), "There is no menu 99.", "|dictate/play_help|||t"},
        {"the menu sends wrong keys to itself", valid, "Menu 40 is changed.", "Night|dictate/play_help|20|40|t"},
    };
    for (const auto& c : cases) {
        auto outcome = press("menu.update", c.arguments);
        // Whether a refusal is expected follows from the sentence: anything but the one for
        // success is a refusal.
        EXPECT_EQ(outcome.refused, c.want != "Menu 40 is changed.") << c.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        EXPECT_EQ(menu("40"), c.menu) << c.name;
    }
    EXPECT_EQ(keys("40"), "1>21");

    // 40 is the target of a menu, namely of itself, and that is enough to keep it, even with the
    // removal confirmed.
    auto removed = press("menu.remove", {{"key", "40"}, {"confirm", "yes"}});
    EXPECT_EQ(removed.sentence, "40 cannot be removed: a menu sends callers to it when nothing is pressed.")
        << "a menu that is its own wrong-key target stays";

    refuse_writes_to("menus");
    // The values are the ones already stored, so the update would change nothing, and a failing
    // write must still be reported.
    expect_refused_by_database(press("menu.update", valid), "Could not change menu 40: ", "a failed update");
}

TEST_F(Menus, KeysAreSetReplacedAndCleared) {
    // Steps in order on menu 40, which starts without keys.
    struct Step {
        const char* name;
        json arguments;
        bool refused;
        // Setting and clearing differ for a menu that does not exist: setting a key in 99 is
        // refused, while clearing one finds nothing to clear and answers, without a refusal, that
        // the key did nothing already.
        std::string want;
        const char* keys;  // of menu 40 afterwards
    } steps[] = {
        {"a key is set",
         {{"choice_menu", "40"}, {"choice_digit", "1"}, {"choice_target", " 21 "}},
         false,
         "1 goes to 21 in menu 40 now.",
         "1>21"},
        {"setting it again replaces the target",
         {{"choice_menu", "40"}, {"choice_digit", "1"}, {"choice_target", "20"}},
         false,
         "1 goes to 20 in menu 40 now.",
         "1>20"},
        {"star",
         {{"choice_menu", "40"}, {"choice_digit", "*"}, {"choice_target", "30"}},
         false,
         "* goes to 30 in menu 40 now.",
         "*>30 1>20"},
        {"hash, and the key from choice_set_digit",
         {{"choice_menu", "40"}, {"choice_digit", ""}, {"choice_set_digit", "#"}, {"choice_set_target", "40"}},
         false,
         "# goes to 40 in menu 40 now.",
         "#>40 *>30 1>20"},
        {"an empty choice_target clears even beside choice_set_target",
         {{"choice_menu", "40"}, {"choice_digit", "*"}, {"choice_target", ""}, {"choice_set_target", "21"}},
         false,
         "* does nothing in menu 40 now.",
         "#>40 1>20"},
        {"clearing a key that does nothing",
         {{"choice_menu", "40"}, {"choice_digit", "5"}},
         false,
         "5 did nothing in menu 40 already.",
         "#>40 1>20"},
        {"a target left out as null gives way to choice_set_target",
         {{"choice_menu", "40"}, {"choice_set_digit", "5"}, {"choice_target", nullptr}, {"choice_set_target", "22"}},
         false,
         "5 goes to 22 in menu 40 now.",
         "#>40 1>20 5>22"},
        {"two keys at once",
         {{"choice_menu", "40"}, {"choice_digit", "10"}, {"choice_target", "21"}},
         true,
         bad_key,
         "#>40 1>20 5>22"},
        {"a letter",
         {{"choice_menu", "40"}, {"choice_digit", "A"}, {"choice_target", "21"}},
         true,
         bad_key,
         "#>40 1>20 5>22"},
        {"no key", {{"choice_menu", "40"}, {"choice_target", "21"}}, true, bad_key, "#>40 1>20 5>22"},
        {"no menu", {{"choice_digit", "1"}, {"choice_target", "21"}}, true, bad_key, "#>40 1>20 5>22"},
        {"a target nothing answers",
         {{"choice_menu", "40"}, {"choice_digit", "1"}, {"choice_target", "999"}},
         true,
         sentence(en, nobody, {{"target", "999"}}),
         "#>40 1>20 5>22"},
        {"setting a key of a menu that is not there",
         {{"choice_menu", "99"}, {"choice_digit", "1"}, {"choice_target", "21"}},
         true,
         "There is no menu 99.",
         "#>40 1>20 5>22"},
        {"clearing a key of a menu that is not there",
         {{"choice_menu", "99"}, {"choice_digit", "1"}},
         false,
         "1 did nothing in menu 99 already.",
         "#>40 1>20 5>22"},
        {"a key is cleared",
         {{"choice_menu", " 40 "}, {"choice_digit", " 1 "}, {"choice_target", " "}},
         false,
         "1 does nothing in menu 40 now.",
         "#>40 5>22"},
    };
    for (const auto& s : steps) {
        auto outcome = press("menu.choice", s.arguments);
        EXPECT_EQ(outcome.refused, s.refused) << s.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, s.want) << s.name;
        // Checked after every step, also the refused ones and those aimed at menu 99, so a write
        // that lands on the wrong menu or key would show.
        EXPECT_EQ(keys("40"), s.keys) << s.name;
    }
    // This press really sets key 2, which is why 2>21 appears in the last check.
    auto german = press("menu.choice", {{"choice_menu", "40"}, {"choice_digit", "2"}, {"choice_target", "21"}}, de);
    EXPECT_EQ(german.sentence, sentence(de, "{digit} goes to {target} in menu {menu} now.",
                                        {{"digit", "2"}, {"target", "21"}, {"menu", "40"}}));

    refuse_writes_to("menu_choices");
    // Key 7 has no row in menu 40. With a working database the answer would be that it did nothing
    // already, so the refusal has to be noticed even where no row would go.
    expect_refused_by_database(
        press("menu.choice", {{"choice_menu", "40"}, {"choice_digit", "7"}}),
        "Could not clear 7 in menu 40: ", "a clear the database refuses, even of a key that does nothing");
    EXPECT_EQ(keys("40"), "#>40 2>21 5>22");
}

}  // namespace
}  // namespace quolix
