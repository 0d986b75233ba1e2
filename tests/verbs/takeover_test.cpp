// "takeover": the environment file's lines turned into comments, the file replaced safely, and the
// verb end to end with the built quolix on an environment file that is not the packaged one (no
// service is touched), its refusals, an Asterisk write that fails, and a service manager of the
// test's own that stops and restarts, or refuses to stop.

#include "verbs/takeover.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "backup/archive_writer.hpp"
#include "core/command_line.hpp"
#include "core/env.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "verb_fixture.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::EnvChanges;
using testing::ProcessResult;
using testing::read_file;
using testing::files_in;
using testing::TempDir;
using testing::TestDatabase;
using testing::VerbTest;

// Looks at the path itself and does not follow a link, so a symbolic link cannot pass for the file
// it points to. A path that cannot be examined gives 0, which no expected mode here equals. The
// mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
unsigned link_mode_of(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// The cases fix the text rules as well as the marking: a carriage return before a line feed is
// dropped, a last line gains its line feed, and empty text stays empty. The mark goes in front of
// the line's own indentation, so "  QUOLIX_STANDBY_FOR=..." ends up with three blanks after the
// colon, one from the mark and two of its own.
TEST(MarkTakenOver, CommentsOutEveryLineThatSetsTheStandby) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    } cases[] = {
        {"carriage returns, an indented line, a comment that mentions it",
         "QUOLIX_DB=host=x\r\n  QUOLIX_STANDBY_FOR=pbx-main.example\r\n# QUOLIX_STANDBY_FOR=old\r\n",
         "QUOLIX_DB=host=x\n# taken over, so this machine is live:   QUOLIX_STANDBY_FOR=pbx-main.example\n"
         "# QUOLIX_STANDBY_FOR=old\n"},
        {"every line, and a last line without its line feed", "QUOLIX_STANDBY_FOR=a\nX=1\n\tQUOLIX_STANDBY_FOR=b",
         "# taken over, so this machine is live: QUOLIX_STANDBY_FOR=a\nX=1\n"
         "# taken over, so this machine is live: \tQUOLIX_STANDBY_FOR=b\n"},
        {"blanks before the '=', which the unit reads as setting it, a word before the name, a longer name, an "
         "empty value",
         "QUOLIX_STANDBY_FOR =a\nQUOLIX_STANDBY_FOR\t =a\nexport QUOLIX_STANDBY_FOR=b\nQUOLIX_STANDBY_FORMER=c\n"
         "QUOLIX_STANDBY_FOR=\n",
         "# taken over, so this machine is live: QUOLIX_STANDBY_FOR =a\n"
         "# taken over, so this machine is live: QUOLIX_STANDBY_FOR\t =a\n"
         "export QUOLIX_STANDBY_FOR=b\nQUOLIX_STANDBY_FORMER=c\n"
         "# taken over, so this machine is live: QUOLIX_STANDBY_FOR=\n"},
        {"empty lines stay, a lone carriage return inside a line too", "A=1\n\nB=2\r3\n", "A=1\n\nB=2\r3\n"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mark_taken_over(c.text), c.want) << c.name;
        // Checks the result through the program's own reader as well. This covers lines left as
        // they were: "export QUOLIX_STANDBY_FOR=b" is not marked, so the reader must not take it
        // for a setting either.
        EXPECT_EQ(find_env_file_value(mark_taken_over(c.text), "QUOLIX_STANDBY_FOR"), std::nullopt)
            << c.name << ": no reader of the file finds a standby any more";
    }
}

TEST(ReplaceEnvFile, ANewFileOfModeSixHundredTakesTheOldOnesPlace) {
    TempDir folder;
    const fs::path path = folder.write("quolix.env", "QUOLIX_DB=password=secret\n");
    // The old file starts with a wider mode, so the 0600 expected below must come from the
    // replacement and cannot simply have been there before.
    fs::permissions(path, fs::perms(0640));
    // Whatever lies at the names of an earlier writer (a link somebody planted towards a file of
    // theirs, a folder) is neither followed nor in the way: the new file has a name of its own.
    const fs::path theirs = folder.write("theirs.txt", "theirs");
    // Opening this name for writing would go through the link and overwrite theirs.txt, which is
    // read back below.
    fs::create_symlink(theirs, path.string() + ".new");
    ASSERT_TRUE(replace_env_file(path.string(), "A=1\n"));
    EXPECT_EQ(read_file(path), "A=1\n");
    EXPECT_EQ(link_mode_of(path), 0600u);
    EXPECT_EQ(read_file(theirs), "theirs");
    // Removes the link and not its target. The name has to be free before a folder can be made
    // there for the second half of the check.
    fs::remove(path.string() + ".new");
    folder.write("quolix.env.new/inside", "kept");
    Status past_a_folder = replace_env_file(path.string(), "A=1\n");
    ASSERT_TRUE(past_a_folder) << past_a_folder.error().text();
    EXPECT_EQ(read_file(folder.path() / "quolix.env.new/inside"), "kept");
    // The folder is not empty, so a plain remove would fail. It must be gone before the listing,
    // which expects just the two files.
    fs::remove_all(path.string() + ".new");
    EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"quolix.env", "theirs.txt"}))
        << "no working file is left";

    // The file stays the service user's, who reads it at every start and every backup.
    if (::geteuid() == 0) {
        // Giving a file to another user takes root, so this part is left out for anybody else.
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        ASSERT_TRUE(replace_env_file(path.string(), "A=2\n"));
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // A file newly made by root would belong to root, so finding 65534 here means the owner
        // was carried over from the file that was replaced.
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }

    // A place the file cannot be written leaves nothing behind.
    Status refused = replace_env_file((folder.path() / "missing" / "quolix.env").string(), "A=1\n");
    // The parent folder does not exist, so the failure has to come back as a Status carrying the
    // system's own reason.
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text().find("No such file or directory"), std::string::npos) << refused.error().text();
}

// Two machines in one test: the live database and the live/ folder play the machine that is lost,
// while the fixture's database and the other folders play the standby. SetUp writes an archive of
// the first into there(), the backup destination that the environment file names, and the tests
// then look at what the verb moved, loaded, changed or left alone on the standby's side.
class TakeoverTest : public VerbTest {
protected:
    TakeoverTest() : VerbTest(testing::Login::own_role) {}

    // The expected output gives this name's time: 20260917-080509 has to be printed as
    // 2026-09-17T08:05:09Z, whatever the moment at which SetUp really writes the archive.
    static constexpr const char* archive_name = "quolix-20260917-080509.tar.gz";

    void SetUp() override {
        // Brings the standby's database up to the schema, as live already is by its constructor
        // argument. The tests read settings there even when nothing was loaded.
        migrate();
        // backups starts out empty, so an archive found there later was fetched by the verb.
        for (const char* made : {"there", "backups", "recordings", "voicemail", "sounds", "live/recordings",
                                 "live/voicemail", "live/sounds"}) {
            fs::create_directories(folder.path() / made);
        }
        // Each row has its use: mail_host tells copy_loaded() that the copy arrived, sip_domain
        // must show up in the closing advice, and standby_seen_at is a trace of standing by that
        // must not survive the takeover.
        live.execute(
            "INSERT INTO settings (key, value) VALUES ('sip_domain', 'pbx.example'), "
            "('standby_seen_at', '2026-09-17T03:00:00Z'), ('mail_host', 'mail.live.example')");
        // No live/quolix.env is created, so the archive has to succeed without an environment file
        // at that path.
        const BackupSources sources{.db = live.conninfo(),
                                    .recordings = (folder.path() / "live/recordings").string(),
                                    .voicemail = (folder.path() / "live/voicemail").string(),
                                    .sounds = (folder.path() / "live/sounds").string(),
                                    .env_file = (folder.path() / "live/quolix.env").string()};
        ::testing::internal::CaptureStdout();
        Status written = write_archive((there() / archive_name).string(), std::string(version_text), sources);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(written) << written.error().text();
        // The note of the last pull lies beside the archive. A completed takeover removes it, and
        // one that ends before the load must leave it there.
        folder.write("there/standby-pull.txt", "pulled 2026-09-17T09:00:00Z\narchive x\n");
        // Mixes carriage returns, an indented setting and a comment that mentions it, so the
        // verb's edit meets the same difficulties as the MarkTakenOver cases. The text is kept in
        // env_text to compare the file byte for byte after a refused takeover.
        env_text = "QUOLIX_LANGUAGE=en\r\n  QUOLIX_STANDBY_FOR=pbx-main.example\r\n# QUOLIX_STANDBY_FOR=old\r\n"
                   "QUOLIX_BACKUP_TO=" + there().string() + "\r\n";
        folder.write("quolix.env", env_text);
    }

    fs::path there() const { return folder.path() / "there"; }
    fs::path env_file() const { return folder.path() / "quolix.env"; }
    fs::path config() const { return folder.path() / "asterisk"; }

    // The variables without a value are removed from the environment, so the standby, the
    // destination and the language are read from the test's environment file and nothing set on
    // the machine running the tests gets in.
    EnvChanges machine() const {
        return on_this_machine({{"QUOLIX_DB", database.conninfo()},
                                {"QUOLIX_ENV_FILE", env_file().string()},
                                {"QUOLIX_RECORDINGS", (folder.path() / "recordings").string()},
                                {"QUOLIX_VOICEMAIL", (folder.path() / "voicemail").string()},
                                {"QUOLIX_SOUNDS", (folder.path() / "sounds").string()},
                                {"QUOLIX_BACKUPS", (folder.path() / "backups").string()},
                                {"QUOLIX_ASTERISK_CONFIG", config().string()},
                                {"QUOLIX_DIALPLAN_SECRET", "dialplan-secret"},
                                {"QUOLIX_STANDBY_FOR", std::nullopt},
                                {"QUOLIX_BACKUP_TO", std::nullopt},
                                {"QUOLIX_BACKUP_COMMAND", std::nullopt},
                                {"QUOLIX_BACKUP_KEY", std::nullopt},
                                {"QUOLIX_LANGUAGE", std::nullopt}});
    }

    // Runs the built program as its own process. There the packaged path is the real
    // /etc/quolix/quolix.env, which the test's file is not, so no service is touched.
    ProcessResult takeover(const EnvChanges& env) const {
        return testing::run_process({testing::quolix_binary(), "takeover"}, env);
    }

    // The copy is loaded when the live machine's mail server is in this database.
    bool copy_loaded() const {
        // The inner SELECT yields null when the row is missing and coalesce turns that into an
        // empty text, so a database without the copy compares as false.
        return value("SELECT coalesce((SELECT value FROM settings WHERE key = 'mail_host'), '')") ==
               "mail.live.example";
    }

    TestDatabase live{testing::Schema::migrated};
    TempDir folder;
    std::string env_text;
};

TEST_F(TakeoverTest, TheStandbyBecomesThePhoneSystem) {
    const ProcessResult run = takeover(machine());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string& out = run.out;
    EXPECT_TRUE(out.starts_with("standing by for pbx-main.example, and about to stop.\nThe newest copy is ")) << out;
    EXPECT_NE(out.find(", written 2026-09-17T08:05:09Z.\nfetched " + std::string(archive_name) + " from " +
                       there().string() + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("stopped:"), std::string::npos) << "no service is managed on this machine";
    // One unbroken piece of output is searched for, so it also fixes the order: the environment
    // file is edited, Asterisk's configuration is written, and the restart comes last.
    EXPECT_NE(out.find(env_file().string() + ": QUOLIX_STANDBY_FOR is commented out\n" + config().string() +
                       ": written as a phone system, endpoints and registration included\ncould not restart the "
                       "services (" + env_file().string() +
                       " is not /etc/quolix/quolix.env, so this is not a packaged installation and no service was "
                       "touched). Everything else is done; start them yourself and this machine is the phone "
                       "system.\n\nThis machine is now the phone system, as of the copy above.\nTwo things are left, "
                       "and neither of them is here:\n  1. Point pbx.example at this machine. "),
              std::string::npos)
        << out;
    EXPECT_TRUE(out.ends_with("give it the standby role when it comes back: docs/standby.md.\n")) << out;

    EXPECT_TRUE(copy_loaded());
    // An empty text and not "(no row)", which is what a missing key gives: the row came in with
    // the copy, and its time was cleared afterwards.
    EXPECT_EQ(value("SELECT value FROM settings WHERE key = 'standby_seen_at'"), "");
    EXPECT_FALSE(fs::exists(there() / "standby-pull.txt"));
    EXPECT_TRUE(fs::exists(folder.path() / "backups" / archive_name));
    // The carriage returns are gone from the whole file, including lines that were not marked,
    // while the backup destination keeps its value.
    EXPECT_EQ(read_file(env_file()),
              "QUOLIX_LANGUAGE=en\n# taken over, so this machine is live:   QUOLIX_STANDBY_FOR=pbx-main.example\n"
              "# QUOLIX_STANDBY_FOR=old\nQUOLIX_BACKUP_TO=" + there().string() + "\n");
    EXPECT_EQ(link_mode_of(env_file()), 0600u);
    EXPECT_FALSE(fs::exists(env_file().string() + ".new"));
    EXPECT_NE(read_file(config() / "sorcery.conf").find("registration=realtime,ps_registrations"), std::string::npos)
        << "written as a live phone system's, registrations included";

    // Now a live machine: a second takeover refuses at once.
    const ProcessResult again = takeover(machine());
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "Error: \"this machine is not standing by for another one: QUOLIX_STANDBY_FOR is not set in " +
                             env_file().string() + ". Nothing was changed.\"\n");
    EnvChanges german = machine();
    // The file still says QUOLIX_LANGUAGE=en, so a German answer also shows that the environment
    // goes before the file.
    german["QUOLIX_LANGUAGE"] = "de";
    EXPECT_EQ(takeover(german).err, "Error: \"diese Maschine steht für keine andere bereit: QUOLIX_STANDBY_FOR ist in " +
                                        env_file().string() + " nicht gesetzt. Es wurde nichts geändert.\"\n");
}

// Taken over as root, the copy fetched from the destination belongs to the service's user (the
// environment file's owner), as the archives it writes itself do.
TEST_F(TakeoverTest, TheCopyFetchedAsRootIsTheServicesUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
    // getpwnam returns a pointer to storage of the C library, which is not freed here and which a
    // later lookup in this process may overwrite. The verb runs in another process, so the entry
    // still holds when it is compared below.
    const struct passwd* service = ::getpwnam("daemon");
    if (service == nullptr) GTEST_SKIP() << "this machine has no user daemon";
    // The verb is given no user name: the owner of the environment file is how it knows whose the
    // fetched copy should be.
    ASSERT_EQ(::chown(env_file().c_str(), service->pw_uid, service->pw_gid), 0);
    const ProcessResult run = takeover(machine());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    struct stat info {};
    ASSERT_EQ(::stat((folder.path() / "backups" / archive_name).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, service->pw_uid);
    EXPECT_EQ(info.st_gid, service->pw_gid);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(TakeoverTest, NothingToTakeOverFromChangesNothing) {
    // Without QUOLIX_BACKUP_TO the archive in there() is out of the verb's sight, and the local
    // backups folder is empty. The message therefore names that folder as the place where it
    // looked.
    folder.write("quolix.env", "QUOLIX_LANGUAGE=en\nQUOLIX_STANDBY_FOR=pbx-main.example\n");
    const ProcessResult run = takeover(machine());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: \"There is nothing to take over from: no backup at " +
                           (folder.path() / "backups").string() +
                           " and none on this machine. Put one where this machine can reach it first.\"\n");
    EXPECT_EQ(read_file(env_file()), "QUOLIX_LANGUAGE=en\nQUOLIX_STANDBY_FOR=pbx-main.example\n");
    EXPECT_FALSE(copy_loaded());
}

TEST_F(TakeoverTest, AFailingAsteriskWriteLeavesTheMachineTakenOverAndSaysWhatToRun) {
    EnvChanges env = machine();
    // The missing secret makes the Asterisk step fail, and that step comes after the load and the
    // edit of the environment file. Both must therefore be in place although the verb ends with
    // status 1.
    env["QUOLIX_DIALPLAN_SECRET"] = std::nullopt;
    const ProcessResult run = takeover(env);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("This machine is no longer standing by and its database is the copy above, but Asterisk "
                           "was left as a standby's and registers nothing. Once the reason below is dealt with, run: "
                           "quolix config write " + config().string() + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("Error: "), std::string::npos) << run.err;
    EXPECT_TRUE(copy_loaded());
    EXPECT_NE(read_file(env_file()).find("# taken over, so this machine is live:"), std::string::npos);
}

// A packaged installation as far as the verb can tell: the test's environment file counts as the
// packaged one, and a systemctl of the test's own writes down what it was asked.
class ManagedTakeoverTest : public TakeoverTest {
protected:
    // The base SetUp goes first, because the script, the marker folder and machine() all build on
    // the folder and files it prepares.
    void SetUp() override {
        TakeoverTest::SetUp();
        fs::create_directories(folder.path() / "systemd");
        // The script appends its arguments to the file asked, one line for each call. It exits
        // with 1 only for a stop while the file refuse-stop exists, and with 0 otherwise, so a
        // test chooses the failure by creating that file.
        const fs::path program = folder.write(
            "bin/systemctl", "#!/bin/sh\necho \"$*\" >> '" + (folder.path() / "asked").string() +
                                 "'\n[ \"$1\" = stop ] && [ -e '" + (folder.path() / "refuse-stop").string() +
                                 "' ] && exit 1\nexit 0\n");
        // Without the execute bit the script could not be run as systemctl through PATH.
        fs::permissions(program, fs::perms(0755));
        // Here the verb runs inside the test process and not as a child, so the variables have to
        // be changed in this process itself.
        for (const auto& [variable, setting] : machine()) {
            if (setting) env.set(variable, *setting);
            else env.unset(variable);
        }
        // The test's folder comes first, so its systemctl wins, and its psql too when a case puts
        // one there. The rest of PATH stays so that other programs are still found.
        env.set("PATH", (folder.path() / "bin").string() + ":" + std::getenv("PATH"));
    }

    // Both conditions are met on purpose: the marker folder exists, and the packaged path is the
    // test's own environment file.
    ServiceControl services() const {
        return {.systemd_marker = folder.path() / "systemd", .packaged_env_file = env_file().string()};
    }

    // Runs the coroutine to its end and returns its Status together with what it printed to
    // standard output. Standard error is captured as well but thrown away, so tests look for the
    // failure in the Status.
    std::pair<Status, std::string> run_takeover_here() const {
        Status ended = Ok{};
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        testing::run_task([&]() -> Task<> { ended = co_await run_takeover(services()); });
        ::testing::internal::GetCapturedStderr();
        return {ended, ::testing::internal::GetCapturedStdout()};
    }

    // A missing file means that systemctl was never called, and gives an empty text.
    std::string asked() const {
        return fs::exists(folder.path() / "asked") ? read_file(folder.path() / "asked") : "";
    }

    testing::ScopedEnv env;
};

TEST_F(ManagedTakeoverTest, TheServicesAreStoppedForTheLoadAndRestartedAfter) {
    auto [ended, out] = run_takeover_here();
    ASSERT_TRUE(ended) << ended.error().text() << out;
    EXPECT_NE(out.find("stopped: systemctl stop asterisk quolix\n"), std::string::npos) << out;
    EXPECT_NE(out.find("restarted: systemctl restart asterisk quolix\n"), std::string::npos) << out;
    // This record is written by the script, so it proves that the commands were really run, in
    // this order, and not merely printed.
    EXPECT_EQ(asked(), "stop asterisk quolix\nrestart asterisk quolix\n");
    EXPECT_TRUE(copy_loaded());
}

TEST_F(ManagedTakeoverTest, AStopThatFailsEndsTheVerbBeforeTheLoadAndStartsThemAgain) {
    folder.write("refuse-stop", "");
    auto [ended, out] = run_takeover_here();
    ASSERT_FALSE(ended) << out;
    EXPECT_EQ(ended.error().text(), "systemctl stop asterisk quolix refused");
    // After the refused stop the verb asks for start and not restart, and the failed stop stays
    // the error it reports.
    EXPECT_EQ(asked(), "stop asterisk quolix\nstart asterisk quolix\n");
    EXPECT_FALSE(copy_loaded());
    // Compared with the original bytes, carriage returns included: the file was not rewritten at
    // all.
    EXPECT_EQ(read_file(env_file()), env_text);
    EXPECT_TRUE(fs::exists(there() / "standby-pull.txt"));
    // The standby's own database never had this key. A missing row, where a completed takeover
    // leaves an empty value, shows that the settings were not touched.
    EXPECT_EQ(value("SELECT value FROM settings WHERE key = 'standby_seen_at'"), "(no row)");
}

TEST_F(ManagedTakeoverTest, ADamagedCopyOrAPsqlWithoutRestrictStopsNothing) {
    const fs::path copy = there() / archive_name;
    // The undamaged bytes are kept in memory, so each case can start from a good archive again.
    const std::string whole = read_file(copy);
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string error_begins;
    };
    const Case cases[] = {
        {"a byte flipped in the copy",
         [&] {
             std::string bytes = whole;
             // Exclusive or with a value other than zero always changes the byte, whatever it was:
             // 0x00 becomes 0x5a, and 0x5a becomes 0x00. The size of the file stays the same.
             bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
             folder.write("there/" + std::string(archive_name), bytes);
         },
         (folder.path() / "backups" / archive_name).string() + " cannot be read to its end: "},
        {"a psql of a release before \\restrict",
         [&] {
             // Stands in front of the real psql in PATH and answers any call with this version
             // line, which the verb must quote in its refusal.
             fs::permissions(folder.write("bin/psql", "#!/bin/sh\necho 'psql (PostgreSQL) 15.13'\n"), fs::perms(0755));
         },
         "psql (PostgreSQL) 15.13 does not know \\restrict"},
    };
    for (const Case& c : cases) {
        // Undoes the previous case: the archive is whole again, the copy already fetched is gone
        // so that a damaged one cannot be used in its place, and the real psql is found again.
        // Removing a file that is not there is no error, which matters in the first round.
        folder.write("there/" + std::string(archive_name), whole);
        fs::remove(folder.path() / "backups" / archive_name);
        fs::remove(folder.path() / "bin/psql");
        c.spoil();
        auto [ended, out] = run_takeover_here();
        ASSERT_FALSE(ended) << c.name << out;
        EXPECT_TRUE(ended.error().text().starts_with(c.error_begins)) << c.name << ": " << ended.error().text();
        // Both faults must be found before the first systemctl call, since a stop followed by a
        // start would leave its lines here too.
        EXPECT_EQ(asked(), "") << c.name << ": nothing was stopped, nothing started";
        EXPECT_FALSE(copy_loaded()) << c.name;
        EXPECT_EQ(read_file(env_file()), env_text) << c.name;
        EXPECT_TRUE(fs::exists(there() / "standby-pull.txt")) << c.name;
    }
    fs::remove(folder.path() / "bin/psql");
}

}  // namespace
}  // namespace quolix
