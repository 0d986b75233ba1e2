/*
 * Runs the functions that keep one move in a folder against real temporary folders: storing the
 * plan and the report, reading them back as one Move, finding a recording and clearing the folder.
 * A readable plan.json decides whether there is a move at all; the report and the recordings only
 * add to it. Files are written under a working name ending in .part and then take their final
 * name, so the tests also look for leftovers. Links are planted in several places to show that
 * writing and clearing act on the link and leave its target alone.
 */
#include "moving/moves_directory.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "moving/plan.hpp"
#include "support/temp_dir.hpp"

namespace quolix::moving {
namespace {

using testing::files_in;
using testing::read_file;
using testing::TempDir;

// The permission bits of a file or folder (symbolic links not followed).
unsigned mode_of(const fs::path& path) {
    // The zeroed struct makes a failed lstat return mode 0, so the caller's comparison with 0600
    // or 0700 fails as well.
    struct stat seen {};
    EXPECT_EQ(::lstat(path.c_str(), &seen), 0) << path;
    // The mask drops the file type bits but keeps setuid, setgid and sticky, so an unexpected
    // special bit shows up in a comparison.
    return seen.st_mode & 07777;
}

const std::string empty_plan = R"({"skipped":[],"sounds":[],"steps":[]})";
// The JSON text of the plan that one_step() builds. The two must change together, because the load
// cases parse this text and compare the result with that object.
const std::string one_step_plan =
    R"({"skipped":["paging"],"sounds":[],"steps":[{"action":"endpoint.add","arguments":{"extension":"21"},"what":"extension 21"}]})";

Plan one_step() {
    Plan plan;
    add_step(plan, "extension 21", "endpoint.add", {{"extension", "21"}});
    plan.skipped = {"paging"};
    return plan;
}

// The rest must begin with its own comma, and it replaces both default members: passing only a
// source of 5 gives {"plan":...,"source":5}, a file without a system.
std::string plan_file(const std::string& plan, const std::string& rest = R"(,"source":"asterisk.sql","system":"freepbx")") {
    return R"({"plan":)" + plan + rest + "}";
}

TEST(MovesDirectory, AStoredPlanAndReportReadBackAsTheyWereWritten) {
    TempDir dir;
    const fs::path moves = dir.path() / "var" / "moves";
    Plan plan = one_step();
    add_sound(plan, "Welcome", "Recordings/Welcome.wav");
    ASSERT_TRUE(store_plan(moves, "3cx", "backup.zip", plan));
    // The text is compared byte for byte: members sorted by name and no white space between them.
    EXPECT_EQ(read_file(moves / "plan.json"),
              R"({"plan":{"skipped":["paging"],"sounds":[{"name":"Welcome","path":"Recordings/Welcome.wav"}],)"
              R"("steps":[{"action":"endpoint.add","arguments":{"extension":"21"},"what":"extension 21"}]},)"
              R"("source":"backup.zip","system":"3cx"})");
    // The expected move has no report and no sounds. The plan's sound "Welcome" does not appear in
    // the move's own list, which comes from the files in the sounds folder, and there are none
    // here.
    EXPECT_EQ(load_move(moves), (Move{.system = "3cx", .source = "backup.zip", .plan = plan}));

    const MoveReport report{.done = {{"extension 21", "Extension 21 exists."}},
                            .refused = {{"recording Welcome", "not in \"the\" backup"}}};
    ASSERT_TRUE(store_report(moves, report));
    EXPECT_EQ(read_file(moves / "report.json"),
              R"({"done":[{"said":"Extension 21 exists.","what":"extension 21"}],)"
              R"("refused":[{"said":"not in \"the\" backup","what":"recording Welcome"}]})");
    EXPECT_EQ(load_move(moves)->report, report);
}

// A plan.json that cannot be read as a plan means no move, whatever else lies in the folder. A
// broken report.json only leaves the report unset, while one that parses but has the wrong shape
// still gives a report, with empty lists or texts where nothing fits. In the mixed case the bare 5
// keeps its place as an entry of two empty texts, and the number 7 is read as an empty text.
TEST(MovesDirectory, LoadMoveReadsWhatItCanAndCountsTheRestAsAbsent) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::optional<Move> want;
    };
    const Move planned{.system = "freepbx", .source = "asterisk.sql", .plan = one_step()};
    // Each change is made to a fresh copy, so a case states only how it differs from the planned
    // move.
    auto with = [&planned](auto change) {
        Move move = planned;
        change(move);
        return move;
    };
    const std::vector<Case> cases = {
        {"nothing there", {}, std::nullopt},
        {"an upload, recordings and a report without a plan",
         {{"asterisk.sql", "dump"}, {"sounds/a.wav", "RIFF"}, {"report.json", R"({"done":[],"refused":[]})"}},
         std::nullopt},
        {"a plan.json that is not JSON", {{"plan.json", plan_file(one_step_plan) + "x"}}, std::nullopt},
        {"a plan.json that is not UTF-8", {{"plan.json", plan_file(one_step_plan, R"(,"system":"fr)" "\xff" R"(")")}},
         std::nullopt},
        {"no member plan, even with a report and an upload",
         {{"plan.json", R"({"source":"Db.xml","system":"3cx"})"},
          {"report.json", R"({"done":[],"refused":[]})"},
          {"Db.xml", "<x/>"}},
         std::nullopt},
        {"a plan that plan_from_json refuses", {{"plan.json", plan_file(R"({"skipped":[],"sounds":[]})")}},
         std::nullopt},
        {"a plan.json that is an array", {{"plan.json", "[" + one_step_plan + "]"}}, std::nullopt},
        {"a pending move in any member order and white space",
         {{"plan.json", "{ \"system\": \"freepbx\",\n \"source\": \"asterisk.sql\", \"plan\": " + one_step_plan + " }\n"}},
         planned},
        {"no system, and a source that is a number",
         {{"plan.json", plan_file(one_step_plan, R"(,"source":5)")}},
         with([](Move& m) { m.system = m.source = ""; })},
        {"a report that is not JSON counts as not carried over",
         {{"plan.json", plan_file(one_step_plan)}, {"report.json", R"({"done":[)"}},
         planned},
        {"a report that is an empty array is a report with empty lists",
         {{"plan.json", plan_file(one_step_plan)}, {"report.json", "[]"}},
         with([](Move& m) { m.report = MoveReport{}; })},
        {"a report that is an empty object likewise",
         {{"plan.json", plan_file(one_step_plan)}, {"report.json", "{}"}},
         with([](Move& m) { m.report = MoveReport{}; })},
        {"entries read as far as they are texts",
         {{"plan.json", plan_file(one_step_plan)},
          {"report.json", R"({"done":[{"what":"w"},5,{"said":7,"what":"v"}],"refused":"no list"})"}},
         with([](Move& m) { m.report = MoveReport{.done = {{"w", ""}, {"", ""}, {"v", ""}}}; })},
        {"only small .wav files count as recordings, by name and sorted",
         {{"plan.json", plan_file(one_step_plan)},
          {"sounds/greeting.wav", "RIFF"},
          {"sounds/Greeting.WAV", "RIFF"},
          {"sounds/greeting.wav.part", "RIFF"},
          {"sounds/closed.wav", "RIFF"}},
         with([](Move& m) { m.sounds = {"closed", "greeting"}; })},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps the files of one from being read in the next.
        TempDir dir;
        for (const auto& [name, content] : c.files) dir.write(name, content);
        EXPECT_EQ(load_move(dir.path()), c.want) << c.name;
    }
    // A folder that does not exist counts as no move, not as an error.
    EXPECT_EQ(load_move("/nonexistent/quolix/moves"), std::nullopt);
}

TEST(MovesDirectory, WriteFileIntoMakesPrivateFoldersAndReplacesFilesWhole) {
    TempDir dir;
    const fs::path moves = dir.path() / "a" / "b" / "moves";
    // With the umask at 0, the modes checked below come from write_file_into alone; a strict umask
    // could hide a mode that is too open. The umask belongs to the whole process, so it is put
    // back before the first ASSERT, which could leave the test early.
    const mode_t umask_before = ::umask(0);
    Status first = write_file_into(moves, "plan.json", "a longer first content");
    // The second content is shorter on purpose: written over the first without cutting it off, it
    // would leave "shortger first content".
    Status second = write_file_into(moves, "plan.json", "short");
    ::umask(umask_before);
    ASSERT_TRUE(first) << first.error().text();
    ASSERT_TRUE(second) << second.error().text();
    EXPECT_EQ(read_file(moves / "plan.json"), "short");
    EXPECT_EQ(mode_of(moves / "plan.json"), 0600u);
    // The parents made on the way get the private mode too, not just the last folder.
    for (const fs::path& folder : {dir.path() / "a", dir.path() / "a" / "b", moves}) EXPECT_EQ(mode_of(folder), 0700u) << folder;
    EXPECT_EQ(files_in(moves), std::vector<std::string>{"plan.json"}) << "no working file stays behind";

    // A working file left behind as a link is replaced, never written through.
    const fs::path outside = dir.write("outside.txt", "outside");
    fs::create_symlink(outside, moves / "report.json.part");
    ASSERT_TRUE(write_file_into(moves, "report.json", "{}"));
    EXPECT_EQ(read_file(outside), "outside");
    EXPECT_EQ(read_file(moves / "report.json"), "{}");

    // An existing folder keeps its mode: it may be one that holds more than the move.
    fs::create_directory(dir.path() / "shared");
    // The mode is set explicitly because the one create_directory gives depends on the umask.
    fs::permissions(dir.path() / "shared", fs::perms(0755));
    ASSERT_TRUE(write_file_into(dir.path() / "shared", "Db.xml", "<x/>"));
    EXPECT_EQ(mode_of(dir.path() / "shared"), 0755u);
}

TEST(MovesDirectory, WriteFileIntoSaysWhatFailed) {
    TempDir dir;
    // A plain file where a parent folder is needed makes the folder step fail, and the error names
    // the folder, not the file that was to go in it.
    const fs::path blocker = dir.write("blocker", "a file");
    auto made = write_file_into(blocker / "moves", "plan.json", "{}");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().text(), "could not make " + (blocker / "moves").string() + ": Not a directory");

    // A folder already bearing the final name cannot be replaced by a file. The working file has
    // to be removed on this failing path as well.
    fs::create_directories(dir.path() / "moves" / "plan.json");
    auto written = write_file_into(dir.path() / "moves", "plan.json", "{}");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(), "could not write " + (dir.path() / "moves" / "plan.json").string() + ": Is a directory");
    EXPECT_EQ(files_in(dir.path() / "moves"), std::vector<std::string>{"plan.json"}) << "the working file is gone";
}

TEST(MovesDirectory, EmptyDirectoryRemovesTheMovesEntriesAndNothingElse) {
    TempDir outside;
    outside.write("linked/keep.wav", "outside recording");
    outside.write("target.xml", "outside file");

    TempDir dir;
    const fs::path moves = dir.path() / "moves";
    // Names are matched whole and with their case: plan.json.part and sounds.part go, while
    // Plan.json and plan.json.bak stay. The backups folder shares the directory and must survive
    // with its content.
    for (const char* name : {"backup.zip", "asterisk.sql", "plan.json", "report.json.part", "plan.json.part",
                             "sounds/a.wav", "sounds/deep/b.wav", "backups/quolix-1.tar.gz", "keep.txt", "Plan.json",
                             "plan.json.bak", "sounds.part/c.wav"}) {
        dir.write(std::string("moves/") + name, "x");
    }
    // Clearing the sounds folder goes down into its subfolders, so a link in there must be removed
    // without being entered, or keep.wav outside would be lost.
    fs::create_directory_symlink(outside.path() / "linked", moves / "sounds" / "link");
    fs::create_symlink(outside.path() / "target.xml", moves / "Db.xml");
    fs::create_directory_symlink(outside.path() / "linked", moves / "report.json");

    ASSERT_TRUE(empty_directory(moves));
    EXPECT_EQ(files_in(moves), (std::vector<std::string>{"Plan.json", "backups", "keep.txt", "plan.json.bak"}));
    EXPECT_EQ(files_in(moves / "backups"), std::vector<std::string>{"quolix-1.tar.gz"});
    EXPECT_EQ(read_file(outside.path() / "linked" / "keep.wav"), "outside recording");
    EXPECT_EQ(read_file(outside.path() / "target.xml"), "outside file");

    // A sounds folder that is itself a link to a folder elsewhere goes as a link.
    fs::create_directory_symlink(outside.path() / "linked", moves / "sounds");
    ASSERT_TRUE(empty_directory(moves));
    // symlink_status looks at the link itself; plain exists would follow it and report a dangling
    // link as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(moves / "sounds")));
    EXPECT_EQ(files_in(outside.path() / "linked"), std::vector<std::string>{"keep.wav"});

    EXPECT_TRUE(empty_directory(dir.path() / "not-there")) << "a missing directory is success";
    auto not_folder = empty_directory(moves / "keep.txt");
    ASSERT_FALSE(not_folder);
    EXPECT_EQ(not_folder.error().text(), "could not read " + (moves / "keep.txt").string() + ": Not a directory");
}

// Names are reduced to a sound name before the lookup: "Welcome Message" gains a hyphen and small
// letters, and "custom/welcome-message.wav" loses its folder and ending, so both reach the same
// file. No matching file and a name that reduces to nothing both give nullopt.
TEST(MovesDirectory, ReadMoveSoundFindsARecordingByItsSoundName) {
    TempDir dir;
    dir.write("sounds/welcome-message.wav", "RIFF welcome");
    EXPECT_EQ(read_move_sound(dir.path(), "Welcome Message"), "RIFF welcome");
    EXPECT_EQ(read_move_sound(dir.path(), "custom/welcome-message.wav"), "RIFF welcome");
    EXPECT_EQ(read_move_sound(dir.path(), "closed"), std::nullopt);
    EXPECT_EQ(read_move_sound(dir.path(), "!!!"), std::nullopt) << "a name that makes no sound name";
    EXPECT_EQ(move_sounds_dir("/var/lib/quolix/moves"), fs::path("/var/lib/quolix/moves/sounds"));
}

}  // namespace
}  // namespace quolix::moving
