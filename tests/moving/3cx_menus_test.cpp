/*
 * Checks that the menus of a 3CX configuration, written there as IVR elements, turn into plan
 * steps, sounds and notes. Small builders write the XML, which goes straight through read_plan or,
 * in two tests, into a backup zip that is opened and then parsed. Menus are added first; choices,
 * and timeouts that lead to another menu, follow as later steps. What cannot be carried over is
 * expected as a note in plan.skipped, and the prompts of the menus that are carried as entries in
 * plan.sounds.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "3cx_fixture.hpp"
#include "moving/3cx_backup.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace quolix::moving {
namespace {

using namespace test_3cx;

// The rest is raw XML placed behind the name, so a test adds just the elements it is about, and a
// menu without keys or a timeout is written by leaving them out. Nothing is escaped here, so the
// text passed in has to be valid XML already.
std::string menu(const std::string& number, const std::string& name, const std::string& rest) {
    return "<IVR><Number>" + number + "</Number><Name>" + name + "</Name>" + rest + "</IVR>";
}

// The digit is a whole Number element rather than a bare character. That lets a test put blanks
// around the digit, write two digits, or pass an empty string to leave the element out altogether.
std::string key(const std::string& digit, const std::string& type, const std::string& dn) {
    return "<IVRForward>" + digit + "<ForwardType>" + type + "</ForwardType><ForwardDN>" + dn + "</ForwardDN></IVRForward>";
}

// One of the two spellings of the PIN flag in the first test: 1 here for menu 900, and True
// written out for menu 901. Both have to be recognised.
const std::string pin_protected =
    "<Properties><DNProperty><Name>PINPROTECTIONIVR</Name><Value>1</Value></DNProperty></Properties>";

// Keeps the steps whose action begins with "menu.", in plan order: menu.add, menu.choice and
// menu.update. Steps of other kinds drop out, so an index into this list is not in general an
// index into plan.steps.
std::vector<Step> menu_steps(const Plan& plan) {
    std::vector<Step> steps;
    for (const Step& step : plan.steps) {
        if (step.action.starts_with("menu.")) steps.push_back(step);
    }
    return steps;
}

// One tenant holds a menu for each outcome, so the order of the notes between menus is checked
// too. Menus 900 and 901 ask for a PIN, 8000 has an empty prompt name and 80x a number that is not
// all digits; these four give no step. Menus 8001, 8002 and 8003 are added, though only 8001 keeps
// any key.
TEST(ThreeCxMenus, CarryMenusWithTheirTimeoutsAndKeysAndNoteTheRest) {
    // Extension 107 is switched off and ring group 600 is not in the configuration, so keys that
    // lead to them are lost. Menu 8001 has five keys: 1 with blanks around it, which are trimmed,
    // then 10, *, # and one without a Number element; only 1 and * survive. Menus 8001 and 8002
    // point at each other, one by its * key and the other by its timeout, so no order of adding
    // them could meet both references at once.
    const std::string tenant =
        "<DN><Extension><Number>101</Number><Enabled>True</Enabled><AuthPassword>12345678</AuthPassword></Extension>"
        "<Extension><Number>107</Number><Enabled>False</Enabled></Extension>" +
        menu("900", "Safe", pin_protected + "<PromptFilename>safe.wav</PromptFilename>") +
        menu("901", "Safer",
             "<Properties><DNProperty><Name>PINPROTECTIONIVR</Name><Value>True</Value></DNProperty></Properties>"
             "<PromptFilename>safer.wav</PromptFilename>") +
        menu("8000", "Silent", "<PromptFilename></PromptFilename><Forwards>" + key("<Number>1</Number>", "Extension", "101") +
                                   "</Forwards><HolidaysRoute>VoiceMail.101</HolidaysRoute>") +
        menu("80x", "Odd", "<PromptFilename>odd.wav</PromptFilename>") +
        menu("8001", "Main",
             "<PromptFilename>main.wav</PromptFilename><TimeoutForwardType>Extension</TimeoutForwardType>"
             "<TimeoutForwardDN>101</TimeoutForwardDN><Forwards>" +
                 key("<Number> 1 </Number>", "Extension", "101") + key("<Number>10</Number>", "Extension", "101") +
                 key("<Number>*</Number>", "IVR", "8002") + key("<Number>#</Number>", "RingGroup", "600") + key("", "Extension", "101") +
                 "</Forwards>") +
        menu("8002", "Second",
             "<PromptFilename>second.wav</PromptFilename><TimeoutForwardType>IVR</TimeoutForwardType>"
             "<TimeoutForwardDN>8001</TimeoutForwardDN><Forwards>" +
                 key("<Number>1</Number>", "Extension", "107") + key("<Number>2</Number>", "Extension", "107") +
                 "</Forwards><OutOfOfficeHoursRoute>VoiceMail.101</OutOfOfficeHoursRoute>") +
        menu("8003", "Bye", "<PromptFilename>bye.wav</PromptFilename><TimeoutForwardType>EndCall</TimeoutForwardType>") + "</DN>";
    // No list of backup members is passed, so there is nothing to look the prompts up in, and none
    // of them is noted as lacking.
    const Plan plan = read_plan(configuration(tenant));

    // A timeout to an extension is set in the add itself, hence 101 here. A timeout to another
    // menu is not: menu 8002 is added with an empty menu_timeout and gets 8001 in a later update.
    const nlohmann::json main_args = {{"menu_number", "8001"}, {"menu_label", "Main"}, {"menu_announcement", "quolix/main"},
                                      {"menu_timeout", "101"}, {"menu_invalid", ""}};
    // The update of 8002 repeats the label, the announcement and the empty menu_invalid of its
    // add, so menu_timeout is the one value that changes. Menu 8003 hung up after the wait, which
    // leaves no target to set: its timeout stays empty and no update follows.
    const std::vector<Step> steps = {
        step("menu 8001, Main", "menu.add", main_args),
        step("menu 8002, Second", "menu.add",
             {{"menu_number", "8002"}, {"menu_label", "Second"}, {"menu_announcement", "quolix/second"}, {"menu_timeout", ""},
              {"menu_invalid", ""}}),
        step("menu 8003, Bye", "menu.add",
             {{"menu_number", "8003"}, {"menu_label", "Bye"}, {"menu_announcement", "quolix/bye"}, {"menu_timeout", ""},
              {"menu_invalid", ""}}),
        // Choices and the waiting timeout stand behind every other step, in the order they were read.
        step("menu 8001: 1 goes to 101", "menu.choice", {{"choice_menu", "8001"}, {"choice_digit", "1"}, {"choice_target", "101"}}),
        step("menu 8001: * goes to 8002", "menu.choice",
             {{"choice_menu", "8001"}, {"choice_digit", "*"}, {"choice_target", "8002"}}),
        step("menu 8002: where a caller goes who presses nothing", "menu.update",
             {{"key", "8002"}, {"menu_label", "Second"}, {"menu_announcement", "quolix/second"}, {"menu_timeout", "8001"},
              {"menu_invalid", ""}}),
    };
    EXPECT_EQ(menu_steps(plan), steps);
    // The filter above hides where the menu steps stand among the others, so this looks at the
    // unfiltered plan: the waiting timeout has to be the very last step of all.
    EXPECT_EQ(plan.steps.back(), steps.back());

    // Of the twelve keys of a phone, 8001 keeps 1 and *, so its note lists the other ten, # among
    // them because its ring group was lost. Both keys of 8002 led to extension 107, so that menu
    // counts as one without a key, just like 8003, which was given none. Their recordings are
    // therefore noted as playing nowhere, while recording main, in a menu with keys, is not.
    const std::vector<std::string> notes = {
        "extension 107 was switched off and was not carried over",
        // Every menu that asks for a PIN is named, where the first of them stands.
        "the PIN protected menus 900, Safe; 901, Safer are 3CX's own and this system has no menu that asks for a PIN",
        "menu 8000, Silent, names no prompt file, and a menu without an announcement is refused",
        "menu 80x, Odd, is 3CX's own and was not carried over",
        "menu 8001: the key \"10\" is more than one digit, which this system does not offer",
        "menu 8001, key #: it pointed at ring group 600, which was not carried over",
        "menu 8001: the key \"\" is more than one digit, which this system does not offer",
        "menu 8001, Main: a key it has no choice for here (2, 3, 4, 5, 6, 7, 8, 9, 0, #) ends the call with the closed "
        "announcement",
        "menu 8002, key 1: it pointed at extension 107, which was not carried over",
        "menu 8002, key 2: it pointed at extension 107, which was not carried over",
        "menu 8002, Second, keeps no key this system can take, so it is added, but the dial plan leaves a menu without a "
        "key out: until one is given, a call to it hears the closed announcement",
        "menu 8002 went to the mailbox of 101 outside the hours, on its own; here the schedule of the number called "
        "decides that",
        "menu 8003, when nobody presses: it hung up, and there is nothing to ring for that",
        "menu 8003, Bye, keeps no key this system can take, so it is added, but the dial plan leaves a menu without a key "
        "out: until one is given, a call to it hears the closed announcement",
        open_at_all_hours,
        "recording second is asked for, but it plays only in menu 8002, which has no key yet: the dial plan leaves a menu "
        "without a key out, so the recording plays nowhere until one is given",
        "recording bye is asked for, but it plays only in menu 8003, which has no key yet: the dial plan leaves a menu "
        "without a key out, so the recording plays nowhere until one is given",
        // What changes no call comes after.
        "the phones registered with 3CX under an ID of their own (AuthID); here the username is the extension, so every "
        "phone is pointed at the new machine with its extension as the username and the password it had",
    };
    // The whole list is compared, so a note too many fails like a missing one. This is what shows
    // that menu 8000, once refused for its prompt, brings no further notes for its key or its
    // holiday route.
    EXPECT_EQ(plan.skipped, notes);
    // Read without a backup, each prompt file is its own path.
    EXPECT_EQ(plan.sounds, (std::vector<PlanSound>{{"main", "main.wav"}, {"second", "second.wav"}, {"bye", "bye.wav"}}));
}

// The menu writes Welcome.WAV and the backup holds welcome.wav in three folders. The match ignores
// case, passes over the certificate and the recording, and accepts a file in a folder below
// httpprompts. The file gone.wav is in none of them, and its menu is added all the same.
TEST(ThreeCxMenus, TakeThePromptFromTheBackupAndCarryAMenuWhosePromptItLacks) {
    const std::string tenant = "<DN>" +
                               menu("8001", "Main", "<PromptFilename>Welcome.WAV</PromptFilename>") +
                               menu("8002", "Gone", "<PromptFilename>gone.wav</PromptFilename>") + "</DN>";
    // The second argument is the list of member names in the backup. The wanted prompt stands last
    // in it, so code that took the first file of that name would fail here.
    const Plan plan = read_plan(configuration(tenant),
                                {"Certificates/welcome.wav", "Recordings/welcome.wav", "httpprompts/sub/welcome.wav"});
    // Both menus must have made a step before the first two steps are read below. Those reads go
    // into plan.steps and not into the filtered list, so they also rely on the menus being the
    // first steps of this plan.
    ASSERT_EQ(menu_steps(plan).size(), 2u);
    EXPECT_EQ(plan.steps[0].arguments["menu_announcement"], "quolix/welcome");
    // The prompt the backup lacks is asked for when the move is carried over, where the menu goes
    // without it until it is handed in.
    EXPECT_EQ(plan.steps[1].arguments["menu_announcement"], "quolix/gone");
    // A prompt that was found carries its full path within the backup, which is what reading it
    // later takes. The one that was not found keeps the bare file name the menu gave.
    EXPECT_EQ(plan.sounds, (std::vector<PlanSound>{{"welcome", "httpprompts/sub/welcome.wav"}, {"gone", "gone.wav"}}));
    // Neither menu names a timeout or a key, so both get those two notes. The lacking prompt is
    // noted ahead of the other notes of its menu, and the recordings come after the note on the
    // hours.
    EXPECT_EQ(plan.skipped,
              (std::vector<std::string>{
                  "menu 8001, when nobody presses: it pointed nowhere",
                  "menu 8001, Main, keeps no key this system can take, so it is added, but the dial plan leaves a menu "
                  "without a key out: until one is given, a call to it hears the closed announcement",
                  "menu 8002, Gone, plays gone.wav, which is not in the backup; give it with the move, or add it under "
                  "Coming in and pick it for the menu afterwards: until then the menu plays the built-in announcement",
                  "menu 8002, when nobody presses: it pointed nowhere",
                  "menu 8002, Gone, keeps no key this system can take, so it is added, but the dial plan leaves a menu "
                  "without a key out: until one is given, a call to it hears the closed announcement",
                  open_at_all_hours,
                  "recording welcome is asked for, but it plays only in menu 8001, which has no key yet: the dial plan "
                  "leaves a menu without a key out, so the recording plays nowhere until one is given",
                  "recording gone is asked for, but it plays only in menu 8002, which has no key yet: the dial plan "
                  "leaves a menu without a key out, so the recording plays nowhere until one is given",
              }));
}

// A menu whose prompt the backup lacks is carried all the same, so the keys and the timeouts of
// other menus that lead to it are carried too.
TEST(ThreeCxMenus, KeysIntoAMenuWhosePromptTheBackupLacksAreCarried) {
    // Menu 710 leads to 730 twice, by its timeout and by key 8, and stands ahead of it in the
    // configuration, so both references name a menu that comes later.
    const std::string tenant =
        "<DN>" +
        menu("710", "Zentrale",
             "<PromptFilename>zentrale.wav</PromptFilename><TimeoutForwardType>IVR</TimeoutForwardType>"
             "<TimeoutForwardDN>730</TimeoutForwardDN><Forwards>" +
                 key("<Number>8</Number>", "IVR", "730") + "</Forwards>") +
        menu("730", "Notdienst", "<PromptFilename>notdienst.wav</PromptFilename>") + "</DN>";
    // The list holds the prompt of 710 alone, which makes 730 the menu whose prompt is lacking.
    const Plan plan = read_plan(configuration(tenant), {"httpprompts/zentrale.wav"});
    const std::vector<Step> steps = menu_steps(plan);
    // Two adds, one update and one choice. A shorter list ends the test here, before the third and
    // fourth entries are read.
    ASSERT_EQ(steps.size(), 4u);
    // Within one menu the waiting timeout comes before the choices. It names 730, which the step
    // just before it has added.
    EXPECT_EQ(steps[2], step("menu 710: where a caller goes who presses nothing", "menu.update",
                             {{"key", "710"},
                              {"menu_label", "Zentrale"},
                              {"menu_announcement", "quolix/zentrale"},
                              {"menu_timeout", "730"},
                              {"menu_invalid", ""}}));
    EXPECT_EQ(steps[3], step("menu 710: 8 goes to 730", "menu.choice",
                             {{"choice_menu", "710"}, {"choice_digit", "8"}, {"choice_target", "730"}}));
    for (const std::string& note : plan.skipped) EXPECT_EQ(note.find("730 was not carried over"), std::string::npos) << note;
}

// Out of a real backup: the prompt under "httpprompts/" is preferred to the same file elsewhere,
// a certificate of that name is never taken, and carrying over reads the recording by its path.
TEST(ThreeCxMenus, ReadFromABackupZipThePromptComesFromHttpprompts) {
    testing::TempDir dir;
    const auto path = dir.path() / "backup.zip";
    const std::string tenant = "<DN>" + menu("8001", "Main", "<PromptFilename>Welcome.wav</PromptFilename>") + "</DN>";
    // Each member has contents of its own, so the bytes read back at the end tell which of the
    // three files of the same name was taken. The wanted prompt is written last, and the
    // configuration sits in the middle of the other members.
    testing::write_zip(path, {testing::zip_file("Certificates/welcome.wav", "KEY"),
                              testing::zip_file("Recordings/welcome.wav", "RIFF-recordings"),
                              testing::zip_file("12Db.xml", configuration(tenant)),
                              testing::zip_file("httpprompts/welcome.wav", "RIFF-prompts")});

    // Opening gives the configuration and the member names, which are then parsed together; the
    // recording is fetched from the zip afterwards, by its path.
    const auto backup = open_3cx_backup(path.string());
    // The result is dereferenced right after this, so a failure has to end the test here, with the
    // error's own text in the message.
    ASSERT_TRUE(backup.ok()) << backup.error().text();
    const auto plan = read_3cx_configuration(backup->configuration, backup->member_names, test_day);
    ASSERT_TRUE(plan.ok()) << plan.error().text();
    expect_fitted_plan_passes(*plan);
    // The menu wrote Welcome.wav with a capital, while the sound's name and path follow the member
    // in the backup, which is all in small letters.
    EXPECT_EQ(plan->sounds, (std::vector<PlanSound>{{"welcome", "httpprompts/welcome.wav"}}));
    EXPECT_EQ(plan->steps.at(0).arguments["menu_announcement"], "quolix/welcome");
    // The path comes out of the plan and is not written again in the test, so the plan and the
    // reader of the zip have to agree on how a member is named.
    EXPECT_EQ(read_backup_recording(path.string(), plan->sounds[0].path).value(), "RIFF-prompts");
}

// A menu waits five seconds for a key here, and no step sets another time: a menu that waited
// otherwise there says so, and one whose wait is no number says what was written.
TEST(ThreeCxMenus, AWaitForAKeyOtherThanFiveSecondsIsNoted) {
    // The waits 10 and 8 differ from five seconds and "soon" is no number, so each of these menus
    // gets a note. Menu 8003 waits 5 seconds already and has to stay without one.
    const std::string tenant = "<DN>" + menu("8001", "Main", "<PromptFilename>main.wav</PromptFilename><Timeout>10</Timeout>") +
                               menu("8002", "Second", "<PromptFilename>second.wav</PromptFilename><Timeout>8</Timeout>") +
                               menu("8003", "Usual", "<PromptFilename>usual.wav</PromptFilename><Timeout>5</Timeout>") +
                               menu("8004", "Unsaid", "<PromptFilename>unsaid.wav</PromptFilename><Timeout>soon</Timeout>") +
                               "</DN>";
    const Plan plan = read_plan(configuration(tenant));
    std::vector<std::string> waits;
    for (const std::string& note : plan.skipped) {
        // The plan holds other notes as well, such as those on menus without a key, and this word
        // picks out the waits. It has to be the plural: the recording named second brings a note
        // that holds the singular.
        if (note.find("seconds") != std::string::npos) waits.push_back(note);
    }
    EXPECT_EQ(waits, (std::vector<std::string>{
                         "menu 8001, Main, waited 10 seconds for a key; here a menu waits 5 seconds before it goes where "
                         "a caller goes who presses nothing",
                         "menu 8002, Second, waited 8 seconds for a key; here a menu waits 5 seconds before it goes where "
                         "a caller goes who presses nothing",
                         "menu 8004, Unsaid, waited \"soon\" for a key, which is no number of seconds; here a menu waits "
                         "5 seconds before it goes where a caller goes who presses nothing"}));
}

// A prompt named with umlauts, as German offices name them, is found in the backup by its UTF-8
// name, and its sound name spells the umlauts out, capitals included.
TEST(ThreeCxMenus, APromptNamedWithUmlautsComesOutOfTheBackup) {
    testing::TempDir dir;
    const auto path = dir.path() / "backup.zip";
    const std::string tenant =
        "<DN>" + menu("8001", "Buchhaltung", "<PromptFilename>Öffnungszeiten Menü.wav</PromptFilename>") + "</DN>";
    // The member is named with the same text as the prompt in the XML, capital, umlauts and blank
    // included, so this test is about carrying the name through and not about matching different
    // spellings.
    testing::write_zip(path, {testing::zip_file("12Db.xml", configuration(tenant)),
                              testing::zip_file("httpprompts/Öffnungszeiten Menü.wav", "RIFF-prompt")});

    const auto backup = open_3cx_backup(path.string());
    ASSERT_TRUE(backup.ok()) << backup.error().text();
    const auto plan = read_3cx_configuration(backup->configuration, backup->member_names, test_day);
    ASSERT_TRUE(plan.ok()) << plan.error().text();
    expect_fitted_plan_passes(*plan);
    // If the menu was not carried, the first note is printed with the failure. The list is tested
    // for being empty first, because front on an empty vector is undefined.
    ASSERT_EQ(menu_steps(*plan).size(), 1u) << (plan->skipped.empty() ? "" : plan->skipped.front());
    // The name is folded for the announcement: Ö becomes oe, ü becomes ue, the blank a hyphen and
    // capitals go small, so "Öffnungszeiten Menü" ends as "oeffnungszeiten-menue".
    EXPECT_EQ(plan->steps.at(0).arguments["menu_announcement"], "quolix/oeffnungszeiten-menue");
    // The sound keeps the spelling of the file, unlike the announcement, and its path has to stay
    // as it is in the backup, or the read below would not find the member.
    EXPECT_EQ(plan->sounds, (std::vector<PlanSound>{{"Öffnungszeiten Menü", "httpprompts/Öffnungszeiten Menü.wav"}}));
    EXPECT_EQ(read_backup_recording(path.string(), plan->sounds.at(0).path).value(), "RIFF-prompt");
}

}  // namespace
}  // namespace quolix::moving
