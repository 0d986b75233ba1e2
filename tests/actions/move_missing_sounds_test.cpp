/*
 * Checks how announcements that a plan names but the system lacks are dealt with. A table of step
 * arguments goes through without_missing_sounds, which returns the arguments rewritten and
 * collects the sound names it took out. The second test gives a list of steps to sound_places,
 * which maps a missing sound to the places that name it, and then checks how with_places appends
 * such places to a sentence in English and in German.
 */
#include "actions/move_missing_sounds.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

using nlohmann::json;

TEST(MissingSounds, WhatNeedsAnAnnouncementGetsTheBuiltInOneAndTheRestNone) {
    // Only this sound counts as there. vm-goodbye is not in the set and still stays in its case,
    // so being absent from the set is not by itself enough to replace a name.
    const std::set<std::string> present = {"quolix/welcome"};
    struct Case {
        const char* name;
        json arguments;
        json want;
        std::set<std::string> replaced;
    } cases[] = {
        {"a schedule's closed announcement", {{"closed_announcement", "quolix/zu"}, {"closed_target", ""}},
         {{"closed_announcement", "vm-goodbye"}, {"closed_target", ""}}, {"quolix/zu"}},
        {"a menu's announcement, blanks around it", {{"menu_announcement", " quolix/menu "}},
         {{"menu_announcement", "vm-goodbye"}}, {"quolix/menu"}},
        {"a day off's and a number's go without",
         {{"holiday_announcement", "quolix/frei"}, {"inbound_announcement", "quolix/gruss"}},
         {{"holiday_announcement", ""}, {"inbound_announcement", ""}},
         {"quolix/frei", "quolix/gruss"}},
        {"one that is there stays", {{"menu_announcement", "quolix/welcome"}}, {{"menu_announcement", "quolix/welcome"}},
         {}},
        {"Asterisk's own sound stays", {{"closed_announcement", "vm-goodbye"}}, {{"closed_announcement", "vm-goodbye"}},
         {}},
        {"only announcements are looked at", {{"menu_label", "quolix/zu"}}, {{"menu_label", "quolix/zu"}}, {}},
        {"arguments that are no object", json::array(), json::array(), {}},
    };
    for (const Case& c : cases) {
        // Declared inside the loop because the call adds to it: names from one case would
        // otherwise show up in the next one's comparison.
        std::set<std::string> replaced;
        EXPECT_EQ(without_missing_sounds(c.arguments, present, replaced), c.want) << c.name;
        EXPECT_EQ(replaced, c.replaced) << c.name;
    }
}

TEST(MissingSounds, PlacesAreNamedOnceEachAndAFullStopIsNotDoubled) {
    const std::vector<Step> steps = {
        {"menu 9001", "menu.add", {{"menu_number", "9001"}, {"menu_announcement", "quolix/gruss"}}},
        {"menu 9001 again", "menu.update", {{"key", "9001"}, {"menu_announcement", "quolix/gruss"}}},
        {"number 0301", "inbound.add", {{"inbound_did", "0301"}, {"inbound_announcement", "quolix/gruss"}}},
        {"schedule Abends", "schedule.add", {{"schedule_name", "Abends"}, {"closed_announcement", "quolix/zu"}}},
    };
    // The first two steps concern the same menu 9001, and the second brings no place of its own.
    // The closed announcement's place says "outside its hours", since that is when it plays.
    const auto places = sound_places(steps, Language::english);
    EXPECT_EQ(places.at("quolix/gruss"), (std::vector<std::string>{"menu 9001 (Menus)", "number 0301 (Coming in)"}));
    EXPECT_EQ(places.at("quolix/zu"), (std::vector<std::string>{"schedule Abends outside its hours (Schedules)"}));
    // This sentence ends in a full stop and the German one below does not; both results must have
    // exactly one before the added text.
    EXPECT_EQ(with_places("That is no WAV.", {"menu 9001"}, Language::english),
              "That is no WAV. It is meant for menu 9001, carried over with the built-in announcement in its place, or "
              "with none where none is needed; once it is there, pick it for each of them again in the area named");
    // With no places the sentence comes back as it was, without a full stop added.
    EXPECT_EQ(with_places("not given", {}, Language::english), "not given");
    EXPECT_EQ(with_places("nicht da", {"Menü 9001"}, Language::german),
              "nicht da. Sie ist gedacht für Menü 9001; die wurden mit der eingebauten Ansage an ihrer Stelle "
              "übernommen, oder ohne Ansage, wo keine nötig ist; sobald sie da ist, lege sie für jeden davon im "
              "genannten Bereich wieder fest");
}

}  // namespace
}  // namespace quolix
