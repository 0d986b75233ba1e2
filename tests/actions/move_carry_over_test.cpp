/*
 * Checks how the plan of a move from another phone system is pressed step by step, and what the
 * report then lists as done and refused. Some tests hand a Move built in memory and a table of
 * scripted actions straight to carry_over_move through carry(), which shows the order of the steps
 * and what is held back. Others store a plan in the moves folder, press move.apply, and then read
 * the saved report and the database, so the plan has to be stored first. Both ways share the
 * fixture's applier, which counts applies and reloads and can be told to fail.
 */
#include "actions/move_carry_over.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "actions/action_fixture.hpp"
#include "asterisk/wav_bytes.hpp"
#include "core/base64.hpp"
#include "moving/3cx_backup.hpp"
#include "moving/moves_directory.hpp"
#include "moving/plan.hpp"
#include "support/run_task.hpp"
#include "support/languages.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace quolix {

// A report entry as a failing comparison shows it.
void PrintTo(const ReportEntry& entry, std::ostream* out) {
    *out << "{\"" << entry.what << "\", \"" << entry.said << "\"}";
}

namespace {

namespace fs = std::filesystem;
using asterisk::test_wav::make_wav;
using asterisk::test_wav::pcm16;
using nlohmann::json;
using testing::files_in;
using testing::read_file;
using testing::run_task;
using testing::TempDir;

using quolix::testing::en;
using quolix::testing::de;

// The values are moved into the Step in the order of its fields: the name the report gives the
// step, the action to press, and the arguments for it.
Step step(std::string what, std::string action, json arguments) {
    return {std::move(what), std::move(action), std::move(arguments)};
}

// A step that the scripted table refuses.
json refusing(json arguments) {
    // The parameter is a copy, so the caller's JSON is left as it was. The scripted actions read
    // exactly this key and this value; with any other value, or none, they answer as done.
    arguments["outcome"] = "refuse";
    return arguments;
}

// An action table whose every action answers as its arguments say: refused when "outcome" is
// "refuse", else done with two sentences. It writes down every request decide hands it.
struct ScriptedTable {
    // Each action stored here captures this, so a ScriptedTable has to stay where it was built: a
    // copy or a move would carry actions that still write into the old object's lists. The tests
    // build it in place and pass on only a reference to its table.
    ScriptedTable() {
        // at() throws for a name the real table lacks, so an action renamed there fails here
        // instead of living on as a script. queue.update, move.drop and move.apply are used in
        // steps but not scripted: the cases that hold them expect them to be refused without being
        // pressed.
        for (const char* name : {"endpoint.add", "endpoint.update", "group.add", "group.update", "group.member",
                                 "queue.add", "queue.member", "trunk.remove", "announcement.upload", "schedule.add",
                                 "inbound.add", "menu.add", "menu.update", "menu.choice", "trunk.add", "outbound.add"}) {
            // Each takes what the real action takes, and the "outcome" that steers it.
            std::vector<std::string_view> takes = action_table().at(name).takes;
            // The list holds views, not strings, which is fine for a literal because it lives as
            // long as the program.
            takes.push_back("outcome");
            table[name].takes = std::move(takes);
            // The lambda is a coroutine, so its capture lives in the closure and not in the
            // coroutine's own frame. The closure is kept in the table, which therefore has to
            // outlive each run.
            table[name].run = [this](ActionContext& c) -> Task<ActionOutcome> {
                // A carried step has to reach its action as an administrator's request with no
                // actor named; the action's name is printed so that a failure shows which step
                // broke this.
                EXPECT_TRUE(c.request.administrator) << c.action;
                EXPECT_EQ(c.request.actor, "") << c.action;
                languages.push_back(c.language());
                // Written down before the outcome is looked at, so a refused step counts as
                // pressed too. A step missing from this list was held back and never reached its
                // action.
                pressed.push_back(c.action);
                // The sound travels as base64 in the arguments. Decoding it here lets a test
                // compare plain text, for example "Welcome=WAV BY HAND", and a value that does not
                // decode shows up as such instead of ending the test.
                if (c.action == "announcement.upload") {
                    uploads.push_back(c.args.text("sound_name") + "=" + decode_base64(c.args.text("sound_file")).value_or("(not base64)"));
                }
                if (c.args.text("outcome") == "refuse") co_return ActionOutcome::refuse(c.action + " was refused.");
                // The second sentence is there to be dropped: the report is expected to say only
                // "group.add is done.", which shows that the answer was cut to its first sentence.
                co_return ActionOutcome::done(c.action + " is done. Second sentence.");
            };
        }
    }
    ActionTable table;
    // The names of the actions in the order they ran, one entry for each run, so two numbers added
    // in a row give "inbound.add" twice.
    std::vector<std::string> pressed;
    std::vector<std::string> uploads;
    // The language each action was asked to answer in, one entry for each run, side by side with
    // pressed.
    std::vector<Language> languages;
};

class CarryOver : public testing::ActionTest {
protected:
    // The base class has built t_ and the member folder_ exists by the time this body runs, so
    // moves() can be used here. It has to happen before a test presses move.apply, which finds the
    // plan through this path.
    CarryOver() { t_.state->moves = moves().string(); }

    fs::path moves() const { return folder_.path() / "moves"; }

    // Runs carry_over_move to its end and hands back its result. The task given to run_task
    // returns nothing, so the result leaves through the optional, which starts empty because
    // CarriedOver only comes into being inside the coroutine. The lambda captures by reference, so
    // run_task has to finish before this returns.
    CarriedOver carry(const Move& move, const ActionTable& table, Language language = en) {
        std::optional<CarriedOver> carried;
        run_task([&]() -> Task<> { carried = co_await carry_over_move(*t_.state, move, language, table); });
        return std::move(*carried);
    }

    TempDir folder_;
};

// These sentences are compared word for word with the report. The German run also passes
// not_pressed to say() as the English text to translate, so a changed wording has to match there
// as well.
const std::string routing_live = "The routing is live.";
const std::string not_pressed =
    "not pressed: what makes it was refused, and this would change whatever already has that number";
// Differs from not_pressed in what was refused: there the step would change the refused thing
// itself, such as a member of group 620; here the step makes or changes something else that would
// send calls to it, such as a key that leads to 620.
const std::string not_led_to =
    "not pressed: what it leads to was refused, and this would send calls to whatever already has that number or name";

// The words after a done step's answer that name what it came over without.
std::string without(const std::string& left) {
    // left is the bare number or name that was dropped, for example "620" or "main". The sentence
    // follows the cut answer of the step, after one blank, so such an entry is longer than the
    // action's own first sentence.
    return "It comes over without " + left +
           ": making that was refused, and whatever already has that number or name would take these calls.";
}

// Each case is a whole plan together with the report it must give. done and refused are compared
// as complete lists, so their order counts as well as their wording.
TEST_F(CarryOver, StepsArePressedInOrderAndWhatARefusedAddMakesIsNotPressed) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<ReportEntry> done;
        std::vector<ReportEntry> refused;
        // Holds the steps that reached an action, refused ones included, but not those held back.
        // In the first case three steps give two entries, because the update of 201 never runs.
        std::vector<std::string> pressed;
        // Left out in the cases without a trunk step, which then expect no reload. The two cases
        // that add or remove a trunk expect one, even though that very step is refused.
        int reloads = 0;
    };
    // The schedules Night and Office have the same arguments, closed_target 620, yet end
    // differently. Night is named only by number 0301234520, which rings the refused 620 and is
    // held back, so Night is held back with it. Office is named by 0301234523, which rings 201 and
    // comes over, so Office is made without its closed target. Both numbers stand after the
    // schedules in the plan, so the later steps have to be looked at before a schedule is pressed.
    // In the first case " 201 " and "201" have to count as the same number.
    const std::vector<Case> cases = {
        {"a refused extension stops its own update, not another's",
         {step("extension 201", "endpoint.add", refusing({{"extension", " 201 "}})),
          step("extension 201 again", "endpoint.update", {{"key", "201"}}),
          step("extension 202 again", "endpoint.update", {{"key", "202"}})},
         {{"extension 202 again", "endpoint.update is done."}, {"the routing", routing_live}},
         {{"extension 201", "endpoint.add was refused."}, {"extension 201 again", not_pressed}},
         {"endpoint.add", "endpoint.update"}},
        {"a refused update stops nothing",
         {step("group 600 changed", "group.update", refusing({{"key", "600"}})),
          step("group 600 member", "group.member", {{"member_group", "600"}})},
         {{"group 600 member", "group.member is done."}, {"the routing", routing_live}},
         {{"group 600 changed", "group.update was refused."}},
         {"group.update", "group.member"}},
        {"a refused add without its number stops nothing; with it, it stops the members",
         {step("extension without a number", "endpoint.add", refusing({{"extension", " "}})),
          step("queue 700", "queue.add", refusing({{"queue_number", "700"}})),
          step("queue 700 agent", "queue.member", {{"agent_queue", "700"}}),
          step("extension 203", "endpoint.update", {{"key", "203"}})},
         {{"extension 203", "endpoint.update is done."}, {"the routing", routing_live}},
         {{"extension without a number", "endpoint.add was refused."},
          {"queue 700", "queue.add was refused."},
          {"queue 700 agent", not_pressed}},
         {"endpoint.add", "queue.add", "endpoint.update"}},
        {"a move's own step is not pressed",
         {step("discard", "move.drop", json::object()), step("carry", "move.apply", json::object()),
          step("group 600", "group.add", {{"group_number", "600"}})},
         {{"group 600", "group.add is done."}, {"the routing", routing_live}},
         {{"discard", "a move does not press a move"}, {"carry", "a move does not press a move"}},
         {"group.add"}},
        {"a refused ring group stops whatever leads to it, and what it leads to is held back in turn; what leads "
         "there in passing comes over without that part",
         {step("group 620", "group.add", refusing({{"group_number", "620"}})),
          step("group 620 rings 201", "group.member", {{"member_group", "620"}, {"member_extension", "201"}}),
          step("schedule Night", "schedule.add", {{"schedule_name", "Night"}, {"closed_target", "620"}}),
          step("schedule Office", "schedule.add", {{"schedule_name", "Office"}, {"closed_target", "620"}}),
          step("number 0301234520 rings 620", "inbound.add",
               {{"inbound_did", "0301234520"}, {"inbound_target", "620"}, {"inbound_schedule", "Night"}}),
          step("menu 9001", "menu.add", {{"menu_number", "9001"}, {"menu_timeout", "620"}}),
          step("menu 9001 key 1", "menu.choice", {{"choice_menu", "9001"}, {"choice_target", "201"}}),
          step("number 0301234521 rings 9001", "inbound.add", {{"inbound_did", "0301234521"}, {"inbound_target", "9001"}}),
          step("menu 9002 key 2", "menu.choice", {{"choice_menu", "9002"}, {"choice_target", "620"}}),
          step("queue 700 nobody took", "queue.update", {{"key", "700"}, {"queue_unanswered", "620"}}),
          step("number 0301234522 rings 621", "inbound.add", {{"inbound_did", "0301234522"}, {"inbound_target", "621"}}),
          step("number 0301234523 rings 201", "inbound.add",
               {{"inbound_did", "0301234523"}, {"inbound_target", "201"}, {"inbound_schedule", "Office"}})},
         {{"schedule Office", "schedule.add is done. " + without("620")},
          {"menu 9001", "menu.add is done. " + without("620")},
          {"menu 9001 key 1", "menu.choice is done."},
          {"number 0301234521 rings 9001", "inbound.add is done."},
          {"number 0301234522 rings 621", "inbound.add is done."},
          {"number 0301234523 rings 201", "inbound.add is done."},
          {"the routing", routing_live}},
         {{"group 620", "group.add was refused."},
          {"group 620 rings 201", not_pressed},
          {"schedule Night", not_led_to},
          {"number 0301234520 rings 620", not_led_to},
          {"menu 9002 key 2", not_led_to},
          {"queue 700 nobody took", not_led_to}},
         {"group.add", "schedule.add", "menu.add", "menu.choice", "inbound.add", "inbound.add", "inbound.add"}},
        {"a refused menu stops its keys and its changes",
         {step("menu 9001", "menu.add", refusing({{"menu_number", "9001"}})),
          step("menu 9001 key 1", "menu.choice", {{"choice_menu", "9001"}, {"choice_target", "201"}}),
          step("menu 9001 changed", "menu.update", {{"key", "9001"}})},
         {{"the routing", routing_live}},
         {{"menu 9001", "menu.add was refused."}, {"menu 9001 key 1", not_pressed}, {"menu 9001 changed", not_pressed}},
         {"menu.add"}},
        {"a refused trunk stops the routes that would go out over the one of its name, and falls out of the "
         "fallbacks of the others",
         {step("trunk main", "trunk.add", refusing({{"trunk_name", "main"}})),
          step("route _0X. over main", "outbound.add", {{"route_pattern", "_0X."}, {"route_trunk", "main"}}),
          step("route _00X. over spare, else main", "outbound.add",
               {{"route_pattern", "_00X."}, {"route_trunk", "spare"}, {"route_fallback_1", "main"}}),
          step("route _110 over spare", "outbound.add", {{"route_pattern", "_110"}, {"route_trunk", "spare"}})},
         {{"route _00X. over spare, else main", "outbound.add is done. " + without("main")},
          {"route _110 over spare", "outbound.add is done."},
          {"the routing", routing_live},
          {"the trunks", "The trunks are registering with their providers."}},
         {{"trunk main", "trunk.add was refused."}, {"route _0X. over main", not_led_to}},
         {"trunk.add", "outbound.add", "outbound.add"},
         1},
        {"a refused trunk removal still has the trunks register",
         {step("trunk old", "trunk.remove", refusing({{"key", "old"}}))},
         {{"the routing", routing_live}, {"the trunks", "The trunks are registering with their providers."}},
         {{"trunk old", "trunk.remove was refused."}},
         {"trunk.remove"},
         1},
    };
    for (const auto& c : cases) {
        // A new table for each case, so that pressed starts empty.
        ScriptedTable scripted;
        // The applier belongs to the fixture and lives through the whole loop, so its counts would
        // add up from case to case without this.
        t_.applier->applies = t_.applier->reloads = 0;
        // The Move is built in memory and nothing is stored in the folder. Its plan holds no
        // recordings, so the report can only speak of steps, the routing and the trunks.
        Move move{.system = "freepbx", .source = "asterisk.sql"};
        move.plan.steps = c.steps;
        const CarriedOver carried = carry(move, scripted.table);
        EXPECT_EQ(carried.report.done, c.done) << c.name;
        EXPECT_EQ(carried.report.refused, c.refused) << c.name;
        EXPECT_EQ(scripted.pressed, c.pressed) << c.name;
        EXPECT_EQ(t_.applier->applies, 1) << c.name << ": the routing is applied once";
        EXPECT_EQ(t_.applier->reloads, c.reloads) << c.name;
        // The endpoint.add steps in these cases are all refused, so no extension may be listed
        // with a new password.
        EXPECT_TRUE(carried.new_passwords.empty()) << c.name;
    }
}

// The routing and the trunks fail one after the other, and each has to be reported on its own: a
// failed apply does not keep the reload from being tried. The reasons from the applier are passed
// on as they are, inside a German sentence.
TEST_F(CarryOver, TheRoutingAndTheTrunksAreRefusedWithTheirReasonsInTheLanguageAsked) {
    ScriptedTable scripted;
    t_.applier->apply_fails_with = "connecting to 127.0.0.1:5038: Connection refused";
    t_.applier->reload_fails_with = "Authentication failed";
    Move move{.system = "freepbx", .source = "asterisk.sql"};
    // One refused and one done step show that both kinds stand in the report before the final two
    // entries. The trunk step is also what makes the reload happen, without which its failure
    // could not show.
    move.plan.steps = {step("group 600", "group.add", refusing({{"group_number", "600"}})),
                       step("trunk old", "trunk.remove", {{"key", "old"}})};
    const CarriedOver carried = carry(move, scripted.table, de);
    EXPECT_EQ(carried.report.done, (std::vector<ReportEntry>{{"trunk old", "trunk.remove is done."}}));
    EXPECT_EQ(carried.report.refused,
              (std::vector<ReportEntry>{
                  {"group 600", "group.add was refused."},
                  {"die Verdrahtung",
                   "Die Verdrahtung wurde nicht übernommen: connecting to 127.0.0.1:5038: Connection refused"},
                  {"die Amtsleitungen", "Noch meldet sich keine Amtsleitung bei ihrem Anbieter an: Authentication failed"}}));
    // Both steps were pressed, and both were asked for German. The scripted answers stay English
    // in the report because they are quoted and not translated.
    EXPECT_EQ(scripted.languages, (std::vector<Language>{de, de}));
}

// Walks through the places a recording can come from and, where it is in none of them, the reason
// given. That reason depends on what was uploaded: a full backup, a configuration alone or a dump.
TEST_F(CarryOver, RecordingsComeFromTheHandTheBackupOrANoteSayingWhereToFindThem) {
    const std::string zip = (moves() / "backup.zip").string();
    fs::create_directories(moves());
    testing::write_zip(zip, {testing::zip_file("Recordings/welcome.wav", "WAV FROM THE ZIP")});
    // The expected reason is taken from the function that reads the backup, so its wording is not
    // repeated here. The check below makes sure there is a text to compare, since an empty one
    // would prove nothing.
    const std::string missing_from_zip =
        moving::read_backup_recording(zip, "Recordings/closed.wav").error().text();
    ASSERT_FALSE(missing_from_zip.empty());

    struct Case {
        const char* name;
        std::string source;
        // Empty means that no file is placed in the sounds folder for the case, which is not the
        // same as a file without content.
        std::optional<std::string> by_hand;
        std::string path;
        std::vector<std::string> uploads;
        std::vector<ReportEntry> refused;
    };
    const std::vector<Case> cases = {
        {"given by hand wins over the backup", "backup.zip", "WAV BY HAND", "Recordings/welcome.wav",
         {"Welcome=WAV BY HAND"}, {}},
        {"taken out of the backup", "backup.zip", std::nullopt, "Recordings/welcome.wav", {"Welcome=WAV FROM THE ZIP"}, {}},
        {"not in the backup", "backup.zip", std::nullopt, "Recordings/closed.wav", {},
         {{"recording Welcome", missing_from_zip}}},
        {"a configuration uploaded alone", "Db.xml", std::nullopt, "Recordings/welcome.wav", {},
         {{"recording Welcome",
           "not in the configuration; take Recordings/welcome.wav out of the 3CX backup, under httpprompts, and add it "
           "under Coming in"}}},
        {"a dump", "asterisk.sql", std::nullopt, "custom/welcome", {},
         {{"recording Welcome",
           "not in a dump and not given in the plan; copy custom/welcome.wav from the old machine, under "
           "/var/lib/asterisk/sounds/de/custom, /var/lib/asterisk/sounds/en/custom, /var/lib/asterisk/sounds/custom, "
           "and add it under Coming in"}}},
        {"a dump with the recording given by hand", "asterisk.sql", "WAV BY HAND", "custom/welcome",
         {"Welcome=WAV BY HAND"}, {}},
    };
    for (const auto& c : cases) {
        // A recording given by hand wins over the backup, so the file of one case would decide the
        // next one if it were left in place.
        fs::remove_all(moving::move_sounds_dir(moves()));
        if (c.by_hand) folder_.write("moves/sounds/welcome.wav", *c.by_hand);
        ScriptedTable scripted;
        // The system is 3cx in all the cases, the dumps included, so the different reasons can
        // only come from the source and the path of the recording.
        Move move{.system = "3cx", .source = c.source};
        moving::add_sound(move.plan, "Welcome", c.path);
        // The schedule gives the recording something to come before. It also shows that a
        // recording which cannot be found does not stop the steps that follow.
        move.plan.steps = {step("schedule", "schedule.add", {{"schedule_name", "Day"}})};
        const CarriedOver carried = carry(move, scripted.table);
        EXPECT_EQ(scripted.uploads, c.uploads) << c.name;
        EXPECT_EQ(carried.report.refused, c.refused) << c.name;
        // The expected list is built in the order the work must take: the recording if it was
        // uploaded, then the schedule, then the routing. A recording that was not found appears
        // only among the refused.
        std::vector<ReportEntry> done;
        if (!c.uploads.empty()) done.push_back({"recording Welcome", "announcement.upload is done."});
        done.push_back({"schedule", "schedule.add is done."});
        done.push_back({"the routing", routing_live});
        EXPECT_EQ(carried.report.done, done) << c.name << ": recordings before the steps, the routing last";
    }
}

// The full stop stays and the blank goes. In "Version 1.2.3 is in. Next." the first two full stops
// are followed by digits and passed over, and the third cuts. A line break is not a blank, so
// "One.\nTwo. Three" is cut after "Two.". In the first case the part cut off is the one that holds
// the password.
TEST(FirstSentence, CutsAfterTheFirstFullStopFollowedByABlank) {
    struct Case {
        const char* name;
        const char* sentence;
        const char* want;
    } cases[] = {
        {"two sentences", "Extension 201 exists. Its password is abc.", "Extension 201 exists."},
        {"no full stop followed by a blank", "Extension 201 exists", "Extension 201 exists"},
        {"one sentence that ends in a full stop", "Extension 201 exists.", "Extension 201 exists."},
        {"a version number does not cut", "Version 1.2.3 is installed", "Version 1.2.3 is installed"},
        {"a version number, then a cut", "Version 1.2.3 is in. Next.", "Version 1.2.3 is in."},
        {"a full stop before a line break does not cut", "One.\nTwo. Three", "One.\nTwo."},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(first_sentence(c.sentence), c.want) << c.name;
}

// The real table on the test database: extensions made with and without a password brought
// along, one that exists already, a recording given by hand.
class CarryOverForReal : public CarryOver {
protected:
    // Returns void because the ASSERT macros leave by a plain return. They end only this function
    // and not the test that called it, so each test makes this call its last statement.
    void run_in(Language language) {
        // Real sample data this time: the upload goes to the real action and not to a script that
        // takes plain text for a sound.
        const std::string wav = make_wav({.data = pcm16({100, -100, 200, -200})});
        Plan plan;
        moving::add_sound(plan, "Welcome", "custom/welcome");
        moving::add_step(plan, "extension 201", "endpoint.add", {{"extension", "201"}});
        // A secret of blanks counts as none, so 202 is given a new password just as 201 is.
        moving::add_step(plan, "extension 202", "endpoint.add", {{"extension", "202"}, {"secret", "   "}});
        moving::add_step(plan, "extension 203", "endpoint.add", {{"extension", "203"}, {"secret", "brought-along-1"}});
        // 201 was made three steps earlier, so this add is refused. That refusal also holds back
        // the update after it, although 201 is there: a refused add stops later steps for its
        // number even when an earlier step of the same plan made it.
        moving::add_step(plan, "extension 201 once more", "endpoint.add", {{"extension", "201"}});
        moving::add_step(plan, "extension 201 named", "endpoint.update", {{"key", "201"}, {"display_name", "Anna"}});
        ASSERT_TRUE(moving::store_plan(moves(), "freepbx", "asterisk.sql", plan));
        folder_.write("moves/sounds/welcome.wav", wav);

        auto applied = press("move.apply", json::object(), language);
        const std::string first = stored("SELECT secret FROM endpoints WHERE extension = '201'");
        const std::string second = stored("SELECT secret FROM endpoints WHERE extension = '202'");
        // Both sizes are asserted, because the expected sentence below is put together from these
        // two values and would mean little if they were empty.
        ASSERT_EQ(first.size(), 64u);
        ASSERT_EQ(second.size(), 64u);
        EXPECT_EQ(stored("SELECT secret FROM endpoints WHERE extension = '203'"), "brought-along-1");
        EXPECT_EQ(stored("SELECT display_name FROM endpoints WHERE extension = '201'"), "") << "the update was not pressed";
        EXPECT_TRUE(fs::exists(sounds_.path() / "welcome.wav"));
        EXPECT_EQ(t_.applier->applies, 1);

        // 203 is left out because it kept the password it brought along; only passwords made
        // during the move are shown.
        const std::string listed = "201 " + first + ", 202 " + second;
        if (language == en) {
            // The five done are the recording, the extensions 201, 202 and 203, and the routing.
            // The two refused are the second 201 and the update held back after it.
            EXPECT_EQ(applied.sentence,
                      "Carried over: 5 done, 2 refused. The report is below until it is discarded. These extensions "
                      "were given a new password, and this is the only time they are shown: " +
                          listed + ".");
        } else {
            EXPECT_EQ(applied.sentence,
                      "Übernommen: 5 erledigt, 2 abgelehnt. Der Bericht steht unten, bis er verworfen wird. Diese "
                      "Nebenstellen haben ein neues Passwort bekommen, und es wird nur dieses eine Mal angezeigt: " +
                          listed + ".");
        }
        const std::string report = read_file(moves() / "report.json");
        // The password that was brought along is searched for as well: neither kind may reach the
        // file, which stays until the report is discarded.
        for (const std::string& secret : {first, second, std::string("brought-along-1")}) {
            EXPECT_EQ(report.find(secret), std::string::npos) << "report.json keeps no password";
        }
        auto move = moving::load_move(moves());
        ASSERT_TRUE(move && move->report);
        ASSERT_EQ(move->report->done.size(), 5u);
        // Index 0 is the recording, which is uploaded before the steps, so the first extension
        // stands at index 1.
        EXPECT_EQ(move->report->done[1].what, "extension 201");
        EXPECT_EQ(move->report->done[1].said,
                  language == en ? "Extension 201 exists and can register now."
                                 : "Nebenstelle 201 ist angelegt und kann sich jetzt anmelden.");
        EXPECT_EQ(move->report->refused.back(),
                  (ReportEntry{"extension 201 named", say(language, not_pressed)}));

        // The first run left a report behind, and that alone has to refuse a second one. Without
        // it the same plan would be pressed again and could hand out passwords anew.
        auto again = press("move.apply", json::object(), language);
        EXPECT_TRUE(again.refused);
        EXPECT_EQ(again.sentence,
                  say(language, "This move was carried over already. Discard its report to start another."));
    }
};

// The report keeps each answer's own first sentence whole: a name or a pattern that holds a full
// stop and a blank is quoted, not cut. And no step applies the routing on its own: a holiday, the
// hours and the voicemail switch are stored, and the one apply at the end makes them live.
TEST_F(CarryOver, StepsAreReportedWholeAndTheRoutingIsAppliedOnceAtTheEnd) {
    Plan plan;
    // The trunk step makes the reload part of the run, so the report must end its done entries
    // with the trunks.
    moving::add_step(plan, "trunk main", "trunk.add",
                     {{"trunk_name", "main"}, {"trunk_host", "sip.example.net"}, {"trunk_user", "4711"},
                      {"trunk_secret", "geheim"}, {"trunk_from_user", ""}, {"trunk_caller", ""}});
    moving::add_step(plan, "outbound rule Local: _0X. over main", "outbound.add",
                     {{"route_pattern", "_0X."}, {"route_trunk", "main"}, {"route_position", "1"}});
    // The name holds ". " in its middle, where a plain cut of the answer would fall.
    moving::add_step(plan, "holiday Feiertage (24. dec) on 24 dec", "holiday.add",
                     {{"holiday_name", "Feiertage (24. dec)"}, {"holiday_day", "24"}, {"holiday_month", "dec"},
                      {"holiday_announcement", ""}});
    moving::add_step(plan, "hours 08:00 to 17:00, mon-fri", "hours.set",
                     {{"hours_from", "08:00"}, {"hours_to", "17:00"}, {"hours_days", "mon-fri"}});
    moving::add_step(plan, "voicemail on, if it is not already", "voicemail.toggle", {{"voicemail", "all"}});
    moving::add_step(plan, "outside the hours vm-goodbye", "announcement.set", {{"closed_announcement", "vm-goodbye"}});
    moving::add_step(plan, "record every call", "recording.toggle", json::object());
    ASSERT_TRUE(moving::store_plan(moves(), "3cx", "Db.xml", plan));
    // With the apply failing, any answer that claimed to be live already would be false. This is
    // why the expected sentences say stored, and when it reaches the phones.
    t_.applier->apply_fails_with = "Asterisk is not there";

    const ActionOutcome applied = press("move.apply", json::object(), en);
    // A failed apply does not refuse the move as a whole: the steps are stored, and the failure
    // becomes one refused entry in the report.
    EXPECT_FALSE(applied.refused) << applied.sentence;
    EXPECT_EQ(t_.applier->applies, 1) << "once, at the end";
    auto move = moving::load_move(moves());
    ASSERT_TRUE(move && move->report);
    // A plain cut at the first full stop and blank would leave "_0X." of the second answer and
    // "Feiertage (24." of the third. The trunks stand among the done although the routing failed,
    // because the reload is tried all the same.
    EXPECT_EQ(move->report->done,
              (std::vector<ReportEntry>{
                  {"trunk main", "Trunk main exists."},
                  {"outbound rule Local: _0X. over main", "_0X. goes out over main at position 1."},
                  // Nothing is live before the one apply at the end, and no answer says it is.
                  {"holiday Feiertage (24. dec) on 24 dec",
                   "Feiertage (24. dec) is stored as a day off; it reaches the phones when the routing is applied."},
                  {"hours 08:00 to 17:00, mon-fri",
                   "The hours 08:00-17:00,mon-fri,*,* are stored; they reach the phones when the routing is applied."},
                  {"voicemail on, if it is not already",
                   "Voicemail for everybody is stored as on; it reaches the phones when the routing is applied."},
                  {"outside the hours vm-goodbye",
                   "vm-goodbye is stored as what a caller outside the hours hears; it reaches the phones when the "
                   "routing is applied."},
                  {"record every call",
                   "Recording every call is stored; it reaches the phones when the routing is applied."},
                  {"the trunks", "The trunks are registering with their providers."},
              }));
    EXPECT_EQ(move->report->refused,
              (std::vector<ReportEntry>{{"the routing", "The routing was not applied: Asterisk is not there"}}))
        << "the one apply at the end says why the routing is not live";
}

// A move carries the old system's values through the same checks as every door: a host with a
// second address, a from-user with a blank and a name with a NUL in it are refused with the field
// named, and nothing of them is stored.
TEST_F(CarryOver, ValuesAsteriskWouldMisreadAreRefusedStepByStep) {
    Plan plan;
    moving::add_step(plan, "trunk two", "trunk.add",
                     {{"trunk_name", "two"}, {"trunk_host", "127.0.0.1:5060,sip:127.0.0.1:5061"},
                      {"trunk_user", "4711"}, {"trunk_secret", "geheim"}, {"trunk_from_user", ""}});
    moving::add_step(plan, "trunk company", "trunk.add",
                     {{"trunk_name", "company"}, {"trunk_host", "sip.example.net"}, {"trunk_user", "4711"},
                      {"trunk_secret", "geheim"}, {"trunk_from_user", "My Company"}});
    // The length has to be given: built from the literal alone, the string would end at the NUL
    // and hold just "Ann". Seven counts three letters, the NUL and three more.
    moving::add_step(plan, "extension 201", "endpoint.add",
                     {{"extension", "201"}, {"display_name", std::string("Ann\0Bob", 7)}});
    ASSERT_TRUE(moving::store_plan(moves(), "freepbx", "asterisk.sql", plan));

    const ActionOutcome applied = press("move.apply", json::object(), en);
    // All three steps are refused, yet the move itself counts as carried over, and the reasons are
    // found in its report.
    EXPECT_FALSE(applied.refused) << applied.sentence;
    auto move = moving::load_move(moves());
    ASSERT_TRUE(move && move->report);
    EXPECT_EQ(move->report->refused,
              (std::vector<ReportEntry>{
                  {"trunk two",
                   "The provider's host is a name or an address, with a port after a colon if it needs one, and "
                   "nothing else: for example sip.example.com or 192.0.2.10:5060."},
                  {"trunk company",
                   "The from-user may hold only the letters A to Z, digits and - _ . ! ~ * ' ( ) + & = $: Asterisk "
                   "reads nothing else in a SIP address as it was stored."},
                  {"extension 201",
                   "display_name holds a control character such as NUL or escape, which no stored text holds: "
                   "Asterisk would not read it as it was sent."},
              }));
    EXPECT_EQ(stored("SELECT count(*) FROM trunks"), "0");
    EXPECT_EQ(stored("SELECT count(*) FROM endpoints"), "0");
}

TEST_F(CarryOverForReal, InEnglish) { run_in(en); }
TEST_F(CarryOverForReal, InGerman) { run_in(de); }

// A dump carries no audio: the recordings its schedules, menus, days off and numbers play are
// handed in later. Each of those is stored all the same, with the built-in announcement where
// it needs one and none where it may go without, and what keeps the schedule is stored too. A
// recording already on this system stays where it is named. The report names each missing
// recording once, with every place it is meant for.
TEST_F(CarryOver, WhatPlaysARecordingNotHandedInIsStoredWithoutIt) {
    // Puts the sound of quolix/welcome on this system before the move. Menu 9002 can therefore
    // keep it, even though the recording Welcome is not handed in with the plan.
    sounds_.write("welcome.wav", "RIFF");
    Plan plan;
    // Steps name a recording by quolix/ and its name in small letters with hyphens for blanks:
    // "Sporthalle zu" is played as quolix/sporthalle-zu. The path given here only tells where the
    // file lay on the old machine.
    moving::add_sound(plan, "Sporthalle zu", "custom/oeffnungszeiten-sporthalle");
    moving::add_sound(plan, "Begruessung", "custom/begruessung");
    moving::add_sound(plan, "Welcome", "custom/welcome");
    moving::add_step(plan, "extension 206", "endpoint.add", {{"extension", "206"}});
    moving::add_step(plan, "menu Haupt as 9001", "menu.add",
                     {{"menu_number", "9001"}, {"menu_label", "Haupt"}, {"menu_announcement", "quolix/begruessung"},
                      {"menu_timeout", "206"}, {"menu_invalid", ""}});
    // Names the same recording for the same menu a second time. The report must still list menu
    // 9001 once, and the update must not bring the absent recording back into the menu.
    moving::add_step(plan, "menu Haupt: where a caller goes who presses nothing", "menu.update",
                     {{"key", "9001"}, {"menu_label", "Haupt"}, {"menu_announcement", "quolix/begruessung"},
                      {"menu_timeout", "206"}, {"menu_invalid", ""}});
    moving::add_step(plan, "menu Welt as 9002", "menu.add",
                     {{"menu_number", "9002"}, {"menu_label", "Welt"}, {"menu_announcement", "quolix/welcome"},
                      {"menu_timeout", "206"}, {"menu_invalid", ""}});
    moving::add_step(plan, "schedule Sporthalle besetzt", "schedule.add",
                     {{"schedule_name", "Sporthalle besetzt"}, {"hours_from", "08:00"}, {"hours_to", "17:00"},
                      {"hours_days", "mon-fri"}, {"closed_announcement", "quolix/sporthalle-zu"},
                      {"closed_target", ""}});
    moving::add_step(plan, "holiday Ferien on 24 dec", "holiday.add",
                     {{"holiday_name", "Ferien"}, {"holiday_day", "24"}, {"holiday_month", "dec"},
                      {"holiday_announcement", "quolix/sporthalle-zu"}});
    // quolix/ansage-nacht belongs to none of the recordings added above, so there is no old path
    // to point to. It gets an entry of its own at the end, named as the step names it.
    moving::add_step(plan, "number 4930777001 rings 206, keeping Sporthalle besetzt", "inbound.add",
                     {{"inbound_did", "4930777001"}, {"inbound_target", "206"},
                      {"inbound_announcement", "quolix/ansage-nacht"}, {"inbound_schedule", "Sporthalle besetzt"}});
    moving::add_step(plan, "number 4930777002 rings 9001", "inbound.add",
                     {{"inbound_did", "4930777002"}, {"inbound_target", "9001"}, {"inbound_announcement", ""},
                      {"inbound_schedule", "Sporthalle besetzt"}});
    ASSERT_TRUE(moving::store_plan(moves(), "freepbx", "asterisk.sql", plan));

    const ActionOutcome applied = press("move.apply", json::object(), en);
    EXPECT_FALSE(applied.refused) << applied.sentence;
    // Menus and schedules need an announcement and get the built-in vm-goodbye. The day off and
    // the number may go without, so theirs is stored empty.
    EXPECT_EQ(stored("SELECT announcement FROM menus WHERE number = '9001'"), "vm-goodbye");
    EXPECT_EQ(stored("SELECT announcement FROM menus WHERE number = '9002'"), "quolix/welcome");
    EXPECT_EQ(stored("SELECT closed_announcement FROM schedules WHERE name = 'Sporthalle besetzt'"), "vm-goodbye");
    EXPECT_EQ(stored("SELECT announcement FROM holidays WHERE name = 'Ferien'"), "");
    // Both columns are joined with a blank, so the leading blank in the expected text means an
    // empty announcement next to a schedule that was kept.
    EXPECT_EQ(stored("SELECT announcement || ' ' || schedule FROM inbound_routes WHERE did = '4930777001'"),
              " Sporthalle besetzt");
    EXPECT_EQ(stored("SELECT target || ' ' || schedule FROM inbound_routes WHERE did = '4930777002'"),
              "9001 Sporthalle besetzt");

    auto move = moving::load_move(moves());
    ASSERT_TRUE(move && move->report);
    const std::string directories =
        "/var/lib/asterisk/sounds/de/custom, /var/lib/asterisk/sounds/en/custom, /var/lib/asterisk/sounds/custom";
    // Added only where something was changed for lack of the recording. Welcome has no such
    // ending, because the one menu that plays it found it on this system.
    const std::string stand_in =
        ", carried over with the built-in announcement in its place, or with none where none is needed; once it is "
        "there, pick it for each of them again in the area named";
    // The recordings of the plan come first and in its order, followed by the one that only a step
    // names. Sporthalle zu is named once with both places it is meant for, the schedule and the
    // day off.
    EXPECT_EQ(move->report->refused,
              (std::vector<ReportEntry>{
                  {"recording Sporthalle zu",
                   "not in a dump and not given in the plan; copy custom/oeffnungszeiten-sporthalle.wav from the old "
                   "machine, under " + directories + ", and add it under Coming in. It is meant for schedule "
                   "Sporthalle besetzt outside its hours (Schedules), day off Ferien (Coming in)" + stand_in},
                  {"recording Begruessung",
                   "not in a dump and not given in the plan; copy custom/begruessung.wav from the old machine, under " +
                       directories + ", and add it under Coming in. It is meant for menu 9001 (Menus)" + stand_in},
                  {"recording Welcome",
                   "not in a dump and not given in the plan; copy custom/welcome.wav from the old machine, under " +
                       directories + ", and add it under Coming in"},
                  {"recording ansage-nacht",
                   "not on this system yet; add it under Coming in. It is meant for number 4930777001 (Coming in)" +
                       stand_in},
              }));
    // rfind with position 0 can match only at the very start, so this asks that no done entry
    // begins with "recording": none of them was uploaded.
    for (const ReportEntry& entry : move->report->done) EXPECT_EQ(entry.what.rfind("recording", 0), std::string::npos);
    // Eight steps and the routing make nine, so no step was dropped for want of its recording.
    EXPECT_EQ(move->report->done.size(), 9u) << "every step and the routing";
}

// No plan is stored here, so the press has to end with a sentence that tells what to do first.
TEST_F(CarryOver, ApplyRefusesWithoutAPendingMove) {
    EXPECT_EQ(press("move.apply", json::object()).sentence,
              "There is nothing to carry over. Upload a backup or a dump first.");
}

// Ten groups give the first run enough steps for the second to arrive in its midst. Whichever
// thread comes first, exactly one may carry the plan over, and the other has to be told that it
// was done already.
TEST_F(CarryOver, TwoCarryingsOverAtOnceCarryItOverOnce) {
    Plan plan;
    for (int number = 210; number < 220; ++number) {
        moving::add_step(plan, "group " + std::to_string(number), "group.add", {{"group_number", std::to_string(number)}});
    }
    ASSERT_TRUE(moving::store_plan(moves(), "freepbx", "asterisk.sql", plan));

    // Each thread writes only its own optional, and both are read after the joins, so they need no
    // lock.
    std::optional<ActionOutcome> one, two;
    std::thread first([&] { one = press("move.apply", json::object()); });
    std::thread second([&] { two = press("move.apply", json::object()); });
    first.join();
    second.join();
    std::vector<std::string> sentences = {one->sentence, two->sentence};
    // Either thread may win, so the sentences are sorted before they are compared; "Carried" comes
    // before "This".
    std::sort(sentences.begin(), sentences.end());
    EXPECT_EQ(sentences, (std::vector<std::string>{
                             "Carried over: 11 done, 0 refused. The report is below until it is discarded.",
                             "This move was carried over already. Discard its report to start another."}));
    // A second run that got through would show here as a second apply, even if all its groups had
    // been refused as duplicates.
    EXPECT_EQ(t_.applier->applies, 1);
    EXPECT_EQ(stored("SELECT count(*) FROM ring_groups"), "10");
}

}  // namespace
}  // namespace quolix
