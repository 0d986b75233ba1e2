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

constexpr Language en = Language::english;
constexpr Language de = Language::german;

// A 3CX configuration whose only carried thing is the office hours, Monday to Friday.
std::string office_hours_only() {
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
    auto plan = moving::read_3cx_configuration(configuration, {}, moving::current_day());
    EXPECT_TRUE(plan);
    return "Read from " + source + ": " + std::to_string(plan->steps.size()) + " steps and " +
           std::to_string(plan->sounds.size()) + " recordings will come over, and " +
           std::to_string(plan->skipped.size()) + " things will not. Read through the list, then carry it over.";
}

unsigned mode_of(const fs::path& path) {
    struct stat seen {};
    EXPECT_EQ(::lstat(path.c_str(), &seen), 0) << path;
    return seen.st_mode & 07777;
}

std::string short_wav() { return make_wav({.data = pcm16({100, -100, 200, -200})}); }

class MoveActions : public testing::ActionTest {
protected:
    MoveActions() { t_.state->moves = moves().string(); }

    fs::path moves() const { return folder_.path() / "moves"; }

    // A move planned from a FreePBX dump, written as move.plan would have kept it.
    void plan_by_hand(const Plan& plan, const std::string& source = "asterisk.sql") const {
        ASSERT_TRUE(moving::store_plan(moves(), "freepbx", source, plan));
        ASSERT_TRUE(moving::write_file_into(moves(), source, "-- the dump"));
    }

    TempDir folder_;
};

Plan plan_with_sounds() {
    Plan plan;
    moving::add_step(plan, "extension 21", "endpoint.add", {{"extension", "21"}});
    moving::add_sound(plan, "Welcome Message", "custom/welcome");
    moving::add_sound(plan, "closed", "custom/closed");
    return plan;
}

TEST_F(MoveActions, PlanRefusesWhatItCannotReadAndLeavesNoEntryBehind) {
    const std::string zip_path = (moves() / "backup.zip").string();
    struct Case {
        const char* name;
        json arguments;
        std::string sentence;  // the whole refusal, or its beginning where a library's words follow
        bool prefix = false;
    };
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
        {"a dump with nothing in it",
         {{"freepbx_file", encode_base64("-- nothing\n")}},
         "Nothing this system can hold was found in asterisk.sql. A FreePBX dump is of the asterisk database; a 3CX "
         "backup has its Db.xml at the root."},
    };
    for (const auto& c : cases) {
        auto outcome = press("move.plan", c.arguments, en);
        EXPECT_TRUE(outcome.refused) << c.name;
        if (c.prefix) {
            EXPECT_EQ(outcome.sentence.substr(0, c.sentence.size()), c.sentence) << c.name << ": " << outcome.sentence;
        } else {
            EXPECT_EQ(outcome.sentence, c.sentence) << c.name;
        }
        EXPECT_EQ(files_in(moves()), std::vector<std::string>{}) << c.name;
    }

    auto german = press("move.plan", {{"threecx_file", encode_base64("\xc3\x28")}}, de);
    EXPECT_EQ(german.sentence, "Das konnte nicht gelesen werden: die Datei ist kein Text");
}

TEST_F(MoveActions, PlanTakesUploadsUpTo200MegabytesAndChecksBeforeItWrites) {
    // One byte more than the limit is refused before anything is written, the folder included.
    std::string bytes(largest_move_upload + 1, '\0');
    bytes[0] = 'P';
    bytes[1] = 'K';
    auto over = press("move.plan", {{"threecx_file", encode_base64(bytes)}}, en);
    EXPECT_EQ(over.sentence,
              "That file is bigger than 200 MB. The recordings in a backup are what weighs; take the Db.xml out of the "
              "zip and put that here, it carries the whole configuration.");
    EXPECT_FALSE(fs::exists(moves()));

    // Exactly the limit passes the check: it is kept and read (and is no zip).
    bytes.pop_back();
    auto at_limit = press("move.plan", {{"threecx_file", encode_base64(bytes)}}, en);
    bytes = {};
    const std::string read_and_refused = "That could not be read: " + (moves() / "backup.zip").string();
    EXPECT_EQ(at_limit.sentence.substr(0, read_and_refused.size()), read_and_refused) << at_limit.sentence;
    EXPECT_EQ(files_in(moves()), std::vector<std::string>{});
}

TEST_F(MoveActions, PlanKeepsTheUploadAndItsPlanPrivatelyAndClearsWhatAnEarlierMoveLeft) {
    // What a move that could not be read left behind, and a file that is no part of any move.
    folder_.write("moves/report.json", R"({"done":[{"said":"old","what":"old"}],"refused":[]})");
    folder_.write("moves/sounds/old.wav", short_wav());
    folder_.write("moves/plan.json", "not a plan");
    folder_.write("moves/keep.txt", "not the move's");

    const std::string configuration = office_hours_only();
    auto outcome = press("move.plan", {{"threecx_file", encode_base64(configuration)}}, en);
    EXPECT_FALSE(outcome.refused) << outcome.sentence;
    EXPECT_EQ(outcome.sentence, read_from("Db.xml", configuration));
    EXPECT_EQ(files_in(moves()), (std::vector<std::string>{"Db.xml", "keep.txt", "plan.json"}));
    EXPECT_EQ(read_file(moves() / "Db.xml"), configuration);
    EXPECT_EQ(mode_of(moves() / "Db.xml"), 0600u);
    EXPECT_EQ(mode_of(moves() / "plan.json"), 0600u);

    auto move = moving::load_move(moves());
    ASSERT_TRUE(move);
    EXPECT_EQ(move->system, "3cx");
    EXPECT_EQ(move->source, "Db.xml");
    EXPECT_EQ(move->report, std::nullopt);
    EXPECT_TRUE(move->sounds.empty());

    auto again = press("move.plan", {{"threecx_file", encode_base64(configuration)}}, en);
    EXPECT_EQ(again.sentence, "There is a move here already. Carry it over or discard it first.");
    EXPECT_EQ(moving::load_move(moves()), move);
}

TEST_F(MoveActions, PlanReadsAZippedBackupFromWhereItKeptIt) {
    const std::string configuration = office_hours_only();
    const fs::path zip = folder_.path() / "upload.zip";
    testing::write_zip(zip, {testing::zip_file("Recordings/hello.wav", short_wav()),
                             testing::zip_file("1700000000Db.xml", configuration)});
    auto outcome = press("move.plan", {{"threecx_file", encode_base64(read_file(zip))}}, en);
    EXPECT_EQ(outcome.sentence, read_from("backup.zip", configuration));
    EXPECT_EQ(files_in(moves()), (std::vector<std::string>{"backup.zip", "plan.json"}));
    EXPECT_EQ(read_file(moves() / "backup.zip"), read_file(zip));
    EXPECT_EQ(moving::load_move(moves())->system, "3cx");
}

TEST_F(MoveActions, SoundStoresTheRecordingsGivenForThePlan) {
    const std::string wav = short_wav();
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
    EXPECT_EQ(moving::load_move(moves())->sounds, (std::vector<std::string>{"closed", "welcome-message"}));
    EXPECT_EQ(mode_of(moves() / "sounds"), 0700u);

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

TEST_F(MoveActions, TheMenusOfADumpTakeNumbersThisOfficeHasFree) {
    // The office has 9001 and 9002 already, the numbers the dump's menus would get elsewhere.
    auto menu =
        press("menu.add", {{"menu_number", "9001"}, {"menu_label", "Here"}, {"menu_announcement", "hello-world"}});
    ASSERT_FALSE(menu.refused) << menu.sentence;
    auto extension = press("endpoint.add", {{"extension", "9002"}});
    ASSERT_FALSE(extension.refused) << extension.sentence;

    auto planned = press("move.plan", {{"freepbx_file", encode_base64(two_menus_dump)}}, en);
    ASSERT_FALSE(planned.refused) << planned.sentence;
    auto move = moving::load_move(moves());
    ASSERT_TRUE(move);
    std::vector<std::string> menus;
    for (const Step& step : move->plan.steps) {
        if (step.action != "menu.add") continue;
        menus.push_back(step.what + " " + step.arguments["menu_number"].get<std::string>());
    }
    EXPECT_EQ(menus, (std::vector<std::string>{"menu Main as 9003 9003", "menu Second as 9004 9004"}));

    auto applied = press("move.apply", json::object(), en);
    EXPECT_FALSE(applied.refused) << applied.sentence;
    move = moving::load_move(moves());
    ASSERT_TRUE(move && move->report);
    for (const ReportEntry& entry : move->report->refused) {
        EXPECT_EQ(entry.what.rfind("menu", 0), std::string::npos) << entry.what << ": " << entry.said;
        EXPECT_EQ(entry.what.rfind("number", 0), std::string::npos) << entry.what << ": " << entry.said;
    }
    EXPECT_EQ(rows_of("menus"),
              "(9001,Here,hello-world,5,\"\",\"\",t) | (9003,Main,vm-goodbye,5,201,\"\",t) | "
              "(9004,Second,vm-goodbye,5,201,\"\",t)");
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
    auto queue = press("queue.add", {{"queue_number", "620"}, {"queue_label", "Front desk"}});
    ASSERT_FALSE(queue.refused) << queue.sentence;

    auto planned = press("move.plan", {{"freepbx_file", encode_base64(taken_number_dump)}}, en);
    ASSERT_FALSE(planned.refused) << planned.sentence;
    auto move = moving::load_move(moves());
    ASSERT_TRUE(move);
    for (const Step& step : move->plan.steps) {
        EXPECT_EQ(step.what.find("620"), std::string::npos) << step.what;
        EXPECT_EQ(step.what.find("0301234520"), std::string::npos) << step.what;
    }
    const auto noted = [&](const std::string& start) {
        return std::any_of(move->plan.skipped.begin(), move->plan.skipped.end(),
                           [&](const std::string& note) { return note.starts_with(start); });
    };
    EXPECT_TRUE(noted("ring group 620, Lager was not carried over: 620 is already a queue in this office"))
        << ::testing::PrintToString(move->plan.skipped);
    EXPECT_TRUE(noted("number 0301234520") && noted("ring group 630, Kasse: the ringing time 0 is 1 seconds here"))
        << ::testing::PrintToString(move->plan.skipped);

    auto applied = press("move.apply", json::object(), en);
    EXPECT_FALSE(applied.refused) << applied.sentence;
    move = moving::load_move(moves());
    ASSERT_TRUE(move && move->report);
    EXPECT_EQ(move->report->refused.size(), 0u) << move->report->refused.front().what << ": " << move->report->refused.front().said;
    EXPECT_EQ(stored("SELECT count(*) FROM inbound_routes WHERE did = '0301234520'"), "0");
    EXPECT_EQ(stored("SELECT target FROM inbound_routes WHERE did = '0301234530'"), "630");
    EXPECT_EQ(stored("SELECT seconds FROM ring_groups WHERE number = '630'"), "1");
    EXPECT_EQ(stored("SELECT label FROM call_queues WHERE number = '620'"), "Front desk");
    EXPECT_EQ(stored("SELECT count(*) FROM ring_groups WHERE number = '620'"), "0");
}

// The queue came to 620 after the plan was read: carrying over finds the clash again, in the
// group's own transaction, and holds back the number that would ring the queue instead.
TEST_F(MoveActions, CarryingOverFindsANumberTakenSinceThePlanWasRead) {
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
    ASSERT_EQ(refused.size(), 4u) << ::testing::PrintToString(refused);
    EXPECT_TRUE(refused[0].starts_with("ring group 620, Lager: 620 is already a queue.")) << refused[0];
    EXPECT_EQ(refused[1], "ring group 620 rings 201: not pressed: what makes it was refused, and this would change "
                          "whatever already has that number");
    // The number's own schedule, closed on the days off to 620, and the number itself.
    EXPECT_TRUE(refused[2].starts_with("schedule At any hour to 620")) << refused[2];
    EXPECT_TRUE(refused[3].starts_with("number 0301234520")) << refused[3];
    for (const std::string& held_back : {refused[2], refused[3]}) {
        EXPECT_TRUE(held_back.ends_with(": not pressed: what it leads to was refused, and this would send calls to "
                                        "whatever already has that number or name"))
            << held_back;
    }
    EXPECT_EQ(stored("SELECT count(*) FROM inbound_routes WHERE did = '0301234520'"), "0");
    EXPECT_EQ(stored("SELECT count(*) FROM call_queue_members WHERE queue_number = '620'"), "0");
}

TEST_F(MoveActions, DropEmptiesTheMoveAndLeavesWhatIsNotItsOwn) {
    auto nothing = press("move.drop", json::object(), en);
    EXPECT_EQ(nothing.sentence, "There is no move here to discard.");

    plan_by_hand(plan_with_sounds());
    folder_.write("moves/sounds/closed.wav", short_wav());
    folder_.write("moves/keep.txt", "not the move's");
    ASSERT_TRUE(moving::store_report(moves(), MoveReport{.done = {{"extension 21", "done"}}}));

    auto dropped = press("move.drop", json::object(), en);
    EXPECT_FALSE(dropped.refused);
    EXPECT_EQ(dropped.sentence,
              "The move is discarded: the upload, its plan and the report are gone. What was carried over stays.");
    EXPECT_EQ(files_in(moves()), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(press("move.drop", json::object(), en).sentence, "There is no move here to discard.");

    // A fresh plan starts afresh.
    auto planned = press("move.plan", {{"threecx_file", encode_base64(office_hours_only())}}, en);
    EXPECT_FALSE(planned.refused) << planned.sentence;
}

TEST_F(MoveActions, TwoPressesAtOnceTakeTurnsAndTheSecondSeesWhatTheFirstLeft) {
    // Each pair starts together; whichever comes second finds the state the first left.
    auto together = [this](const std::string& action, const json& arguments) {
        std::optional<ActionOutcome> one, two;
        std::thread first([&] { one = press(action, arguments, en); });
        std::thread second([&] { two = press(action, arguments, en); });
        first.join();
        second.join();
        std::vector<std::string> sentences = {one->sentence, two->sentence};
        std::sort(sentences.begin(), sentences.end());
        return sentences;
    };
    const std::string configuration = office_hours_only();
    EXPECT_EQ(together("move.plan", {{"threecx_file", encode_base64(configuration)}}),
              (std::vector<std::string>{read_from("Db.xml", configuration),
                                        "There is a move here already. Carry it over or discard it first."}));
    EXPECT_EQ(together("move.drop", json::object()),
              (std::vector<std::string>{
                  "The move is discarded: the upload, its plan and the report are gone. What was carried over stays.",
                  "There is no move here to discard."}));
    EXPECT_EQ(files_in(moves()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix
