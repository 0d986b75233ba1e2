/*
 * Checks how FreePBX menus, their fallbacks and their keys turn into plan steps and notes. Each
 * test hands SQL inserts to read_dump_plan and compares the JSON that comes back with steps and
 * notes put together by the small builders below. Menus that come over are numbered from 9001 in
 * the order of the dump, and a refused menu uses up no number, so the expected numbers depend on
 * which rows are accepted. The menus are added before any fallback or key is set, because either
 * may lead to a menu that stands later in the dump.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "freepbx_plan_fixture.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

// Holds what menu.add and menu.update have in common. The menu's number is left to the callers,
// since the two actions take it under different names: menu_number for the first, key for the
// second.
json menu_arguments(std::string label, std::string sound, std::string timeout, std::string invalid) {
    return {{"menu_label", label}, {"menu_announcement", sound}, {"menu_timeout", timeout}, {"menu_invalid", invalid}};
}

// Timeout and invalid are empty by default, as a menu from the dump is first added without targets
// and gets them in a later menu.update. The texts are compared too, so the wording here must match
// the reader's to the letter.
json menu_row(std::string label, std::string number, std::string sound, std::string timeout = "", std::string invalid = "") {
    json arguments = menu_arguments(label, sound, timeout, invalid);
    arguments["menu_number"] = number;
    return plan_step("menu.add", "menu " + label + " as " + number, std::move(arguments));
}

// An update repeats the label and the announcement beside the two targets, so a test has to pass
// the same sound as in menu_row. An empty target stands for a fallback that did not come over or
// was not set.
json fallbacks(std::string label, std::string number, std::string sound, std::string timeout, std::string invalid) {
    json arguments = menu_arguments(label, sound, timeout, invalid);
    arguments["key"] = number;
    return plan_step("menu.update", "menu " + label + ": where a caller goes who presses nothing", std::move(arguments));
}

// Builds a note, not a step. It takes the number before the label, the other way round from the
// builders around it; both are strings, so a swap compiles and shows up only as a failed
// comparison.
std::string keyless(std::string number, std::string label) {
    return "menu " + number + ", " + label +
           ", keeps no key this system can take, so it is added, but the dial plan leaves a menu without a key out: "
           "until one is given, a call to it hears the closed announcement";
}

// The label and the key's wording go into the step's text, while the arguments name the menu by
// its number. The key is a string because * is a key as well as the digits.
json choice(std::string label, std::string number, std::string key, std::string target) {
    return plan_step("menu.choice", "menu " + label + ": " + key + " goes to " + target,
                     {{"choice_menu", number}, {"choice_digit", key}, {"choice_target", target}});
}

TEST(FreePbxMenus, MenusComeOverWithFallbacksAndKeys) {
    // Refused plays recording 2, which has no file, so it gets no number and Main, Front and Later
    // become 9001, 9002 and 9003. Its own key 1 leaves neither a step nor a note. Main tries the
    // kinds of key: two that ring, one into a later menu, one that hangs up, one of two digits and
    // an empty one.
    const json plan = read_dump_plan(
        "INSERT INTO recordings (id, displayname, filename) VALUES ('1','Welcome','custom/welcome'),"
        "('2','Silent',''),('3','Two parts','custom/a&custom/b');\n"
        "INSERT INTO ivr_details (id, name, announcement, timeout_destination, invalid_destination) VALUES\n"
        "('1','Refused','2','ext-local,201,1',''),\n"
        "('2','Main','1','app-blackhole,hangup,1','ivr-2,s,1'),\n"
        "('3','Front','3','ivr-4,s,1','ext-local,202,1'),\n"
        "('4','Later','1','','nowhere,s,1');\n"
        "INSERT INTO ivr_entries (ivr_id, selection, dest) VALUES ('1','1','ext-local,201,1'),\n"
        "('2','1','ext-local,201,1'),('2','2','ext-group,600,1'),('2','*','ivr-4,s,1'),\n"
        "('2','#','app-blackhole,hangup,1'),('2','10','ext-local,202,1'),('2','','ext-local,202,1'),\n"
        "('4','\xc3\xa4','ext-local,203,1'),('9','1','ext-local,201,1');\n");
    // The whole plan is compared, so the order of notes and steps counts and an extra one fails.
    // Later gets no menu.update: its timeout is empty and its wrong key leads to an unknown place,
    // so there is nothing to set. Of the recording with two files only the first comes over, and
    // the name the menus play, quolix/two-parts, is made from its display name and not from the
    // file's.
    const json want = {
        {"skipped",
         {"menu Refused has no announcement this system can play, and a menu without one is refused",
          "menu Main, when nobody presses: it hung up, and there is nothing to ring for that",
          "menu Main, key #: it hung up, and there is nothing to ring for that",
          "menu Main: the key \"10\" is more than one digit, which this system does not offer",
          "menu Main: the key \"\" is more than one digit, which this system does not offer",
          "recording Two parts plays several files one after another and here it is one file: a comes over, b does "
          "not, so whatever plays it says less than it did",
          keyless("9002", "Front"),
          "menu Later, on a wrong key: it pointed at nowhere, which this system has no equivalent for",
          "recording Two parts is asked for, but it plays only in menu 9002, which has no key yet: the dial plan leaves "
          "a menu without a key out, so the recording plays nowhere until one is given",
          // A key menu.choice would refuse stays behind.
          "menu Later: \xc3\xa4 goes to 203 was not carried over: a menu takes one key, 0 to 9, * or #",
          // A key of a menu the dump does not have is named, with what was not read, last.
          "the dump holds menu keys that nothing carried over leads to, so they stay behind: key 1 of menu 9"}},
        {"sounds", {{{"name", "Welcome"}, {"path", "welcome"}}, {{"name", "Two parts"}, {"path", "a"}}}},
        {"steps",
         {menu_row("Main", "9001", "quolix/welcome"), menu_row("Front", "9002", "quolix/two-parts"),
          menu_row("Later", "9003", "quolix/welcome"),
          // The wrong key repeats the menu itself, and nobody pressing leads into a later menu.
          fallbacks("Main", "9001", "quolix/welcome", "", "9001"), choice("Main", "9001", "1", "201"),
          choice("Main", "9001", "2", "600"), choice("Main", "9001", "*", "9003"),
          fallbacks("Front", "9002", "quolix/two-parts", "9003", "202")}},
    };
    EXPECT_EQ(plan, want);
}

// A menu here waits 5 seconds for a key: another wait is noted.
TEST(FreePbxMenus, AnotherWaitForAKeyIsNoted) {
    // The four values are one clearly different wait, one with spaces around it, one equal to the
    // wait here and one not set. The spaces are trimmed, as the note says 8 seconds, and the last
    // two leave no note about waiting.
    const json plan = read_dump_plan(
        "INSERT INTO recordings (id, displayname, filename) VALUES ('1','Welcome','custom/welcome');\n"
        "INSERT INTO ivr_details (id, name, announcement, timeout_time) VALUES\n"
        "('1','Long','1','10'),('2','Short','1',' 8 '),('3','Same','1','5'),('4','Unset','1',NULL);\n");
    // Stops the test at a plan that is null, since looking up a key in a null JSON value throws
    // and would hide the real cause.
    ASSERT_FALSE(plan.is_null());
    // Notes come menu by menu, the wait before the missing key, and the recording's note follows
    // once all the menus that play it are known. The parentheses of json(...) are needed: the
    // preprocessor would otherwise split the braced list at its commas.
    EXPECT_EQ(plan["skipped"],
              json({"menu Long waited 10 seconds for a key; here a menu waits 5 before it goes where nobody pressing "
                    "went",
                    keyless("9001", "Long"),
                    "menu Short waited 8 seconds for a key; here a menu waits 5 before it goes where nobody pressing "
                    "went",
                    keyless("9002", "Short"), keyless("9003", "Same"), keyless("9004", "Unset"),
                    "recording Welcome is asked for, but it plays only in menus 9001, 9002, 9003, 9004, which have no "
                    "key yet: the dial plan leaves a menu without a key out, so the recording plays nowhere until one "
                    "is given"}));
}


// FreePBX lets a caller dial an extension from a menu; here a menu takes one key, which the note
// says, with what the menu had.
TEST(FreePbxMenus, DiallingAnExtensionFromAMenuIsNoted) {
    // Only the first row has a value in directdial, and the note repeats it in brackets. An empty
    // value and NULL both count as not offered. No menu has a key, so the notes on missing keys
    // appear here as well.
    const json plan = read_dump_plan(
        "INSERT INTO recordings (id, displayname, filename) VALUES ('1','Welcome','custom/welcome');\n"
        "INSERT INTO ivr_details (id, name, announcement, directdial) VALUES\n"
        "('1','Empfang','1','ext-local'),('2','Nachts','1',''),('3','Alt','1',NULL);\n");
    ASSERT_FALSE(plan.is_null());
    EXPECT_EQ(plan["skipped"],
              json({"menu Empfang let a caller dial an extension from it (ext-local); here a menu takes one key, so "
                    "the first digit of an extension is taken as a key, or as a wrong key when the menu has none for "
                    "it",
                    keyless("9001", "Empfang"), keyless("9002", "Nachts"), keyless("9003", "Alt"),
                    "recording Welcome is asked for, but it plays only in menus 9001, 9002, 9003, which have no key "
                    "yet: the dial plan leaves a menu without a key out, so the recording plays nowhere until one is "
                    "given"}));
}

// A key that played an announcement and went on comes over as a greeting menu of its own that
// plays it and then rings where the announcement went, as a greeting in front of a route does.
// Without a recording to play, or with nothing that comes over behind it, the key stays behind.
TEST(FreePbxMenus, AKeyThatPlayedAnAnnouncementReachesAGreetingMenu) {
    // The three announcements differ in one point each from what is needed: the first has a file
    // and a place to go on to, the second has a recording without a file, and the third plays a
    // good recording but then hangs up.
    const json plan = read_dump_plan(
        "INSERT INTO recordings (id, displayname, filename) VALUES ('1','Welcome','custom/welcome'),"
        "('2','Closed','custom/closed'),('3','Silent','');\n"
        "INSERT INTO announcement (announcement_id, description, recording_id, post_dest) VALUES "
        "(1,'Closed',2,'ext-local,201,1'),(2,'Silent',3,'ext-local,201,1'),(3,'Gone',2,'app-blackhole,hangup,1');\n"
        "INSERT INTO ivr_details (id, name, announcement) VALUES ('1','Nacht','1');\n"
        "INSERT INTO ivr_entries (ivr_id, selection, dest) VALUES ('1','1','app-announcement-1,s,1'),"
        "('1','2','app-announcement-2,s,1'),('1','3','app-announcement-3,s,1');\n");
    ASSERT_FALSE(plan.is_null());
    std::vector<json> keys;
    std::vector<json> greetings;
    // The action is tested first on purpose: a step of another kind need not have choice_menu or
    // menu_number, and reading a missing key of a const JSON object is undefined. Menu 9001 is
    // Nacht itself, so a menu added under another number can only be a greeting.
    for (const json& step : plan["steps"]) {
        if (step["action"] == "menu.choice" && step["arguments"]["choice_menu"] == "9001") keys.push_back(step);
        if (step["action"] == "menu.add" && step["arguments"]["menu_number"] != "9001") greetings.push_back(step);
    }
    // Has to be an assertion that stops the test, as the lines below read the first element. One
    // greeting for three keys also shows that the two keys left behind add no menu.
    ASSERT_EQ(greetings.size(), 1u) << plan.dump();
    EXPECT_EQ(greetings[0]["arguments"]["menu_announcement"], "quolix/closed");
    // The way on is the timeout: nobody is meant to press a key, so after the announcement the
    // call goes to 201.
    EXPECT_EQ(greetings[0]["arguments"]["menu_timeout"], "201");
    // The number is taken from the plan instead of being written out, so the test holds whichever
    // free number the greeting gets; what matters is that key 1 leads to it.
    const std::string greeting = greetings[0]["arguments"]["menu_number"];
    EXPECT_EQ(keys, std::vector<json>{choice("Nacht", "9001", "1", greeting)});
    const std::vector<std::string> skipped = plan["skipped"];
    // Both causes give the same wording, and the notes are searched for one by one because others
    // stand among them.
    for (const std::string key : {"2", "3"}) {
        EXPECT_NE(std::find(skipped.begin(), skipped.end(),
                            "menu Nacht, key " + key +
                                ": it played an announcement and went on, which is offered on an inbound route only"),
                  skipped.end())
            << key;
    }
}

}  // namespace
}  // namespace quolix::moving
