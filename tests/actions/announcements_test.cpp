/*
 * Presses the recording, hold music and call-back announcement actions through decide and compares
 * the sentence given back, the refused flag, the value kept in the database and the sound files on
 * disk. The fixture seeds three recordings that something plays and one that nothing plays, so
 * that uploading over and removing a recording can be seen to depend on its use. Two plain tests
 * call the upload reader and the sound lookup directly, without a database. The rows of a case
 * table share one database and one folder, so a row may rely on what an earlier row left behind.
 */
#include "actions/announcements.hpp"

#include <gtest/gtest.h>

#include "actions/expect_checked.hpp"
#include "actions/action_fixture.hpp"
#include "actions/uploads.hpp"
#include "asterisk/wav_bytes.hpp"
#include "core/base64.hpp"
#include "support/temp_dir.hpp"
#include "support/languages.hpp"
#include "support/test_state.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using asterisk::test_wav::make_wav;
using asterisk::test_wav::pcm16;
using nlohmann::json;
using testing::sentence;
using testing::TempDir;

using quolix::testing::en;
using quolix::testing::de;

// The German cases hand these same English texts to sentence(de, ...), so a new wording is changed
// here once for both languages.
constexpr const char* not_whole = "The file did not arrive whole. Pick it again.";
constexpr const char* not_wav = "That is not a WAV file. MP3 and other formats cannot be taken.";

// Four samples are enough, because the tests look at whether bytes are taken as a WAV and at which
// file they end up in, not at how they sound.
std::string short_wav() { return make_wav({.data = pcm16({100, -100, 200, -200})}); }

// Tells three results apart: a refusal, success without a file (std::nullopt), and success with
// the bytes. A blank or a number counts as no file given, while text that is there but does not
// decode is refused.
TEST(ReadUploadArgument, BareBase64AndDataUrlsGiveTheSameBytes) {
    const std::string wav = short_wav();
    // `want` keeps "no file" and "an empty file" apart: the blank gives std::nullopt, but a data
    // URL with nothing after its comma gives an empty string. In "a,b," everything up to the last
    // comma is dropped, so only the encoded xyz is decoded. The padding case has two characters
    // after the comma where base64 comes in groups of four.
    struct Case {
        const char* name;
        json value;
        bool refused;
        std::optional<std::string> want;
    } cases[] = {
        {"missing", nullptr, false, std::nullopt},
        {"blank", "  ", false, std::nullopt},
        {"not a text", 42, false, std::nullopt},
        {"bare base64 with blanks around it", " " + encode_base64(wav) + " ", false, wav},
        {"a data URL", "data:audio/wav;base64," + encode_base64(wav), false, wav},
        {"only the part after the last comma counts", "a,b," + encode_base64("xyz"), false, "xyz"},
        {"a data URL without data", "data:audio/wav;base64,", false, ""},
        {"missing padding", "data:audio/wav;base64,Zg", true, std::nullopt},
        {"a line break inside", "Zm9v\nYmFy", true, std::nullopt},
    };
    for (const auto& c : cases) {
        json arguments = json::object();
        // A null row leaves the key out altogether, so the "missing" case tests an absent argument
        // and not a JSON null.
        if (!c.value.is_null()) arguments["sound_file"] = c.value;
        auto read = read_upload_argument(Arguments(json{{"arguments", arguments}}), "sound_file", en);
        ASSERT_EQ(read.ok(), !c.refused) << c.name;
        if (c.refused) {
            EXPECT_EQ(read.error().text(), not_whole) << c.name;
        } else {
            EXPECT_EQ(*read, c.want) << c.name;
        }
    }
    // There is no comma here, so the refusal is reached by way of bare base64 this time, and under
    // another argument name.
    auto german = read_upload_argument(Arguments(json{{"arguments", {{"f", "Zg"}}}}), "f", de);
    ASSERT_FALSE(german.ok());
    EXPECT_EQ(german.error().text(), sentence(de, not_whole));
    // Without this line a missing translation could go unnoticed: if sentence gave the English
    // text back, the comparison above would still hold.
    EXPECT_NE(german.error().text(), not_whole);
}

// Every place a recording can be played from, each using one of the sounds below.
constexpr const char* installation = R"sql(
INSERT INTO menus (number, announcement) VALUES ('40', 'quolix/menu-greeting');
INSERT INTO holidays (name, spec, announcement) VALUES ('xmas', '*,*,25,dec', 'quolix/festive');
INSERT INTO settings (key, value) VALUES ('callback_announcement', 'quolix/thanks')
    ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value;
)sql";

// Adds to the action fixture a database in which a menu plays menu-greeting, a day off plays
// festive and the call-back setting names thanks. The recording spare is on disk too, but no row
// names it.
class Announcements : public testing::ActionTest {
protected:
    // The base constructor has already pointed the state at the sounds folder and created the
    // trigger functions; GoogleTest runs SetUp after it, so only the rows and files are left to
    // add.
    void SetUp() override {
        t_.database.execute(installation);
        // The database writes these names with the folder quolix/ in front, the files here go
        // without it: quolix/festive is festive.wav directly in the sounds folder.
        for (const auto* name : {"menu-greeting", "festive", "thanks", "spare"}) {
            sounds_.write(std::string(name) + ".wav", short_wav());
        }
        // Asterisk's music classes, as its configuration folder holds them.
        config_.write("musiconhold.conf", "[general]\n[default]\nmode=files\n[jazz_2-b]\nmode=files\n");
        // The base fixture sets only the voicemail and sounds folders, so the configuration folder
        // has to be set here before the first press.
        t_.state->asterisk_config = config_.path().string();
    }

    // The state gets this folder's path as text and does not own the folder, so it has to last as
    // long as the test presses actions.
    testing::TempDir config_;

    // Takes the bare name, without quolix/ and without .wav: "spare" looks for spare.wav.
    bool on_disk(const std::string& name) const { return fs::exists(sounds_.path() / (name + ".wav")); }
};

// Also fixes how a file name is made: "Welcome Message.wav" loses its ending, goes to lower case
// and gets a dash for the blank, giving welcome-message. A given name wins over the file's own,
// and "..." leaves nothing to name the file by.
TEST_F(Announcements, UploadsAreTakenOnlyAsWholeWavFiles) {
    const std::string wav = short_wav();
    // The "Cut" row derives its broken text: four bytes encode to eight characters, the last two
    // of them padding, so substr(0, 6) takes off exactly the padding. It is refused as not whole,
    // whereas the MP3 rows decode well and fail only at the WAV check.
    struct Case {
        const char* name;
        Language language;
        json arguments;
        bool refused;
        std::string want;
        const char* file;  // the sound file the upload made, or nothing
    } cases[] = {
        {"a WAV as a data URL",
         en,
         {{"sound_name", "Opening"}, {"sound_file", "data:audio/wav;base64," + encode_base64(wav)}},
         false,
         "opening is stored, and can be picked as an announcement now.",
         "opening"},
        {"the name from the file's own name",
         en,
         {{"sound_file_name", "Welcome Message.wav"}, {"sound_file", encode_base64(wav)}},
         false,
         "welcome-message is stored, and can be picked as an announcement now.",
         "welcome-message"},
        {"the given name before the file's own",
         en,
         {{"sound_name", "Given"}, {"sound_file_name", "other.wav"}, {"sound_file", encode_base64(wav)}},
         false,
         "given is stored, and can be picked as an announcement now.",
         "given"},
        {"no file", en, {{"sound_name", "Empty"}, {"sound_file", " "}}, true, "Pick a WAV file first.", nullptr},
        {"base64 without its padding",
         en,
         {{"sound_name", "Cut"}, {"sound_file", encode_base64("abcd").substr(0, 6)}},
         true,
         not_whole,
         nullptr},
        {"an MP3",
         en,
         {{"sound_name", "Song"}, {"sound_file", encode_base64("ID3 not audio at all")}},
         true,
         not_wav,
         nullptr},
        {"an MP3, in German",
         de,
         {{"sound_name", "Song"}, {"sound_file", encode_base64("ID3 not audio")}},
         true,
         sentence(de, not_wav),
         nullptr},
        {"a WAV with no usable name",
         en,
         {{"sound_name", "..."}, {"sound_file", encode_base64(wav)}},
         true,
         "Give the recording a name.",
         nullptr},
    };
    // Each accepted row stores under a name not used before. A name already on disk would get the
    // "stored over the recording" sentence instead and fail the comparison.
    for (const auto& c : cases) {
        auto outcome = press("announcement.upload", c.arguments, c.language);
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        if (c.file) EXPECT_TRUE(on_disk(c.file)) << c.name;
    }
    // The refused uploads must leave nothing behind. The names are lower case because an accepted
    // "Song" or "Cut" would be stored as song.wav or cut.wav, just as "Opening" becomes
    // opening.wav.
    EXPECT_FALSE(on_disk("song"));
    EXPECT_FALSE(on_disk("cut"));
    EXPECT_NE(sentence(de, not_wav), not_wav);
}

TEST_F(Announcements, TwentyMebibytesIsTheLargestUpload) {
    // Bytes that pass the size test reach the WAV check; one more byte is refused before it.
    const std::string largest(largest_sound_upload, '\0');
    // Zero bytes are no WAV, so this upload is refused as well; it is the wording of the refusal
    // that shows the size test let it through.
    auto at_limit = press("announcement.upload", {{"sound_name", "Big"}, {"sound_file", encode_base64(largest)}});
    EXPECT_EQ(at_limit.sentence, not_wav);
    // The limit has to count decoded bytes. 20,971,520 and 20,971,521 bytes both encode to
    // 27,962,028 characters and differ only in padding, so the length of the text alone could not
    // tell them apart.
    auto over = press("announcement.upload", {{"sound_name", "Big"}, {"sound_file", encode_base64(largest + '\0')}});
    EXPECT_TRUE(over.refused);
    EXPECT_EQ(over.sentence, "That file is bigger than 20 MB, which is not an announcement.");
    // Both uploads above are built from the constant and would follow it to another value. This
    // pins it to 20 × 1024 × 1024, which the sentence calls 20 MB.
    EXPECT_EQ(largest_sound_upload, 20971520u);
}

TEST_F(Announcements, AnUploadOverARecordingInUseSaysWhoHearsIt) {
    // Other samples than short_wav has, so that a replaced file differs in its bytes from the one
    // SetUp wrote.
    const std::string louder = make_wav({.data = pcm16({9000, -9000, 9000, -9000})});
    // Has to be read before the press, which overwrites this very file.
    const std::string before = testing::read_file(sounds_.path() / "menu-greeting.wav");
    // "Menu Greeting" meets the existing file only after it has been turned into menu-greeting, so
    // the clash is found on the finished name and not on the typed one.
    auto outcome = press("announcement.upload", {{"sound_name", "Menu Greeting"}, {"sound_file", encode_base64(louder)}});
    EXPECT_FALSE(outcome.refused);
    EXPECT_EQ(
        outcome.sentence,
        "menu-greeting is stored over the recording of that name, and a menu plays it. A caller hears the new one "
        "from now on.");
    EXPECT_NE(testing::read_file(sounds_.path() / "menu-greeting.wav"), before) << "replaced in place";

    auto unused = press("announcement.upload", {{"sound_name", "spare"}, {"sound_file", encode_base64(louder)}});
    EXPECT_EQ(unused.sentence, "spare is stored over the recording of that name, which nothing plays yet.")
        << "replacing a recording nothing plays says that it replaced one";

    // The reason is a phrase of its own: it is translated first and then put into the translated
    // sentence. An English reason inside the German sentence would fail here.
    auto german = press("announcement.upload", {{"sound_name", "festive"}, {"sound_file", encode_base64(louder)}}, de);
    EXPECT_EQ(german.sentence,
              sentence(de,
                       "{name} is stored over the recording of that name, and {played_by}. A caller hears the new one "
                       "from now on.",
                       {{"name", "festive"}, {"played_by", std::string(translate(de, "a day off plays it"))}}));
}

// Removal turns the typed name into a file name as an upload does: "Menu Greeting", "festive.wav"
// and " Spare " all find their recording. What plays it is then named in the refusal.
TEST_F(Announcements, ARecordingIsRemovedOnlyWhenNothingPlaysIt) {
    // The order of the last two rows matters: " Spare " removes the file, and the row after it
    // expects the same recording to be gone. A name of punctuation only gets the same answer as no
    // name at all.
    struct Case {
        const char* name;
        json sound_name;
        bool refused;
        std::string want;
    } cases[] = {
        {"played by a menu", "Menu Greeting", true, "menu-greeting cannot be removed: a menu plays it."},
        {"played by a day off", "festive.wav", true, "festive cannot be removed: a day off plays it."},
        {"heard after asking for a call back", "thanks", true,
         "thanks cannot be removed: a caller hears it after asking for a call back."},
        {"a name of punctuation only", " ... ", true, "Which recording? Name it."},
        {"no name at all", nullptr, true, "Which recording? Name it."},
        {"a recording without a file", "gone", true, "There is no recording called gone."},
        {"a recording nothing plays", " Spare ", false, "spare is removed."},
        {"the same again", "spare", true, "There is no recording called spare."},
    };
    for (const auto& c : cases) {
        json arguments = json::object();
        // Null stands for a request without the argument, as in the upload reader's test.
        if (!c.sound_name.is_null()) arguments["sound_name"] = c.sound_name;
        auto outcome = press("announcement.remove", arguments);
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
    }
    // The sentence alone would not show that a refused removal kept its hands off the file, so the
    // disk is looked at once all rows have run.
    for (const auto* name : {"menu-greeting", "festive", "thanks"}) EXPECT_TRUE(on_disk(name)) << name;
    EXPECT_FALSE(on_disk("spare"));
}

// Covers three steps in their order: the name is checked, then stored on the schedule called
// Standard, then applied to Asterisk. A refusal stops before storing, but a failed apply does not
// undo what was stored.
TEST_F(Announcements, TheStandardAnnouncementIsCheckedStoredAndApplied) {
    // The first three rows expect vm-goodbye, the value the schedule holds before any press. A
    // name under quolix/ must have its file, so quolix/welcome is refused, while tt-monkeys is
    // taken without one in the sounds folder. Unlike in a removal, "welcome.wav" is refused for
    // its dot.
    struct Case {
        const char* name;
        json sound;
        std::optional<std::string> apply_fails_with;
        bool refused;
        std::string want;
        std::string stored_after;
    } cases[] = {
        {"empty", " ", std::nullopt, true, "A sound file's name: letters, digits, dashes and slashes.", "vm-goodbye"},
        {"a file name with a dot", "welcome.wav", std::nullopt, true,
         "A sound file's name: letters, digits, dashes and slashes.", "vm-goodbye"},
        {"a recording that is not there", "quolix/welcome", std::nullopt, true, "There is no recording called welcome.",
         "vm-goodbye"},
        {"an uploaded recording", " quolix/festive ", std::nullopt, false,
         "A caller outside the hours hears quolix/festive now.", "quolix/festive"},
        {"a sound of Asterisk's own, not applied", "tt-monkeys", "reload refused", false,
         "Stored, but Asterisk did not take it: reload refused. Callers hear the old one.", "tt-monkeys"},
    };
    // Counts the applies expected so far: 0 through the three refusals, then 1, then 2. The last
    // row counts too, because a failed apply was still attempted and the action is not refused.
    int applied = 0;
    for (const auto& c : cases) {
        // Set anew for each row, so that a failure asked for by one row cannot reach the next.
        t_.applier->apply_fails_with = c.apply_fails_with;
        auto outcome = press("announcement.set", {{"closed_announcement", c.sound}});
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        EXPECT_EQ(stored("SELECT closed_announcement FROM schedules WHERE name = 'Standard'"), c.stored_after) << c.name;
        if (!c.refused) ++applied;
        EXPECT_EQ(t_.applier->applies, applied) << c.name;
    }

    // With the row gone, a well-formed name still has nowhere to be stored. The press has to say
    // so, and the count of applies below must stay at 2.
    t_.database.execute("DELETE FROM schedules WHERE name = 'Standard'");
    auto gone = press("announcement.set", {{"closed_announcement", "vm-goodbye"}});
    EXPECT_TRUE(gone.refused);
    EXPECT_EQ(gone.sentence,
              "There is no schedule called Standard any more. Change the announcement on the schedule itself, under "
              "Schedules.");
    EXPECT_EQ(t_.applier->applies, applied);
}

// Each row gives the expected value of both settings, so a press that changed the other one would
// show. Refused rows repeat the values of the row before them.
TEST_F(Announcements, HoldMusicAndTheCallbackAnnouncementAreSettings) {
    // An empty value means different things to the two actions: for hold.set it is silence and is
    // stored, for callback.announcement it is refused as no sound name.
    struct Case {
        const char* name;
        const char* action;
        json value;
        bool refused;
        std::string want;
        std::string hold_after;      // the hold_music setting afterwards
        std::string callback_after;  // the callback_announcement setting afterwards
    } cases[] = {
        {"a music class", "hold.set", " jazz_2-b ", false, "Callers waiting in a queue hear jazz_2-b now.", "jazz_2-b",
         "quolix/thanks"},
        {"a class with a blank", "hold.set", "soft jazz", true, "A music class's name: letters, digits, dashes.",
         "jazz_2-b", "quolix/thanks"},
        {"a class with a slash", "hold.set", "moh/jazz", true, "A music class's name: letters, digits, dashes.",
         "jazz_2-b", "quolix/thanks"},
        {"silence", "hold.set", "", false, "Callers wait in silence now, which is honest and unpleasant.", "",
         "quolix/thanks"},
        {"a recording that is not there", "callback.announcement", "quolix/missing", true,
         "There is no recording called missing.", "", "quolix/thanks"},
        {"nothing at all", "callback.announcement", "", true,
         "A sound file's name: letters, digits, dashes and slashes.", "", "quolix/thanks"},
        {"a sound of Asterisk's own", "callback.announcement", "vm-goodbye", false,
         "After asking for a call back, a caller hears vm-goodbye now.", "", "vm-goodbye"},
    };
    for (const auto& c : cases) {
        // The argument is named after the setting, not after the action, so hold.set reads
        // hold_music.
        std::string argument = std::string(c.action) == "hold.set" ? "hold_music" : "callback_announcement";
        auto outcome = press(c.action, {{argument, c.value}});
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        // Silence is a row with an empty value. A deleted row would read back as "(none)" and fail
        // here.
        EXPECT_EQ(stored("SELECT value FROM settings WHERE key = 'hold_music'"), c.hold_after) << c.name;
        EXPECT_EQ(stored("SELECT value FROM settings WHERE key = 'callback_announcement'"), c.callback_after) << c.name;
    }
    EXPECT_EQ(t_.applier->applies, 0) << "decide applies none of these; callback.announcement is the wrapper's";

    // Comes last because the table is not put back. The music class is a valid one, so the refusal
    // can only come from the database, and just its beginning is compared since the rest is the
    // database's own text.
    t_.database.execute("ALTER TABLE settings RENAME TO settings_away");
    auto failed = press("hold.set", {{"hold_music", "jazz_2-b"}});
    EXPECT_TRUE(failed.refused);
    const std::string start = "Could not change the hold music: ";
    EXPECT_EQ(failed.sentence.substr(0, start.size()), start) << failed.sentence;
}

// Only the first field of a sound counts, letter case included: "mixed" does not find Mixed, and
// the second field, quolix/welcome, is no match either.
TEST(HasSound, MatchesTheNameExactly) {
    const std::vector<asterisk::Sound> sounds = {{"welcome", "quolix/welcome"}, {"Mixed", "quolix/Mixed"}};
    EXPECT_TRUE(has_sound(sounds, "welcome"));
    EXPECT_TRUE(has_sound(sounds, "Mixed"));
    EXPECT_FALSE(has_sound(sounds, "mixed"));
    EXPECT_FALSE(has_sound(sounds, "quolix/welcome"));
    EXPECT_FALSE(has_sound({}, "welcome"));
}

}  // namespace
}  // namespace quolix
