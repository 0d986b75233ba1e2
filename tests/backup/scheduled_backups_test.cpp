// The service's own backups: the child it runs and the reason it gives for a failure, one
// scheduled cycle with the built quolix (written, sent, the local directory kept to its size,
// Pulse sent), a failing and a silent child, and the name of a new archive.

#include "backup/scheduled_backups.hpp"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include <boost/asio/this_coro.hpp>

#include "backup/local_archives.hpp"
#include "core/command_line.hpp"
#include "core/runtime.hpp"
#include "snapshot/backup_facts.hpp"
#include "support/process.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::files_in;
using testing::run_task;
using testing::ScopedEnv;
using testing::TempDir;

TEST(ArchiveStamp, IsTheUtcDateAndTimeOfTheMoment) {
    // This moment is 08:05:09 UTC on 17 September 2026. Hours, minutes and seconds keep their
    // leading zeros.
    EXPECT_EQ(archive_stamp(1'789'632'309), "20260917-080509");
    // A moment before 1970 is held at the epoch, so the stamp keeps its form.
    EXPECT_EQ(archive_stamp(-5), "19700101-000000");
    // Eight digits, a hyphen and six digits. The fixed width makes the order of names the order of
    // time, which the comparison of archive names below builds on.
    EXPECT_EQ(archive_stamp().size(), 15u);
}

// A program of the test's own, made executable.
std::string script(const TempDir& folder, const std::string& name, const std::string& body) {
    // The file is not executable as written, which the plain.txt case below makes use of; the
    // permissions come after.
    const fs::path path = folder.write(name, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
}

// run_self starts a program and boils its end down to one string: the output if it succeeded,
// otherwise a single reason that fits on a log line.
TEST(RunSelf, GivesTheOutputOrOneLineThatSaysWhy) {
    TempDir folder;
    // For a failure the last line that is not blank wins, and standard error comes before standard
    // output. error.sh ends with a line of two spaces, so the reason is the line before it, and
    // "progress" on standard output is ignored. out.sh shows that the blanks around the line are
    // cut. args.sh counts 2 arguments, so "a b" is not split and the empty one is not dropped.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string executable;
        bool succeeds;
        std::string said;  // the output, or the reason (its beginning for the system's own)
    } cases[] = {
        {"the built program", {"version"}, testing::quolix_binary(), true, std::string(version_text)},
        {"the last line of standard error", {},
         script(folder, "error.sh", "echo progress\necho first >&2\necho 'Error: \"bad\"' >&2\necho '  ' >&2\nexit 1\n"),
         false, "Error: \"bad\""},
        {"else the last line of standard output", {}, script(folder, "out.sh", "echo progress\necho '  last  '\nexit 2\n"),
         false, "last"},
        {"a silent failure", {}, "/bin/false", false, "no reason given"},
        {"the arguments reach the child", {"a b", ""}, script(folder, "args.sh", "echo \"[$1][$2][$#]\"\n"), true,
         "[a b][][2]"},
        {"no such program", {}, (folder.path() / "none").string(), false, "finding quolix: "},
        {"a program that cannot start", {}, folder.write("plain.txt", "x").string(), false, "running quolix: "},
    };
    for (const Case& c : cases) {
        Result<std::string> ran = Error::sentence("not run");
        run_task([&]() -> Task<> { ran = co_await run_self(c.arguments, c.executable); });
        ASSERT_EQ(ran.ok(), c.succeeds) << c.name << ": " << (ran ? *ran : ran.error().text());
        const std::string said = ran ? *ran : ran.error().text();
        // A wanted text that ends in ": " is compared as a beginning only, because the rest is the
        // system's wording and may differ between machines.
        if (c.said.ends_with(": ")) {
            EXPECT_TRUE(said.starts_with(c.said)) << c.name << ": " << said;
        } else {
            EXPECT_EQ(said, c.said) << c.name;
        }
    }
}

// run_backup_cycle is driven from outside: environment variables point it at the test's database
// and folders, and the executable passed to cycle() decides which child does the work. The tests
// judge it by its standard error, the Pulse and the files it leaves.
class BackupCycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* made : {"there", "tmp", "recordings", "voicemail", "sounds"}) {
            fs::create_directories(folder.path() / made);
        }
        // One archive is to be kept, and the sending command copies it into "there". quolix.env is
        // named but never written, and a good cycle still has nothing to say. The two variables at
        // the end are unset so that the environment of whoever runs the tests cannot turn this
        // into another kind of destination or a standby.
        env.set("QUOLIX_DB", t.database.conninfo())
            .set("QUOLIX_RECORDINGS", (folder.path() / "recordings").string())
            .set("QUOLIX_VOICEMAIL", (folder.path() / "voicemail").string())
            .set("QUOLIX_SOUNDS", (folder.path() / "sounds").string())
            .set("QUOLIX_ENV_FILE", (folder.path() / "quolix.env").string())
            .set("QUOLIX_BACKUPS", backups().string())
            .set("QUOLIX_BACKUP_KEEP", "1")
            .set("QUOLIX_LANGUAGE", "en")
            .set("TMPDIR", (folder.path() / "tmp").string())
            .set("QUOLIX_BACKUP_COMMAND", "cp \"$QUOLIX_BACKUP_FILE\" '" + (folder.path() / "there").string() + "/'")
            .unset("QUOLIX_BACKUP_TO")
            .unset("QUOLIX_STANDBY_FOR");
        // These stamps sort before that of any archive written now, so with one to keep, both have
        // to go after a good cycle.
        folder.write("backups/quolix-20200101-000000.tar.gz", "old");
        folder.write("backups/quolix-20200102-000000.tar.gz", "old");
        folder.write("backups/notes.txt", "not an archive");
        const fs::path stale = folder.write("backups/quolix-20200103-000000.tar.gz.part", "begun long ago");
        // A working file is judged by its last write, not by the date in its name. This one is set
        // 48 hours back and has to go; the next also carries a date of 2020 but was just written,
        // so it must stay.
        fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(48));
        folder.write("backups/quolix-20200104-000000.tar.gz.part", "begun just now");
    }

    fs::path backups() const { return folder.path() / "backups"; }

    // Runs one cycle; what it said on standard error and whether it sent Pulse.
    std::pair<std::string, bool> cycle(const std::string& executable) {
        auto heard = std::make_shared<bool>(false);
        ::testing::internal::CaptureStderr();
        run_task([&]() -> Task<> {
            // The listener has to exist before the cycle starts: it is asked once afterwards,
            // without waiting, whether a Pulse came in.
            auto listener = t.state->pulse->listen(co_await boost::asio::this_coro::executor);
            co_await run_backup_cycle(*t.state, executable);
            *heard = listener->try_take();
        });
        return {::testing::internal::GetCapturedStderr(), *heard};
    }

    // The archives in the local directory, and every other name there.
    std::vector<std::string> archives() const {
        // is_archive_name passes over notes.txt and names ending in .part, so a count of 1 can
        // hold while working files lie beside the archive.
        std::vector<std::string> names;
        for (const std::string& name : files_in(backups())) {
            if (is_archive_name(name)) names.push_back(name);
        }
        return names;
    }

    testing::TestState t;
    TempDir folder;
    // Declared last and so destroyed first, while the folder and the database that its values
    // point to still exist.
    ScopedEnv env;
};

// Three archives meet a limit of one: the two from SetUp and the new one. Files that are not
// archives do not count towards it.
TEST_F(BackupCycleTest, WritesSendsAndKeepsTheDirectoryToItsSize) {
    auto [err, pulsed] = cycle(testing::quolix_binary());
    EXPECT_EQ(err, "");
    EXPECT_TRUE(pulsed);
    const std::vector<std::string> kept = archives();
    ASSERT_EQ(kept.size(), 1u) << "the newest one stays, the older ones go";
    // Compares as text, which for these names is the same as comparing their times.
    EXPECT_GT(kept[0], "quolix-20200102-000000.tar.gz");
    EXPECT_EQ(files_in(folder.path() / "there"), kept) << "and it was sent";
    EXPECT_EQ(files_in(backups()), (std::vector<std::string>{"notes.txt", "quolix-20200104-000000.tar.gz.part",
                                                             kept[0]}))
        << "the two-day-old working file went, the young one stays";
    // Must match the command in SetUp character for character, because sending_keys builds the
    // settings key from it. Any difference would look up another destination, which has no sending
    // on record.
    const std::string command = "cp \"$QUOLIX_BACKUP_FILE\" '" + (folder.path() / "there").string() + "/'";
    EXPECT_NE(t.database.first_text("SELECT value FROM settings WHERE key = '" +
                                    sending_keys(BackupCommand{command}).away_at + "'"),
              "");
}

// What a scheduled archive left out is in the service's log, and stays written down for What is
// kept and the Overview until the next archive; a deep folder beside it is kept as far as a spool
// goes.
TEST_F(BackupCycleTest, WhatTheArchiveLeftOutIsSaidInTheLogAndWrittenDown) {
    std::string deep = "recordings";
    // Eighteen folders named d, one inside the other. Sixteen are allowed, so the one at level
    // seventeen is the first that lies too deep; kept.wav at level one gives no cause for a word.
    for (int level = 0; level < 18; ++level) deep += "/d";
    folder.write(deep + "/lost.wav", "too deep");
    folder.write("recordings/d/kept.wav", "kept");
    auto [err, pulsed] = cycle(testing::quolix_binary());
    EXPECT_TRUE(pulsed);
    const std::vector<std::string> kept = archives();
    ASSERT_EQ(kept.size(), 1u);
    std::string seventeen = (folder.path() / "recordings").string();
    // Rebuilds the path at level seventeen. The message names that folder alone and does not
    // repeat itself for level eighteen.
    for (int level = 0; level < 17; ++level) seventeen += "/d";
    const std::string sentence = seventeen +
                                 " lies deeper than 16 folders, deeper than any folder of a spool, so it was left out "
                                 "with everything in it";
    // The text in the log and the one in the settings are the same sentence; only the log puts the
    // archive's path before it.
    EXPECT_EQ(err, "backup    " + (backups() / kept[0]).string() + ": " + sentence + "\n");
    EXPECT_EQ(t.database.first_text("SELECT value FROM settings WHERE key = 'backup_left_out'"), sentence);

    // Takes the whole chain away, so the next archive has nothing to leave out.
    fs::remove_all(folder.path() / "recordings/d");
    auto [quiet, quiet_pulsed] = cycle(testing::quolix_binary());
    EXPECT_EQ(quiet, "");
    EXPECT_EQ(t.database.first_text("SELECT value FROM settings WHERE key = 'backup_left_out'"), "")
        << "the next archive that leaves nothing out clears it";
}

// Three failures in a row on the same directory: the sending fails after the archive was written,
// the child fails without a word, and a signal ends the child. None of them may send Pulse, and
// each gives one reason.
TEST_F(BackupCycleTest, AFailingChildIsSaidOnceWithItsReason) {
    env.set("QUOLIX_BACKUP_COMMAND", "echo 'the store is full' >&2; exit 3");
    auto [err, pulsed] = cycle(testing::quolix_binary());
    EXPECT_FALSE(pulsed);
    const std::vector<std::string> kept = archives();
    // The limit of one holds after a failed sending too: the new archive stays and the two old
    // ones go.
    ASSERT_EQ(kept.size(), 1u) << "the archive that did not go away stays, and only it";
    const std::string line = "backup    " + (backups() / kept[0]).string() + ": Error: ";
    EXPECT_TRUE(err.starts_with(line)) << err;
    EXPECT_NE(err.find("the store is full"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    auto [silent, silent_pulsed] = cycle("/bin/false");
    EXPECT_FALSE(silent_pulsed);
    // The line names an archive that was never written, so its name is chosen before the child
    // runs.
    EXPECT_TRUE(silent.starts_with("backup    " + backups().string() + "/quolix-")) << silent;
    EXPECT_TRUE(silent.ends_with(".tar.gz: no reason given\n")) << silent;
    EXPECT_EQ(archives(), kept) << "a child that wrote nothing leaves the directory as it was";

    // A child that a signal ends mid-way: its last progress line is no reason, and its working
    // file does not wait a day to go.
    const fs::path crashing = folder.write("crashing", "#!/bin/sh\necho 'recordings  12% of 3 GB'\n"
                                                       ": > \"$3.part\"\nkill -SEGV $$\n");
    fs::permissions(crashing, fs::perms(0755));
    // Taken after the two failures above, so it still holds the archive and the young working file
    // from SetUp.
    const std::vector<std::string> before = files_in(backups());
    auto [crashed, crashed_pulsed] = cycle(crashing.string());
    EXPECT_FALSE(crashed_pulsed);
    EXPECT_TRUE(crashed.starts_with("backup    " + backups().string() + "/quolix-")) << crashed;
    // By the rule for silent failures the last line of output would be the reason. For a child
    // ended by a signal that line is mere progress, so the signal is named; 11 is SIGSEGV.
    EXPECT_TRUE(crashed.ends_with(".tar.gz: quolix backup was ended by signal 11 (Segmentation fault) before it "
                                  "finished\n"))
        << crashed;
    // Equality also means that the young .part file from SetUp is still there: the cycle clears
    // away what its own child left and does not touch another's.
    EXPECT_EQ(files_in(backups()), before) << "no working file is left";
}

TEST_F(BackupCycleTest, ADirectoryThatCannotBeMadeSkipsTheCycle) {
    folder.write("blocked", "a file where a folder should be");
    // The parent of this path is a regular file, so no directory can be made below it.
    env.set("QUOLIX_BACKUPS", (folder.path() / "blocked" / "backups").string());
    // /bin/true would succeed if it were run, so the missing Pulse and the error come from the
    // directory and not from the child.
    auto [err, pulsed] = cycle("/bin/true");
    EXPECT_FALSE(pulsed);
    EXPECT_TRUE(err.starts_with("backup    " + (folder.path() / "blocked" / "backups").string() + ": ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
}  // namespace quolix
