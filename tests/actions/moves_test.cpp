/*
 * Presses the move actions through the action fixture and checks the sentence they answer, the
 * files they keep and the database rows they leave. A move lives in one folder: move.plan puts the
 * upload and its plan there, move.sound adds recordings, move.apply presses the plan's steps and
 * stores a report, and move.drop clears it. The order matters, since a recording needs a plan
 * first, a report closes the move to further recordings, and a kept move blocks another plan.
 * Later tests set up an office in the database before or after planning, to see how clashes are
 * found at either time.
 */
#include "actions/moves.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "actions/action_fixture.hpp"
#include "actions/announcements.hpp"
#include "asterisk/wav_bytes.hpp"
#include "core/base64.hpp"
#include "moving/3cx_reader.hpp"
#include "moving/moves_directory.hpp"
#include "moving/plan.hpp"
#include "support/temp_dir.hpp"
#include "support/languages.hpp"
#include "support/zip_builder.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using asterisk::test_wav::make_wav;
using asterisk::test_wav::pcm16;
using nlohmann::json;
using testing::files_in;
using testing::read_file;
using testing::TempDir;

using quolix::testing::en;
using quolix::testing::de;

// A 3CX configuration whose only carried thing is the office hours, Monday to Friday.
std::string office_hours_only() {
    // Each of the five days gets an element of its own with the same 08:00 to 17:00 period;
    // Saturday and Sunday get none.
    std::string periods;
    for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"}) {
        periods += std::string("<PeriodsOfDay DayOfWeek=\"") + day +
                   "\"><PeriodOfDay begin=\"08:00\" end=\"17:00\"/></PeriodsOfDay>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PhoneSystem><Tenants><Tenant><Groups><Group><Name>__DEFAULT__"
           "</Name><Hours>" +
           periods + "</Hours></Group></Groups></Tenant></Tenants></PhoneSystem>";
}

// The answer of a plan read from `source` as the reader reads the configuration itself.
std::string read_from(const std::string& source, const std::string& configuration) {
    // The expected counts come from running the reader on the same text, so the tests compare what
    // the action says with what the reader finds and need no change when the reader carries more
    // or less.
    auto plan = moving::read_3cx_configuration(configuration, {}, moving::current_day());
    EXPECT_TRUE(plan);
    return "Read from " + source + ": " + std::to_string(plan->steps.size()) + " steps and " +
           std::to_string(plan->sounds.size()) + " recordings will come over, and " +
           std::to_string(plan->skipped.size()) + " things will not. Read through the list, then carry it over.";
}

// lstat looks at the entry itself and does not follow a symbolic link. The mask drops the file
// type and keeps the permission bits, so a regular file whose st_mode is 0100600 compares equal to
// 0600.
unsigned mode_of(const fs::path& path) {
    struct stat seen {};
    EXPECT_EQ(::lstat(path.c_str(), &seen), 0) << path;
    return seen.st_mode & 07777;
}

// Four samples are enough for a recording the actions accept, and keep the uploads short.
std::string short_move_wav() { return make_wav({.data = pcm16({100, -100, 200, -200})}); }

// Gives each test a temporary folder of its own and points the actions at a "moves" folder inside
// it. That inner folder is not created here, so a test can tell whether a refused press made it.
class MoveActions : public testing::ActionTest {
protected:
    // folder_ is a member and is constructed before this body runs, so moves() already has a path
    // to build on.
    MoveActions() { t_.state->moves = moves().string(); }

    fs::path moves() const { return folder_.path() / "moves"; }

    // A move planned from a FreePBX dump, written as move.plan would have kept it.
    void plan_by_hand(const Plan& plan, const std::string& source = "asterisk.sql") const {
        // A failed ASSERT returns from this helper only, not from the test that called it; that is
        // also why the helper returns void.
        ASSERT_TRUE(moving::store_plan(moves(), "freepbx", source, plan));
        ASSERT_TRUE(moving::write_file_into(moves(), source, "-- the dump"));
    }

    TempDir folder_;
};

// The order of the two recordings matters, as move.sound lists them in the plan's order. "Welcome
// Message" is later asked for as welcome-message, so an upload field is named
// move_sound_welcome-message, while "closed" stays as it is.
Plan plan_with_sounds() {
    Plan plan;
    moving::add_step(plan, "extension 21", "endpoint.add", {{"extension", "21"}});
    moving::add_sound(plan, "Welcome Message", "custom/welcome");
    moving::add_sound(plan, "closed", "custom/closed");
    return plan;
}

// Runs the refusals one after another against the same folder. Anything a case left there could
// change the answer to the next, since a move that is kept gets a new plan refused.
TEST_F(MoveActions, PlanRefusesWhatItCannotReadAndLeavesNoEntryBehind) {
    // The backup is named by its file name: where the service keeps it is its own.
    const std::string zip_path = "backup.zip";
    struct Case {
        const char* name;
        json arguments;
        std::string sentence;  // the whole refusal, or its beginning where a library's words follow
        bool prefix = false;
    };
    // Neither "%%%" nor "Zg" decodes: the first has no base64 letters, the second lacks its
    // padding (one byte "f" is "Zg=="). The data: prefix in the "<Other/>" case has to be taken
    // off before decoding. The UTF-16 dump holds zero bytes, so its length is given by hand: 2
    // bytes of byte order mark and 9 characters of 2 bytes, "-- MySQL" and a newline, make 20.
    const std::vector<Case> cases = {
        {"no upload", {{"custom_file", encode_base64("[from-internal-custom]")}}, "Pick a 3CX backup or a FreePBX dump first."},
        {"both systems",
         {{"threecx_file", encode_base64("<x/>")}, {"freepbx_file", encode_base64("INSERT")}},
         "One system at a time: the 3CX backup or the FreePBX dump, not both."},
        {"an upload that does not decode", {{"threecx_file", "%%%"}}, "The file did not arrive whole. Pick it again."},
        {"a custom file that does not decode",
         {{"freepbx_file", encode_base64("INSERT")}, {"custom_file", "Zg"}},
         "The file did not arrive whole. Pick it again."},
        {"PK makes it a zip kept as backup.zip",
         {{"threecx_file", encode_base64("PK but no zip")}},
         "That could not be read: " + zip_path + " is not a zip",
         true},
        {"a Db.xml that is not UTF-8",
         {{"threecx_file", encode_base64("<PhoneSystem>\xff\xfe</PhoneSystem>")}},
         "That could not be read: the file is not text"},
        {"a Db.xml that is no 3CX configuration",
         {{"threecx_file", "data:text/xml;base64," + encode_base64("<Other/>")}},
         "That could not be read: the configuration is XML, but not a 3CX one: its root is not <PhoneSystem>"},
        {"a dump saved as UTF-16 says so, where it used to hold nothing",
         {{"freepbx_file", encode_base64(std::string("\xff\xfe-\0-\0 \0M\0y\0S\0Q\0L\0\n\0", 20))}},
         "That could not be read: the dump is written in UTF-16 (little-endian), two or four bytes to a letter, "
         "where the database's dump tool writes UTF-8; a dump saved through PowerShell's > is written so. Write it "
         "with mysqldump's --result-file=asterisk.sql instead, or save it again as UTF-8, and upload that"},
        {"a dump with nothing in it",
         {{"freepbx_file", encode_base64("-- nothing\n")}},
         "Nothing this system can hold was found in asterisk.sql. A FreePBX dump is of the asterisk database; a 3CX "
         "backup has its Db.xml at the root."},
    };
    for (const auto& c : cases) {
        auto outcome = press("move.plan", c.arguments, en);
        EXPECT_TRUE(outcome.refused) << c.name;
        if (c.prefix) {
            // Only as many characters as are expected get compared, because the words after them
            // come from the zip library. The whole sentence is printed when the comparison fails.
            EXPECT_EQ(outcome.sentence.substr(0, c.sentence.size()), c.sentence) << c.name << ": " << outcome.sentence;
        } else {
            EXPECT_EQ(outcome.sentence, c.sentence) << c.name;
        }
        // Some of these uploads are refused only once they have been read, so an empty folder also
        // means that what was kept for reading has been removed again.
        EXPECT_EQ(files_in(moves()), std::vector<std::string>{}) << c.name;
    }

    // 0xC3 opens a two-byte UTF-8 sequence and 0x28, "(", cannot continue one, so the text is not
    // UTF-8. The German answer has to translate the reason as well as the words before it.
    auto german = press("move.plan", {{"threecx_file", encode_base64("\xc3\x28")}}, de);
    EXPECT_EQ(german.sentence, "Das konnte nicht gelesen werden: die Datei ist kein Text");
}

TEST_F(MoveActions, PlanTakesUploadsUpTo200MegabytesAndChecksBeforeItWrites) {
    // One byte more than the limit is refused before anything is written, the folder included.
    std::string bytes(largest_move_upload + 1, '\0');
    // The two letters PK make the upload count as a zip, so it is the backup's path that is taken
    // and backup.zip that is named below.
    bytes[0] = 'P';
    bytes[1] = 'K';
    // The text is well-formed base64, so the size is the one reason left to refuse it.
    auto over = press("move.plan", {{"threecx_file", encode_base64(bytes)}}, en);
    EXPECT_EQ(over.sentence,
              "That file is bigger than 200 MB. The recordings in a backup are what weighs; take the Db.xml out of the "
              "zip and put that here, it carries the whole configuration.");
    EXPECT_FALSE(fs::exists(moves()));

    // Exactly the limit passes the check: it is kept and read (and is no zip).
    bytes.pop_back();
    auto at_limit = press("move.plan", {{"threecx_file", encode_base64(bytes)}}, en);
    bytes = {};
    const std::string read_and_refused = "That could not be read: backup.zip is not a zip";
    EXPECT_EQ(at_limit.sentence.substr(0, read_and_refused.size()), read_and_refused) << at_limit.sentence;
    // This upload got past the size check and was written before it was read; the empty list shows
    // that failing to read it takes the file away again.
    EXPECT_EQ(files_in(moves()), std::vector<std::string>{});
}

// A dump too big is refused by the length of its text, before it is decoded (this one would not
// decode at all) or read, and with what makes a dump smaller rather than a backup's advice.
TEST_F(MoveActions, PlanRefusesADumpTooBigBeforeReadingIt) {
    // Base64 turns 3 bytes into 4 characters. Dividing first rounds down, and the 4 added
    // characters carry the text past the limit: for a limit of 10 bytes, 10 / 3 * 4 + 4 is 16
    // characters, which stand for up to 12 bytes.
    const std::string over(largest_move_upload / 3 * 4 + 4, '!');
    auto dump = press("move.plan", {{"freepbx_file", over}}, en);
    EXPECT_EQ(dump.sentence,
              "That dump is bigger than 200 MB. The call records and logs are what weighs; dump the asterisk database "
              "alone, without asteriskcdrdb, and put that here.");
    // The same text as a 3CX upload gets the backup's advice, so the sentence depends on the field
    // the file came in and not on its content.
    auto backup = press("move.plan", {{"threecx_file", over}}, en);
    EXPECT_TRUE(backup.sentence.starts_with("That file is bigger than 200 MB. The recordings")) << backup.sentence;
    // Both presses were refused by now, and neither has so much as created the folder.
    EXPECT_FALSE(fs::exists(moves()));
    auto german = press("move.plan", {{"freepbx_file", over}}, de);
    EXPECT_TRUE(german.sentence.starts_with("Der Dump ist größer als 200 MB.")) << german.sentence;
}

// A recording the backup declares larger than a recording may be is left behind when the plan is
// read, not after minutes of unpacking when the move is carried over.
TEST_F(MoveActions, PlanLeavesBehindARecordingTooBigForOne) {
    // Two menus with a recording each, one too big and one not, so that the plan can be seen to
    // drop a single recording and keep the other.
    const std::string configuration =
        "<PhoneSystem><Tenants><Tenant><DN>"
        "<IVR><Number>8001</Number><Name>Main</Name><PromptFilename>huge.wav</PromptFilename></IVR>"
        "<IVR><Number>8002</Number><Name>Small</Name><PromptFilename>small.wav</PromptFilename></IVR>"
        "</DN></Tenant></Tenants></PhoneSystem>";
    const fs::path zip = folder_.path() / "upload.zip";
    // The last argument brings huge.wav to 21 MB unpacked, just over the 20 MB a recording may be,
    // from a block of one letter that packs small.
    testing::write_zip(zip, {testing::zip_file("1700000000Db.xml", configuration),
                             testing::zip_file("httpprompts/huge.wav", std::string(1 << 20, 'x'), 21),
                             testing::zip_file("httpprompts/small.wav", short_move_wav())});
    // A recording that is too big is no reason to refuse the backup: the plan is made and the loss
    // is told in its notes.
    auto outcome = press("move.plan", {{"threecx_file", encode_base64(read_file(zip))}}, en);
    EXPECT_FALSE(outcome.refused) << outcome.sentence;
    const auto move = moving::load_move(moves());
    ASSERT_TRUE(move);
    // Stops the test when the count is wrong, since the next line reads the first element.
    ASSERT_EQ(move->plan.sounds.size(), 1u);
    EXPECT_EQ(move->plan.sounds[0].name, "small");
    const auto& notes = move->plan.skipped;
    // The whole note is compared, not just its beginning: it has to give the size, the limit, what
    // the loss means for callers and where to add a shorter recording.
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "recording huge is 21 MB in the backup once unpacked, more than the 20 MB a recording may be, "
                        "so it does not come over: what plays it plays nothing until a shorter one is added under "
                        "Coming in"),
              notes.end())
        << ::testing::PrintToString(notes);
}

TEST_F(MoveActions, PlanKeepsTheUploadAndItsPlanPrivatelyAndClearsWhatAnEarlierMoveLeft) {
    // What a move that could not be read left behind, and a file that is no part of any move.
    folder_.write("moves/report.json", R"({"done":[{"said":"old","what":"old"}],"refused":[]})");
    folder_.write("moves/sounds/old.wav", short_move_wav());
    // Text that cannot be read as a plan does not count as a move. A readable plan here would get
    // the press refused, as the second press further down shows.
    folder_.write("moves/plan.json", "not a plan");
    folder_.write("moves/keep.txt", "not the move's");

    const std::string configuration = office_hours_only();
    auto outcome = press("move.plan", {{"threecx_file", encode_base64(configuration)}}, en);
    EXPECT_FALSE(outcome.refused) << outcome.sentence;
    EXPECT_EQ(outcome.sentence, read_from("Db.xml", configuration));
    // The old report and the old recording are gone while keep.txt is still there, so clearing
    // goes by what belongs to a move and does not empty the folder.
    EXPECT_EQ(files_in(moves()), (std::vector<std::string>{"Db.xml", "keep.txt", "plan.json"}));
    EXPECT_EQ(read_file(moves() / "Db.xml"), configuration);
    // Read and write for the owner alone: a 3CX configuration carries the passwords of its
    // extensions and lines, as hotel_configuration() further down shows, and the plan is made from
    // it.
    EXPECT_EQ(mode_of(moves() / "Db.xml"), 0600u);
    EXPECT_EQ(mode_of(moves() / "plan.json"), 0600u);

    auto move = moving::load_move(moves());
    ASSERT_TRUE(move);
    EXPECT_EQ(move->system, "3cx");
    EXPECT_EQ(move->source, "Db.xml");
    // No report and no recordings: what the earlier move left must not attach itself to the new
    // plan, which would otherwise look carried over already.
    EXPECT_EQ(move->report, std::nullopt);
    EXPECT_TRUE(move->sounds.empty());

    auto again = press("move.plan", {{"threecx_file", encode_base64(configuration)}}, en);
    EXPECT_EQ(again.sentence, "There is a move here already. Carry it over or discard it first.");
    // The refused second press must not have touched the first move, so loading it again gives an
    // equal one.
    EXPECT_EQ(moving::load_move(moves()), move);
}

TEST_F(MoveActions, PlanReadsAZippedBackupFromWhereItKeptIt) {
    const std::string configuration = office_hours_only();
    const fs::path zip = folder_.path() / "upload.zip";
    // The configuration is not the first entry, and its name has digits before Db.xml, so it has
    // to be found by the end of its name. The recording beside it is used by nothing in the
    // configuration.
    testing::write_zip(zip, {testing::zip_file("Recordings/hello.wav", short_move_wav()),
                             testing::zip_file("1700000000Db.xml", configuration)});
    auto outcome = press("move.plan", {{"threecx_file", encode_base64(read_file(zip))}}, en);
    // The counts are those of the bare configuration; the zip changes the name of the source in
    // the sentence and nothing else.
    EXPECT_EQ(outcome.sentence, read_from("backup.zip", configuration));
    EXPECT_EQ(files_in(moves()), (std::vector<std::string>{"backup.zip", "plan.json"}));
    // The upload is kept byte for byte.
    EXPECT_EQ(read_file(moves() / "backup.zip"), read_file(zip));
    EXPECT_EQ(moving::load_move(moves())->system, "3cx");
}

TEST_F(MoveActions, SoundStoresTheRecordingsGivenForThePlan) {
    const std::string wav = short_move_wav();
    // Pressed before there is a plan: without one, no recording is asked for and there is nothing
    // to keep it with.
    auto nothing = press("move.sound", {{"move_sound_closed", encode_base64(wav)}}, en);
    EXPECT_EQ(nothing.sentence, "There is nothing to carry over. Upload a backup or a dump first.");

    plan_by_hand(plan_with_sounds());
    struct Case {
        const char* name;
        json arguments;
        bool refused;
        std::string sentence;
        Language language = en;
    };
    // The cases run in turn on one move, so a refused one must not store anything. Names are
    // compared with their case: "Closed" is unknown where the plan asks for "closed", and one
    // unknown name refuses the whole press even beside a good file. "closed" is accepted twice, so
    // giving a recording again is no error.
    const std::vector<Case> cases = {
        {"no file at all", json::object(), true, "Pick a WAV file first."},
        {"a file under a name the plan does not ask for", {{"move_sound_other", encode_base64(wav)}}, true,
         "The plan asks for no recording called other. It asks for these: welcome-message, closed."},
        {"and beside one it asks for, in German",
         {{"move_sound_closed", encode_base64(wav)}, {"move_sound_Closed", encode_base64(wav)}}, true,
         "Der Plan fragt nach keiner Aufnahme namens Closed. Er fragt nach diesen: welcome-message, closed.", de},
        {"an upload that does not decode", {{"move_sound_closed", "Zg"}}, true,
         "The file did not arrive whole. Pick it again."},
        {"not a WAV, in German", {{"move_sound_closed", encode_base64("ID3 mp3")}}, true,
         "Das ist keine WAV-Datei. MP3 und andere Formate werden nicht angenommen.", de},
        {"more than 20 MB", {{"move_sound_closed", encode_base64(std::string(largest_sound_upload + 1, 'x'))}}, true,
         "That file is bigger than 20 MB, which is not an announcement."},
        {"one is one recording, in German", {{"move_sound_closed", encode_base64(wav)}}, false,
         "Die Aufnahme closed liegt jetzt beim Umzug. Sie kommt mit, wenn er übernommen wird.", de},
        {"two, in the plan's order",
         {{"move_sound_closed", encode_base64(wav)}, {"move_sound_welcome-message", "data:audio/wav;base64," + encode_base64(wav)}},
         false, "2 recordings are with the move now: welcome-message, closed. They come along when it is carried over."},
    };
    for (const auto& c : cases) {
        auto outcome = press("move.sound", c.arguments, c.language);
        EXPECT_EQ(outcome.refused, c.refused) << c.name;
        EXPECT_EQ(outcome.sentence, c.sentence) << c.name;
    }
    // Loading lists the recordings by file name, "closed" first, whereas the sentence above
    // follows the plan, "welcome-message" first. No "other" or "Closed" from the refused presses
    // is among them.
    EXPECT_EQ(moving::load_move(moves())->sounds, (std::vector<std::string>{"closed", "welcome-message"}));
    // A folder needs the execute bit to be entered, hence 0700 here where the files have 0600.
    EXPECT_EQ(mode_of(moves() / "sounds"), 0700u);

    // An empty report is enough: that there is one marks the move as carried over, whatever it
    // says.
    ASSERT_TRUE(moving::store_report(moves(), MoveReport{}));
    auto carried = press("move.sound", {{"move_sound_closed", encode_base64(wav)}}, en);
    EXPECT_EQ(carried.sentence, "This move was carried over already. Discard its report to start another.");
}

// A FreePBX dump of two menus, the first opened by a number and leading into the second.
const std::string two_menus_dump = R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('201','Anna');
INSERT INTO `recordings` (`id`, `displayname`, `filename`) VALUES (1,'welcome','custom/welcome');
INSERT INTO `ivr_details` (`id`, `name`, `announcement`, `timeout_destination`, `invalid_destination`) VALUES
(1,'Main',1,'ext-local,201,1',''),(2,'Second',1,'ext-local,201,1','');
INSERT INTO `ivr_entries` (`ivr_id`, `selection`, `dest`) VALUES (1,'1','ivr-2,s,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4930100','Main line','ivr-1,s,1','');
)";

// The dump numbers its menus 1 and 2, which are not numbers a phone here could dial, so planning
// has to choose some. It must use the same choice in the key that leads to the second menu and in
// the number that opens the first.
TEST_F(MoveActions, TheMenusOfADumpTakeNumbersThisOfficeHasFree) {
    // The office has 9001 and 9002 already, the numbers the dump's menus would get elsewhere.
    auto menu =
        press("menu.add", {{"menu_number", "9001"}, {"menu_label", "Here"}, {"menu_announcement", "hello-world"}});
    ASSERT_FALSE(menu.refused) << menu.sentence;
    // A number is taken whatever holds it: 9001 is a menu and 9002 an extension, and the plan has
    // to step over both.
    auto extension = press("endpoint.add", {{"extension", "9002"}});
    ASSERT_FALSE(extension.refused) << extension.sentence;

    auto planned = press("move.plan", {{"freepbx_file", encode_base64(two_menus_dump)}}, en);
    ASSERT_FALSE(planned.refused) << planned.sentence;
    auto move = moving::load_move(moves());
    ASSERT_TRUE(move);
    std::vector<std::string> menus;
    for (const Step& step : move->plan.steps) {
        if (step.action != "menu.add") continue;
        // The label and the argument are joined so that one comparison covers both: "menu Main as
        // 9003" followed by 9003 shows that what the reader sees and what gets pressed agree.
        menus.push_back(step.what + " " + step.arguments["menu_number"].get<std::string>());
    }
    EXPECT_EQ(menus, (std::vector<std::string>{"menu Main as 9003 9003", "menu Second as 9004 9004"}));

    auto applied = press("move.apply", json::object(), en);
    // Carrying over counts as done even when single steps are refused; those are listed in the
    // report, which is why the tests look there as well.
    EXPECT_FALSE(applied.refused) << applied.sentence;
    move = moving::load_move(moves());
    ASSERT_TRUE(move && move->report);
    for (const ReportEntry& entry : move->report->refused) {
        // rfind with position 0 matches at the beginning only. Refusals of other things are let
        // through, since nobody gave the recording this dump names.
        EXPECT_EQ(entry.what.rfind("menu", 0), std::string::npos) << entry.what << ": " << entry.said;
        EXPECT_EQ(entry.what.rfind("number", 0), std::string::npos) << entry.what << ": " << entry.said;
    }
    // The dump's menus play vm-goodbye, the built-in sound, because the recording "welcome" was
    // not given. The office's own menu 9001 is unchanged.
    EXPECT_EQ(rows_of("menus"),
              "(9001,Here,hello-world,5,\"\",\"\",t) | (9003,Main,vm-goodbye,5,201,\"\",t) | "
              "(9004,Second,vm-goodbye,5,201,\"\",t)");
    // The dump's "ivr-2,s,1" has become 9004, the number the second menu was given.
    EXPECT_EQ(stored("SELECT digit || ' ' || target FROM menu_choices WHERE menu_number = '9003'"), "1 9004");
    EXPECT_EQ(stored("SELECT target FROM inbound_routes WHERE did = '4930100'"), "9003");
}

// A warehouse's dump with ring group 620 and the number that rings it, and a group that rang 0
// seconds with the number that rings that.
const std::string taken_number_dump = R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('201','Anna');
INSERT INTO `ringgroups` (`grpnum`, `description`, `grptime`, `grplist`) VALUES ('620','Lager','20','201'),
('630','Kasse','0','201');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('0301234520','Warehouse','ext-group,620,1',''),('0301234530','Till','ext-group,630,1','');
)";

// The office answers 620 with its front desk's queue: the plan names the clash and keeps the
// warehouse's group and its number off it, and a group's ringing time past what the action takes
// comes over fitted, with the number that rings it.
TEST_F(MoveActions, APlanKeepsItsThingsOffANumberTheOfficeHasAndFitsTheirSeconds) {
    // Made before planning, so the reader can already see that 620 is taken. The next test makes
    // the same queue after planning.
    auto queue = press("queue.add", {{"queue_number", "620"}, {"queue_label", "Front desk"}});
    ASSERT_FALSE(queue.refused) << queue.sentence;

    auto planned = press("move.plan", {{"freepbx_file", encode_base64(taken_number_dump)}}, en);
    ASSERT_FALSE(planned.refused) << planned.sentence;
    auto move = moving::load_move(moves());
    ASSERT_TRUE(move);
    // Neither the group nor the number that rings it may be a step: with the number carried over
    // alone, the warehouse's calls would ring the front desk.
    for (const Step& step : move->plan.steps) {
        EXPECT_EQ(step.what.find("620"), std::string::npos) << step.what;
        EXPECT_EQ(step.what.find("0301234520"), std::string::npos) << step.what;
    }
    // Compares the beginning of a note only, so the explanation that follows can be reworded
    // without touching the test.
    const auto noted = [&](const std::string& start) {
        return std::any_of(move->plan.skipped.begin(), move->plan.skipped.end(),
                           [&](const std::string& note) { return note.starts_with(start); });
    };
    EXPECT_TRUE(noted("ring group 620, Lager was not carried over: 620 is already a queue in this office"))
        << ::testing::PrintToString(move->plan.skipped);
    // A ringing time of 0 is none: the group rings the usual 30 seconds.
    EXPECT_TRUE(noted("number 0301234520") && noted("ring group 630, Kasse: the ringing time 0 is 30 seconds here"))
        << ::testing::PrintToString(move->plan.skipped);

    auto applied = press("move.apply", json::object(), en);
    EXPECT_FALSE(applied.refused) << applied.sentence;
    move = moving::load_move(moves());
    ASSERT_TRUE(move && move->report);
    // The message after << is evaluated only when the comparison fails, so front() is not called
    // on an empty list.
    EXPECT_EQ(move->report->refused.size(), 0u) << move->report->refused.front().what << ": " << move->report->refused.front().said;
    EXPECT_EQ(stored("SELECT count(*) FROM inbound_routes WHERE did = '0301234520'"), "0");
    // The other pair comes over whole: the till's number rings group 630, and the group has the 30
    // seconds its note announced in place of 0.
    EXPECT_EQ(stored("SELECT target FROM inbound_routes WHERE did = '0301234530'"), "630");
    EXPECT_EQ(stored("SELECT seconds FROM ring_groups WHERE number = '630'"), "30");
    EXPECT_EQ(stored("SELECT label FROM call_queues WHERE number = '620'"), "Front desk");
    EXPECT_EQ(stored("SELECT count(*) FROM ring_groups WHERE number = '620'"), "0");
}

// The queue came to 620 after the plan was read: carrying over finds the clash again, in the
// group's own transaction, and holds back the number that would ring the queue instead.
TEST_F(MoveActions, CarryingOverFindsANumberTakenSinceThePlanWasRead) {
    // Planned while 620 is still free, so the plan holds the group, its member and its number as
    // ordinary steps.
    auto planned = press("move.plan", {{"freepbx_file", encode_base64(taken_number_dump)}}, en);
    ASSERT_FALSE(planned.refused) << planned.sentence;
    auto queue = press("queue.add", {{"queue_number", "620"}, {"queue_label", "Front desk"}});
    ASSERT_FALSE(queue.refused) << queue.sentence;

    auto applied = press("move.apply", json::object(), en);
    EXPECT_FALSE(applied.refused) << applied.sentence;
    auto move = moving::load_move(moves());
    ASSERT_TRUE(move && move->report);
    std::vector<std::string> refused;
    for (const ReportEntry& entry : move->report->refused) refused.push_back(entry.what + ": " + entry.said);
    // Stops the test when the count differs, because the checks below go by position, in the order
    // the steps were pressed.
    ASSERT_EQ(refused.size(), 4u) << ::testing::PrintToString(refused);
    EXPECT_TRUE(refused[0].starts_with("ring group 620, Lager: 620 is already a queue.")) << refused[0];
    // Putting 201 into the group is a step of its own. It names only the number 620, which is the
    // queue's by now, so it is held back instead of being tried.
    EXPECT_EQ(refused[1], "ring group 620 rings 201: not pressed: what makes it was refused, and this would change "
                          "whatever already has that number");
    // The number's own schedule, closed on the days off to 620, and the number itself.
    EXPECT_TRUE(refused[2].starts_with("schedule At any hour to 620")) << refused[2];
    EXPECT_TRUE(refused[3].starts_with("number 0301234520")) << refused[3];
    // Schedule and number are both held back for where they lead, though nothing else has their
    // own name or number: each would send the warehouse's callers to the queue.
    for (const std::string& held_back : {refused[2], refused[3]}) {
        EXPECT_TRUE(held_back.ends_with(": not pressed: what it leads to was refused, and this would send calls to "
                                        "whatever already has that number or name"))
            << held_back;
    }
    EXPECT_EQ(stored("SELECT count(*) FROM inbound_routes WHERE did = '0301234520'"), "0");
    // The office's queue has not gained the warehouse's extension 201 as a member.
    EXPECT_EQ(stored("SELECT count(*) FROM call_queue_members WHERE queue_number = '620'"), "0");
}

// An office that is there already: two phones, its main number ringing a group, a direct number
// and the catch-all on the Standard hours, a trunk with a route out for the country and one for
// the emergency numbers, New Year off, and voicemail off.
class OfficeOfItsOwn : public MoveActions {
protected:
    // Builds the office by pressing the ordinary actions. The order matters: phones and the group
    // come before the numbers that ring them, and the trunk before the routes that go out over it.
    OfficeOfItsOwn() {
        const std::vector<std::pair<std::string, json>> presses = {
            {"endpoint.add", {{"extension", "209"}}},
            {"endpoint.add", {{"extension", "210"}}},
            {"group.add", {{"group_number", "600"}, {"group_label", "Buero"}}},
            {"trunk.add",
             {{"trunk_name", "office-line"}, {"trunk_host", "sip.office.example"}, {"trunk_user", "4711"},
              {"trunk_secret", "Buero-Linie-17"}}},
            {"outbound.add", {{"route_pattern", "_0X."}, {"route_trunk", "office-line"}}},
            {"outbound.add", {{"route_pattern", "_11[02]"}, {"route_trunk", "office-line"}}},
            {"inbound.add", {{"inbound_did", "0882192870"}, {"inbound_target", "600"}}},
            {"inbound.add", {{"inbound_did", "0882150500"}, {"inbound_target", "209"}}},
            {"inbound.add", {{"inbound_did", ""}, {"inbound_target", "209"}}},
            {"holiday.add", {{"holiday_name", "Neujahr"}, {"holiday_day", "1"}, {"holiday_month", "jan"}}},
        };
        for (const auto& [action, arguments] : presses) {
            const ActionOutcome made = press(action, arguments);
            // EXPECT and not ASSERT, because a constructor cannot use the fatal form, which
            // returns from the function it stands in.
            EXPECT_FALSE(made.refused) << action << ": " << made.sentence;
        }
        // Taken once everything above is made, as the state a test compares with after its move.
        office_ = office_rows();
    }

    // Everything of the office a move must leave as it is.
    std::vector<std::string> office_rows() const {
        // Each query picks the office's own rows by key and joins them into one string in a fixed
        // order, so rows a move adds beside them do not count as a change. Casting the whole row
        // to text, as for the phones and the group, compares every column; the routes out include
        // their position, so a shift in the order they are tried would show.
        return {stored("SELECT string_agg(e::text, ' | ' ORDER BY extension) FROM endpoints e WHERE extension IN "
                       "('209', '210')"),
                stored("SELECT string_agg(did || ' ' || target || ' ' || schedule, ' | ' ORDER BY did) FROM "
                       "inbound_routes WHERE did IN ('', '0882192870', '0882150500')"),
                stored("SELECT string_agg(pattern || ' ' || trunk_name || ' ' || position, ' | ' ORDER BY pattern) "
                       "FROM outbound_routes WHERE trunk_name = 'office-line'"),
                stored("SELECT hours || ' ' || closed_announcement || ' ' || closed_target FROM schedules WHERE name = "
                       "'Standard'"),
                stored("SELECT value FROM settings WHERE key = 'voicemail'"),
                stored("SELECT string_agg(name || ' ' || spec, ' | ' ORDER BY name) FROM holidays WHERE name = "
                       "'Neujahr'"),
                stored("SELECT string_agg(g::text, ' | ') FROM ring_groups g WHERE number = '600'")};
    }

    // Presses move.apply, expected done; the move as it is kept then.
    std::optional<Move> carry_it_over() {
        // A refusal fails the test but does not stop it here. The result is empty when no move can
        // be loaded, so callers check it, and its report, before use.
        const ActionOutcome applied = press("move.apply", json::object(), en);
        EXPECT_FALSE(applied.refused) << applied.sentence;
        return moving::load_move(moves());
    }

    // The report's refused entries, each as "what: said".
    static std::vector<std::string> refused_entries(const MoveReport& report) {
        std::vector<std::string> entries;
        for (const ReportEntry& entry : report.refused) entries.push_back(entry.what + ": " + entry.said);
        return entries;
    }

    std::vector<std::string> office_;
};

// A hotel on 3CX with a number the office routes, a number that keeps the office hours, a route
// for the country the office has too, one for 112, one for six-digit local numbers, a week of
// holidays, and voicemail as 3CX has it for every extension.
std::string hotel_configuration() {
    // One rule for one number: it rings the given target in office hours and ends the call outside
    // them. That makes the number depend on the office hours, which differ from those of the
    // office it moves to.
    const auto rule = [](const std::string& number, const std::string& type, const std::string& target) {
        return "<ExternalLineRule><Conditions><Condition Type=\"BasedOnDID\"/></Conditions><Data>" + number +
               "</Data><Hours HoursType=\"OfficeHours\"/><ForwardDestinations><OfficeHoursDestination><To>" + type +
               "</To><Internal DN=\"" + target +
               "\"/></OfficeHoursDestination><AlterDestinationDuringOutOfOfficeHours>True"
               "</AlterDestinationDuringOutOfOfficeHours><OutOfOfficeHoursDestination><To>EndCall</To>"
               "</OutOfOfficeHoursDestination></ForwardDestinations></ExternalLineRule>";
    };
    // Builds a rule for calls out over the hotel's gateway. No digits are stripped, so a prefix
    // stays part of what is dialled: "Land" with prefix 0 becomes _0X., the same pattern the
    // office has. "Ort" has no prefix, takes six digits and puts 0882 before them.
    const auto outbound = [](const std::string& name, const std::string& priority, const std::string& prefix,
                             const std::string& lengths, const std::string& prepend) {
        return "<OutboundRule><Name>" + name + "</Name><Priority>" + priority + "</Priority><Prefix>" + prefix +
               "</Prefix><NumberLengths>" + lengths + "</NumberLengths><OutboundRoutes><OutboundRoute><Gateway>hotel"
               "</Gateway><StripDigits>0</StripDigits><Prepend>" + prepend +
               "</Prepend><CallerID></CallerID></OutboundRoute></OutboundRoutes></OutboundRule>";
    };
    // All seven days have the same period, 07:00 to 20:00, which the moved schedule writes as
    // "07:00-20:00,mon-sun,*,*".
    std::string hours;
    for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}) {
        hours += std::string("<PeriodsOfDay DayOfWeek=\"") + day +
                 "\"><PeriodOfDay begin=\"07:00\" end=\"20:00\"/></PeriodsOfDay>";
    }
    std::string holidays;
    // Three days off, 27 to 29 December, each returning every year. The expected note and the
    // count of holidays both rest on these three.
    for (int day = 27; day <= 29; ++day) {
        holidays += "<OfficeHoliday><Name>Betriebsferien " + std::to_string(day) + "</Name><Day>" +
                    std::to_string(day) + "</Day><Month>12</Month><IsRecurrent>True</IsRecurrent></OfficeHoliday>";
    }
    // Of the two numbers, 0882192870 is one the office routes already and 0882192871 is new to it.
    // Holding both in one backup shows a clash and a plain move side by side.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PhoneSystem><Gateways><VoipProvider><Name>hotel</Name><Host>"
           "sip.hotel.example</Host></VoipProvider></Gateways><Tenants><Tenant><DN>"
           "<Extension><Number>130</Number><FirstName>Rezeption</FirstName><Enabled>True</Enabled><VMEnabled>True"
           "</VMEnabled><AuthPassword>Hotel-Rezeption-130</AuthPassword></Extension>"
           "<RingGroup><Number>610</Number><Name>Etage</Name><RingStrategy>RingAll</RingStrategy><Members>"
           "<Member DN=\"130\"/></Members></RingGroup>"
           "<ExternalLine><Number>10000</Number><Gateway>hotel</Gateway><AuthID>hotel</AuthID><AuthPassword>"
           "Hotel-Linie-17</AuthPassword><DIDNumbers>0882192870,0882192871</DIDNumbers><RoutingRules>" +
           rule("0882192870", "Extension", "130") + rule("0882192871", "RingGroup", "610") +
           "</RoutingRules></ExternalLine></DN><OutboundRules>" + outbound("Land", "1", "0", "", "") +
           outbound("Notruf", "2", "112", "3", "") + outbound("Ort", "3", "", "6", "0882") +
           "</OutboundRules><Groups><Group><Name>__DEFAULT__</Name><Hours>" + hours +
           "</Hours><OfficeHolidays>" + holidays + "</OfficeHolidays></Group></Groups></Tenant></Tenants></PhoneSystem>";
}

// Moved onto the office, the hotel leaves every one of the office's things as it was or names
// the change in the plan, and carrying it over refuses nothing: the office's number stays its
// own, its Standard hours and voicemail stay, the hotel's route for the country stays behind and
// the rest come after the office's, and the hotel's days off say they close the office's numbers.
TEST_F(OfficeOfItsOwn, AMoveOntoItLeavesItsThingsAsTheyWereOrNamesTheChange) {
    // The office is there before the plan is made, so the clashes belong in the plan's notes and
    // none should be left for carrying over to find.
    auto planned = press("move.plan", {{"threecx_file", encode_base64(hotel_configuration())}}, en);
    ASSERT_FALSE(planned.refused) << planned.sentence;
    auto move = moving::load_move(moves());
    ASSERT_TRUE(move);
    const std::vector<std::string>& notes = move->plan.skipped;
    const auto noted = [&](const std::string& start) {
        return std::any_of(notes.begin(), notes.end(), [&](const std::string& note) { return note.starts_with(start); });
    };
    for (const std::string& note : {
             // Notes are matched by their beginning. The one about the routes out breaks off after
             // "101 to ", which leaves the last position open.
             std::string("number 0882192870 rings 130 was not carried over: this office routes 0882192870 to 600 "
                         "already, and its calls keep going there"),
             std::string("hours 07:00 to 20:00, mon-sun: this office's Standard hours, 09:00 to 17:00, mon-fri, stay "
                         "as they are for its own numbers; this plan's numbers that kept the Standard hours keep "
                         "schedule Old office hours instead"),
             std::string("voicemail on, if it is not already was not carried over: voicemail is off in this office"),
             std::string("outbound rule Land: _0X. over hotel was not carried over: this office's route _0X. goes out "
                         "over office-line already"),
             std::string("the routes out come after this office's own, which are tried first: at positions 101 to "),
             std::string("the days off this plan brings close this office's own numbers (any other number, "
                         "0882150500, 0882192870) too, since a day off here closes every number: on 27 dec "
                         "(Betriebsferien 27), 28 dec (Betriebsferien 28), 29 dec (Betriebsferien 29)"),
         }) {
        EXPECT_TRUE(noted(note)) << note << "\n" << ::testing::PrintToString(notes);
    }

    move = carry_it_over();
    ASSERT_TRUE(move && move->report);
    const std::vector<std::string> refused = refused_entries(*move->report);
    // Compared with an empty list instead of checking the size, so that a failure prints what was
    // refused and why.
    EXPECT_EQ(refused, std::vector<std::string>{});

    // The same queries as in the constructor, run again after the move.
    EXPECT_EQ(office_rows(), office_);
    // The hotel's number keeps the hotel's hours, but under a schedule of another name, because
    // "Standard" belongs to the office and numbers of its own hang on it.
    EXPECT_EQ(stored("SELECT target || ' ' || schedule FROM inbound_routes WHERE did = '0882192871'"),
              "610 Old office hours");
    EXPECT_EQ(stored("SELECT hours FROM schedules WHERE name = 'Old office hours'"), "07:00-20:00,mon-sun,*,*");
    // The lowest position of a hotel route. Routes are tried in order of position, so starting at
    // 101 puts them behind the office's own.
    EXPECT_EQ(stored("SELECT min(position) FROM outbound_routes WHERE trunk_name = 'hotel'"), "101");
    // New Year from the office and the hotel's three days in December.
    EXPECT_EQ(stored("SELECT count(*) FROM holidays"), "4");
}

// Carrying over reads what each step meets when it is pressed: what the office made meanwhile
// stays as it is, and only the step of the thing that clashes and what leads to it stay behind.
// The main menu comes over without the timeout that rang the queue made meanwhile, and the main
// number rings it; a number the office routed meanwhile keeps ringing where it rang.
TEST_F(OfficeOfItsOwn, ClashesThatAroseSincePlanningKeepOnlyWhatLeadsThereBehind) {
    // The menu leads to the queue 700 by its timeout and key 1, to 130 by key 2, and to 131 by key
    // 3 and on invalid input. Since 700 and 130 are taken later and 131 is not, one menu shows
    // both what is left out and what is kept.
    const std::string dump = R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('130','Rezeption'),('131','Etage');
INSERT INTO `queues_config` (`extension`, `descr`) VALUES ('700','Empfang');
INSERT INTO `recordings` (`id`, `displayname`, `filename`) VALUES (1,'willkommen','custom/willkommen');
INSERT INTO `ivr_details` (`id`, `name`, `announcement`, `timeout_destination`, `invalid_destination`) VALUES
(1,'Hotel',1,'ext-queues,700,1','ext-local,131,1');
INSERT INTO `ivr_entries` (`ivr_id`, `selection`, `dest`) VALUES (1,'1','ext-queues,700,1'),(1,'2','ext-local,130,1'),
(1,'3','ext-local,131,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('0882192880','Hotel','ivr-1,s,1',''),('0882192881','Rezeption','from-did-direct,130,1',''),
('0882192882','Etage','from-did-direct,131,1','');
)";
    auto planned = press("move.plan", {{"freepbx_file", encode_base64(dump)}}, en);
    ASSERT_FALSE(planned.refused) << planned.sentence;
    auto move = moving::load_move(moves());
    ASSERT_TRUE(move);
    // The number is read from the plan because planning chooses it; the checks on the stored menu
    // below use it.
    std::string menu_number;
    for (const Step& step : move->plan.steps) {
        if (step.action == "menu.add") menu_number = step.arguments.at("menu_number").get<std::string>();
    }
    ASSERT_FALSE(menu_number.empty()) << ::testing::PrintToString(move->plan.skipped);

    // Meanwhile the office makes a queue 700 and an extension 130, and routes one of the numbers.
    for (const auto& [action, arguments] : std::vector<std::pair<std::string, json>>{
             {"queue.add", {{"queue_number", "700"}, {"queue_label", "Buero"}}},
             {"endpoint.add", {{"extension", "130"}}},
             {"inbound.add", {{"inbound_did", "0882192882"}, {"inbound_target", "209"}}}}) {
        // These presses come after planning, so the plan still holds steps for 700, 130 and
        // 0882192882, and the clashes are met only when those steps are pressed.
        const ActionOutcome made = press(action, arguments);
        ASSERT_FALSE(made.refused) << action << ": " << made.sentence;
    }

    move = carry_it_over();
    ASSERT_TRUE(move && move->report);
    const std::vector<std::string> refused = refused_entries(*move->report);
    // The queue and the extension, the keys to them, the number that rang 130 with the schedule
    // only it kept, and the number the office routed: nothing else but the recording nobody gave.
    std::vector<std::string> whats;
    for (const ReportEntry& entry : move->report->refused) {
        if (!entry.what.starts_with("recording ")) whats.push_back(entry.what);
    }
    // Compared in the report's order. The schedule "At any hour to 131" is not in the list, since
    // 131 itself came over and only the number keeping that schedule clashed. Making the menu is
    // not in it either: two of its keys are refused, not the menu.
    EXPECT_EQ(whats, (std::vector<std::string>{
                         "extension 130, Rezeption", "queue 700, Empfang",
                         "schedule At any hour to 130: 00:00 to 23:59, every day, and on the days off 130 rings",
                         "number 0882192881 rings 130, keeping At any hour to 130",
                         "number 0882192882 rings 131, keeping At any hour to 131", "menu Hotel: 1 goes to 700",
                         "menu Hotel: 2 goes to 130"}))
        << ::testing::PrintToString(refused);
    // The refusal has to say where the number goes on ringing, so the whole entry is looked for.
    EXPECT_TRUE(std::count(refused.begin(), refused.end(),
                           "number 0882192882 rings 131, keeping At any hour to 131: 0882192882 is routed in this "
                           "office already and keeps ringing 209."))
        << ::testing::PrintToString(refused);

    // The menu came over without the timeout to the office's queue, its key to 131 with it, and
    // the main number rings it.
    EXPECT_EQ(stored("SELECT timeout_target || ' ' || invalid_target FROM menus WHERE number = $1", menu_number), " 131");
    // Of three keys one is left. Keys 1 and 2 led to the queue and the extension that were
    // refused, and would now reach the office's own.
    EXPECT_EQ(stored("SELECT string_agg(digit || ' ' || target, ', ' ORDER BY digit) FROM menu_choices WHERE "
                     "menu_number = $1",
                     menu_number),
              "3 131");
    // The main number still rings the menu, although the menu lost some of its targets: only what
    // leads straight to a refused thing is held back.
    EXPECT_EQ(stored("SELECT target FROM inbound_routes WHERE did = '0882192880'"), menu_number);
    EXPECT_EQ(stored("SELECT target FROM inbound_routes WHERE did = '0882192882'"), "209");
    EXPECT_EQ(stored("SELECT count(*) FROM inbound_routes WHERE did = '0882192881'"), "0");
    EXPECT_EQ(stored("SELECT label FROM call_queues WHERE number = '700'"), "Buero");
    // Finds the entry for the menu itself. Its keys are reported as "menu Hotel: 3 goes to 131",
    // so a label with a colon is one of those and is passed over.
    const auto menu = std::find_if(move->report->done.begin(), move->report->done.end(), [](const ReportEntry& entry) {
        return entry.what.starts_with("menu ") && entry.what.find(':') == std::string::npos;
    });
    ASSERT_NE(menu, move->report->done.end());
    // A step that succeeded can still have left something out, and its entry among the done ones
    // is where that is told.
    EXPECT_TRUE(menu->said.ends_with("It comes over without 700: making that was refused, and whatever already has "
                                     "that number or name would take these calls."))
        << menu->what << ": " << menu->said;
}

TEST_F(MoveActions, DropEmptiesTheMoveAndLeavesWhatIsNotItsOwn) {
    auto nothing = press("move.drop", json::object(), en);
    EXPECT_EQ(nothing.sentence, "There is no move here to discard.");

    plan_by_hand(plan_with_sounds());
    // The recording and the report are put there by hand, so that dropping meets every kind of
    // thing a move can hold: upload, plan, recordings and report.
    folder_.write("moves/sounds/closed.wav", short_move_wav());
    folder_.write("moves/keep.txt", "not the move's");
    ASSERT_TRUE(moving::store_report(moves(), MoveReport{.done = {{"extension 21", "done"}}}));

    auto dropped = press("move.drop", json::object(), en);
    EXPECT_FALSE(dropped.refused);
    EXPECT_EQ(dropped.sentence,
              "The move is discarded: the upload, its plan and the report are gone. What was carried over stays.");
    // The one file that was not part of the move is left, and so is the folder that holds it.
    EXPECT_EQ(files_in(moves()), std::vector<std::string>{"keep.txt"});
    // A stray file does not make a move: with keep.txt still in the folder, the answer is again
    // that there is nothing to discard.
    EXPECT_EQ(press("move.drop", json::object(), en).sentence, "There is no move here to discard.");

    // A fresh plan starts afresh.
    auto planned = press("move.plan", {{"threecx_file", encode_base64(office_hours_only())}}, en);
    EXPECT_FALSE(planned.refused) << planned.sentence;
}

TEST_F(MoveActions, TwoPressesAtOnceTakeTurnsAndTheSecondSeesWhatTheFirstLeft) {
    // Each pair starts together; whichever comes second finds the state the first left.
    auto together = [this](const std::string& action, const json& arguments) {
        // Each thread fills a variable of its own, and both are joined before either is read, so
        // the results need no lock. They are optional because they have no value until the press
        // returns.
        std::optional<ActionOutcome> one, two;
        std::thread first([&] { one = press(action, arguments, en); });
        std::thread second([&] { two = press(action, arguments, en); });
        first.join();
        second.join();
        std::vector<std::string> sentences = {one->sentence, two->sentence};
        // Which thread goes first is open, so the two sentences are sorted and the expected pairs
        // below are written in that order: "Read" before "There", and "The move" before "There".
        std::sort(sentences.begin(), sentences.end());
        return sentences;
    };
    const std::string configuration = office_hours_only();
    // Exactly one press plans and the other is refused. Had the two overlapped, both could have
    // found the folder empty and each written its own plan.
    EXPECT_EQ(together("move.plan", {{"threecx_file", encode_base64(configuration)}}),
              (std::vector<std::string>{read_from("Db.xml", configuration),
                                        "There is a move here already. Carry it over or discard it first."}));
    // The move planned just above is the one being discarded here, so this pair depends on the
    // first having left a single whole move.
    EXPECT_EQ(together("move.drop", json::object()),
              (std::vector<std::string>{
                  "The move is discarded: the upload, its plan and the report are gone. What was carried over stays.",
                  "There is no move here to discard."}));
    // Nothing remains after both pairs, neither an upload nor a plan from the press that came
    // second.
    EXPECT_EQ(files_in(moves()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix
