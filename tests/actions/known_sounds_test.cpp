// A sound or a music class is stored only when Asterisk has it: a name it lacks would fail on
// every call that plays it.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "actions/action_fixture.hpp"
#include "asterisk/known_sounds.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;

// Asterisk laid out as it is installed: its configuration folder, whose asterisk.conf names its
// data folder, and its sounds in that folder's "sounds" with their language folders. The server's
// own sounds lie elsewhere, in a folder beside others as a machine's temporary folder holds them,
// one of them named like a language: what lies beside the server's folder is not Asterisk's.
class KnownSounds : public testing::ActionTest {
protected:
    KnownSounds() {
        asterisk_.write("etc/asterisk.conf", "[directories](!)\nastetcdir => " + (asterisk_.path() / "etc").string() +
                                                 "\nastdatadir => " + (asterisk_.path() / "share").string() +
                                                 "\n\n[options]\ndefaultlanguage = en\n");
        asterisk_.write("share/sounds/en/tt-weasels.wav", "RIFF");
        asterisk_.write("share/sounds/en/digits/7.gsm", "gsm");
        asterisk_.write("share/sounds/de/nur-deutsch.wav", "RIFF");
        asterisk_.write("etc/musiconhold.conf", "[general]\n[default]\nmode=files\n[ jazz ]\nmode=files\n[vorlage](!)\n");
        beside_.write("quolix/willkommen.wav", "RIFF");
        beside_.write("en/vm-goodbye.wav", "RIFF");
        t_.state->sounds = (beside_.path() / "quolix").string();
        t_.state->asterisk_config = (asterisk_.path() / "etc").string();
        env_.unset("QUOLIX_ASTERISK_SOUNDS");  // asterisk.conf says where the sounds are
        // Something for a number to ring.
        t_.database.execute("INSERT INTO endpoints (extension, secret) VALUES ('201', 'secret-201')");
    }
    testing::ScopedEnv env_;
    TempDir asterisk_;
    TempDir beside_;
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
        {"a core sound this machine does not have, though a folder beside the server's holds it", "vm-goodbye",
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

// QUOLIX_ASTERISK_SOUNDS names Asterisk's sounds folder over what asterisk.conf says.
TEST_F(KnownSounds, TheFolderNamedForAsterisksSoundsIsTheOneLookedIn) {
    TempDir elsewhere;
    elsewhere.write("fr/seulement-ici.wav", "RIFF");
    env_.set("QUOLIX_ASTERISK_SOUNDS", elsewhere.path().string());
    auto there = press("announcement.set", {{"closed_announcement", "seulement-ici"}});
    EXPECT_FALSE(there.refused) << there.sentence;
    auto outcome = press("announcement.set", {{"closed_announcement", "tt-weasels"}});
    EXPECT_EQ(outcome.sentence, "Asterisk has no sound called tt-weasels on this machine.");
}

// Where Asterisk keeps its sounds, as a running Asterisk takes it from its own asterisk.conf.
TEST(AsteriskSoundsFolder, IsNamedOrReadFromAsterisksOwnConfiguration) {
    TempDir config;
    const fs::path conf = config.path() / "asterisk.conf";
    const fs::path asterisk_default = "/var/lib/asterisk/sounds";
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::string named;
        fs::path want;
    } cases[] = {
        {"as Asterisk writes it", "[directories]\nastdatadir => /opt/ast/share\n", "", "/opt/ast/share/sounds"},
        {"a template section, a plain equals sign", "[directories](!)\nastdatadir=/srv/a\n", "", "/srv/a/sounds"},
        {"with comments and blanks", "; the folders\n[directories] ; here\n  astdatadir  =>  /srv/b ; data\n", "",
         "/srv/b/sounds"},
        {"the last line wins", "[directories]\nastdatadir => /srv/1\nastdatadir => /srv/2\n", "", "/srv/2/sounds"},
        {"another section's key", "[options]\nastdatadir => /srv/c\n[directories]\nastetcdir => /etc/x\n", "",
         asterisk_default},
        {"a path that is not full", "[directories]\nastdatadir => share\n", "", asterisk_default},
        {"no data folder named", "[directories]\nastdatadir =>\n", "", asterisk_default},
        {"no asterisk.conf", std::nullopt, "", asterisk_default},
        {"the variable names the folder", "[directories]\nastdatadir => /srv/d\n", "/srv/own/sounds",
         "/srv/own/sounds"},
        {"a blank variable", "[directories]\nastdatadir => /srv/e\n", "  ", "/srv/e/sounds"},
    };
    for (const auto& c : cases) {
        fs::remove(conf);
        if (c.file) config.write("asterisk.conf", *c.file);
        EXPECT_EQ(asterisk::asterisk_sounds_folder(c.named, config.path()), c.want) << c.name;
    }
}

// Where Asterisk's sounds folder holds none of its sounds, or cannot be read, the names Asterisk
// ships with stand in.
TEST(AsteriskHasSound, TheCoreSoundsStandInForAFolderWithoutAsterisksSounds) {
    TempDir bare;
    bare.write("notes/readme.wav", "RIFF");  // no language folder: not Asterisk's
    EXPECT_TRUE(asterisk::asterisk_has_sound(bare.path(), "vm-goodbye"));
    EXPECT_TRUE(asterisk::asterisk_has_sound(bare.path() / "", "digits/5"));
    EXPECT_FALSE(asterisk::asterisk_has_sound(bare.path(), "nosuchsound"));
    EXPECT_FALSE(asterisk::asterisk_has_sound(bare.path() / "missing", "nosuchsound"));
    EXPECT_TRUE(asterisk::asterisk_has_sound(bare.path() / "missing", "tt-weasels"));
    EXPECT_TRUE(asterisk::asterisk_has_music_class(bare.path() / "missing", "default"));
    EXPECT_FALSE(asterisk::asterisk_has_music_class(bare.path() / "missing", "jazz"));
}

}  // namespace
}  // namespace quolix
