// A sound or a music class is stored only when Asterisk has it: a name it lacks would fail on
// every call that plays it.

#include <string>

#include <gtest/gtest.h>

#include "actions/action_fixture.hpp"
#include "asterisk/known_sounds.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;

// An Asterisk sounds folder with the server's own folder in it, and a configuration folder with
// Asterisk's music classes.
class KnownSounds : public testing::ActionTest {
protected:
    KnownSounds() {
        asterisk_sounds_.write("en/tt-weasels.wav", "RIFF");
        asterisk_sounds_.write("en/digits/7.gsm", "gsm");
        asterisk_sounds_.write("de/nur-deutsch.wav", "RIFF");
        asterisk_sounds_.write("quolix/willkommen.wav", "RIFF");
        config_.write("musiconhold.conf", "[general]\n[default]\nmode=files\n[ jazz ]\nmode=files\n[vorlage](!)\n");
        t_.state->sounds = (asterisk_sounds_.path() / "quolix").string();
        t_.state->asterisk_config = config_.path().string();
        // Something for a number to ring.
        t_.database.execute("INSERT INTO endpoints (extension, secret) VALUES ('201', 'secret-201')");
    }
    TempDir asterisk_sounds_;
    TempDir config_;
};

TEST_F(KnownSounds, EveryAnnouncementTakesOnlyASoundAsteriskHas) {
    const std::string too_long(1200, 'a');
    struct Place {
        const char* action;
        const char* argument;
        json others;
    } places[] = {
        {"announcement.set", "closed_announcement", json::object()},
        {"schedule.add", "closed_announcement",
         {{"hours_from", "08:00"}, {"hours_to", "17:00"}, {"hours_days", "mon-fri"}}},
        {"menu.add", "menu_announcement", {{"menu_label", "Auswahl"}}},
        {"inbound.add", "inbound_announcement", {{"inbound_target", "201"}}},
        {"holiday.add", "holiday_announcement", {{"holiday_day", "24"}, {"holiday_month", "dec"}}},
        {"callback.announcement", "callback_announcement", json::object()},
    };
    struct Case {
        const char* name;
        std::string sound;
        std::optional<std::string> refusal;
    } cases[] = {
        {"a name Asterisk has no file for", "nosuchsound", "Asterisk has no sound called nosuchsound on this machine."},
        {"far too long a name", too_long, "A sound file's name has at most 200 characters."},
        {"a file of the English folder", "tt-weasels", std::nullopt},
        {"a file in a folder of a language folder", "digits/7", std::nullopt},
        {"a file of another language", "nur-deutsch", std::nullopt},
        {"a core sound this machine does not have", "vm-goodbye",
         "Asterisk has no sound called vm-goodbye on this machine."},
        {"a recording of the server's own", "quolix/willkommen", std::nullopt},
    };
    int made = 0;
    for (const auto& place : places) {
        for (const auto& c : cases) {
            json arguments = place.others;
            arguments[place.argument] = c.sound;
            const std::string number = std::to_string(600 + ++made);
            if (std::string(place.action) == "schedule.add") arguments["schedule_name"] = "Zeitplan " + number;
            if (std::string(place.action) == "menu.add") arguments["menu_number"] = number;
            if (std::string(place.action) == "inbound.add") arguments["inbound_did"] = "4930" + number;
            if (std::string(place.action) == "holiday.add") arguments["holiday_name"] = "Tag " + number;
            auto outcome = press(place.action, arguments);
            const std::string name = std::string(place.action) + ", " + c.name;
            EXPECT_EQ(outcome.refused, c.refusal.has_value()) << name << ": " << outcome.sentence;
            if (c.refusal) EXPECT_EQ(outcome.sentence, *c.refusal) << name;
        }
    }
}

TEST_F(KnownSounds, HoldMusicIsAClassAsteriskKnows) {
    struct Case {
        const char* name;
        std::string music;
        std::optional<std::string> refusal;
    } cases[] = {
        {"the class Asterisk ships", "default", std::nullopt},
        {"a class of its own", "jazz", std::nullopt},
        {"a class it does not know", "nosuchclass", "Asterisk knows no music class called nosuchclass."},
        {"a template, no class", "vorlage", "Asterisk knows no music class called vorlage."},
        {"the general section", "general", "Asterisk knows no music class called general."},
        {"far too long a name", std::string(1200, 'j'), "A music class's name has at most 79 characters."},
        {"silence", "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto outcome = press("hold.set", {{"hold_music", c.music}});
        EXPECT_EQ(outcome.refused, c.refusal.has_value()) << c.name << ": " << outcome.sentence;
        if (c.refusal) EXPECT_EQ(outcome.sentence, *c.refusal) << c.name;
    }
}

// Where Asterisk's sounds folder holds none of its sounds, or its configuration cannot be read,
// the names Asterisk ships with stand in.
TEST(AsteriskHasSound, TheCoreSoundsStandInForAFolderWithoutAsterisksSounds) {
    TempDir bare;
    bare.write("quolix/willkommen.wav", "RIFF");
    bare.write("notes/readme.wav", "RIFF");  // no language folder: not Asterisk's
    const fs::path own = bare.path() / "quolix";
    EXPECT_TRUE(asterisk::asterisk_has_sound(own, "vm-goodbye"));
    EXPECT_TRUE(asterisk::asterisk_has_sound(own / "", "digits/5"));
    EXPECT_FALSE(asterisk::asterisk_has_sound(own, "nosuchsound"));
    EXPECT_FALSE(asterisk::asterisk_has_sound(bare.path() / "missing" / "quolix", "nosuchsound"));
    EXPECT_TRUE(asterisk::asterisk_has_sound(bare.path() / "missing" / "quolix", "tt-weasels"));
    EXPECT_TRUE(asterisk::asterisk_has_music_class(bare.path() / "missing", "default"));
    EXPECT_FALSE(asterisk::asterisk_has_music_class(bare.path() / "missing", "jazz"));
}

}  // namespace
}  // namespace quolix
