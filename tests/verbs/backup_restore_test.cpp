// "backup" and "restore" run as processes: the progress lines, the summary and its question, the
// load with "--yes", the settings noted, the stub pg_dump that fails, the working files swept, and
// the refusals without a destination.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "verb_fixture.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::EnvChanges;
using testing::ProcessResult;
using testing::TempDir;
using testing::TestDatabase;
using testing::VerbTest;

class BackupVerbTest : public VerbTest {
protected:
    BackupVerbTest() : VerbTest(testing::Login::own_role) {}

    void SetUp() override {
        migrate();
        database.execute("INSERT INTO settings (key, value) VALUES ('mail_host', 'mail.example')");
        folder.write("live/recordings/a.wav", "a");
        folder.write("live/voicemail/default/100/msg.txt", "m");
        folder.write("live/sounds/s.wav", "s");
        folder.write("live/quolix.env", "QUOLIX_LANGUAGE=en\n");
        archive = (folder.path() / "out/quolix-20260917-080509.tar.gz").string();
        fs::create_directories(folder.path() / "out");
    }

    // The environment of a machine whose directories lie under `name` in the test's folder.
    EnvChanges machine(const std::string& name, const std::string& db) const {
        const fs::path at = folder.path() / name;
        return on_this_machine({{"QUOLIX_DB", db},
                                {"QUOLIX_RECORDINGS", (at / "recordings").string()},
                                {"QUOLIX_VOICEMAIL", (at / "voicemail").string()},
                                {"QUOLIX_SOUNDS", (at / "sounds").string()},
                                {"QUOLIX_ENV_FILE", (at / "quolix.env").string()},
                                {"QUOLIX_STANDBY_FOR", std::nullopt},
                                {"QUOLIX_BACKUP_TO", std::nullopt},
                                {"QUOLIX_LANGUAGE", "en"}});
    }

    ProcessResult quolix(const std::vector<std::string>& words, EnvChanges env) const {
        std::vector<std::string> args = {testing::quolix_binary()};
        args.insert(args.end(), words.begin(), words.end());
        return testing::run_process(args, env);
    }

    TempDir folder;
    std::string archive;
};

TEST_F(BackupVerbTest, BackedUpAndRestoredElsewhere) {
    const fs::path live = folder.path() / "live";
    // A phone registered when the archive is written: where it was then is no configuration, that
    // it has registered is, though no screen looked since.
    database.execute("INSERT INTO endpoints (extension, secret) VALUES ('100', 's');"
                     "INSERT INTO ps_contacts (id, uri, expiration_time, endpoint) VALUES "
                     "('100^3Bsip:100@192.0.2.7:5060', 'sip:100@192.0.2.7:5060', 1999999999, '100')");
    ProcessResult backed = quolix({"backup", archive}, machine("live", database.conninfo()));
    ASSERT_EQ(backed.status, 0) << backed.err;
    EXPECT_TRUE(std::regex_match(
        backed.out, std::regex("database    [0-9]+ bytes from pg_dump\nrecordings  " + (live / "recordings").string() +
                               "\nvoicemail   " + (live / "voicemail").string() + "\nsounds      " +
                               (live / "sounds").string() + "\nquolix.env  " + (live / "quolix.env").string() +
                               "\nwrote " + archive + "\n")))
        << backed.out;
    EXPECT_TRUE(std::regex_match(value("SELECT value FROM settings WHERE key = 'backup_written_at'"),
                                 std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")));

    TestDatabase other{testing::Schema::empty, testing::Login::own_role};
    folder.write("standby/recordings/old.wav", "old");
    ProcessResult asked = quolix({"restore", archive}, machine("standby", other.conninfo()));
    EXPECT_EQ(asked.status, 1);
    EXPECT_NE(asked.out.find("this replaces:\n  the database " + other.name()), std::string::npos) << asked.out;
    EXPECT_TRUE(asked.out.ends_with("run again with --yes to do it\n")) << asked.out;
    EXPECT_EQ(asked.err, "Error: \"nothing was changed\"\n");
    EXPECT_TRUE(fs::exists(folder.path() / "standby/recordings/old.wav"));

    ProcessResult restored = quolix({"restore", "--yes", archive}, machine("standby", other.conninfo()));
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.out.find("recordings  1 files into " + (folder.path() / "standby/recordings").string() +
                                "\nvoicemail   1 files into "),
              std::string::npos)
        << restored.out;
    EXPECT_NE(restored.out.find("\nnext: restart quolix, then "), std::string::npos) << restored.out;
    EXPECT_NE(restored.out.find(" and restart Asterisk (systemctl restart asterisk), "), std::string::npos)
        << "restarted as the guide says: " << restored.out;
    EXPECT_NE(restored.out.find("The phones' registrations did not come back with it: each phone registers again "
                                "within the expiry of its registration, and is not reached until then\n"),
              std::string::npos)
        << restored.out;
    EXPECT_EQ(other.first_text("SELECT value FROM settings WHERE key = 'mail_host'"), "mail.example");
    EXPECT_EQ(other.first_text("SELECT count(*) FROM ps_contacts"), "0") << "the old registration stayed behind";
    EXPECT_EQ(other.first_text("SELECT (registered_at IS NOT NULL)::text FROM endpoints WHERE extension = '100'"), "true")
        << "the Overview does not say that a phone which had registered never did";
    EXPECT_FALSE(fs::exists(folder.path() / "standby/recordings/old.wav"));
    EXPECT_FALSE(fs::exists(folder.path() / "standby/quolix.env"));
}

TEST_F(BackupVerbTest, TheLoadedCopyIsBroughtUpToThisBuildsSchema) {
    struct Case {
        const char* name;
        std::string sql;  // the whole database of the older machine
        int status;
        std::string said;  // the line on standard output, or the error
        std::string language = "en";
    };
    const Case cases[] = {
        {"an empty database", "", 0, "\nmigrated 0001_"},
        {"an empty database, said in German", "", 0, "\nmigriert: 0001_", "de"},
        // A table no migration made is no schema of quolix's: the load rolls back before anything
        // is brought up.
        {"a table of its own", "CREATE TABLE settings (x int);", 1,
         "the SQL of the backup makes the schema public otherwise than the migrations of quolix make it (it holds "
         "column settings x integer"},
    };
    for (const Case& c : cases) {
        TestDatabase older;
        if (!c.sql.empty()) older.execute(c.sql);
        fs::remove(archive);
        ProcessResult backed = quolix({"backup", archive}, machine("live", older.conninfo()));
        ASSERT_EQ(backed.status, 0) << backed.err;
        TestDatabase target{testing::Schema::empty, testing::Login::own_role};
        EnvChanges standby = machine("standby", target.conninfo());
        standby["QUOLIX_LANGUAGE"] = c.language;
        ProcessResult restored = quolix({"restore", archive, "--yes"}, standby);
        EXPECT_EQ(restored.status, c.status) << c.name << restored.err;
        EXPECT_NE((c.status == 0 ? restored.out : restored.err).find(c.said), std::string::npos)
            << c.name << restored.out << restored.err;
    }
}

TEST_F(BackupVerbTest, AFailingPgDumpLeavesNoWorkingFile) {
    folder.write("bin/pg_dump", "#!/bin/sh\necho 'pg_dump: error: connection refused' >&2\nexit 1\n");
    fs::permissions(folder.path() / "bin/pg_dump", fs::perms(0755));
    EnvChanges env = machine("live", database.conninfo());
    env["PATH"] = (folder.path() / "bin").string() + ":" + std::getenv("PATH");
    ProcessResult failed = quolix({"backup", archive}, env);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "pg_dump: error: connection refused\nError: \"pg_dump failed, and said why above\"\n");
    env["QUOLIX_LANGUAGE"] = "de";
    EXPECT_EQ(quolix({"backup", archive}, env).err,
              "pg_dump: error: connection refused\nError: \"pg_dump ist gescheitert und hat oben gesagt, warum\"\n");
    EXPECT_TRUE(testing::files_in(folder.path() / "out").empty());
    EXPECT_EQ(value("SELECT count(*) FROM settings WHERE key = 'backup_written_at'"), "0");
}

TEST_F(BackupVerbTest, RefusalsAndWhatIsNotBuiltYet) {
    struct Case {
        std::vector<std::string> words;
        EnvChanges env;
        int status;
        std::string err;
        bool writes;
    };
    const std::string no_destination =
        "Error: \"no destination is set: QUOLIX_BACKUP_TO in " + (folder.path() / "live/quolix.env").string() +
        ", or QUOLIX_BACKUP_COMMAND for one of your own\"\n";
    EnvChanges standby = machine("live", database.conninfo());
    standby["QUOLIX_STANDBY_FOR"] = "live.example";
    standby["QUOLIX_BACKUP_TO"] = "/mnt/backups";
    const Case cases[] = {
        {{"backup", "--send"}, machine("live", database.conninfo()), 1,
         "Error: \"back up to what? Name the archive.\"\n", false},
        {{"backup", "--check", archive}, machine("live", database.conninfo()), 1, no_destination, false},
        // Written, and not sent: a send asked for and not made fails.
        {{"backup", archive, "--send"}, machine("live", database.conninfo()), 1,
         "Error: \"" + archive + " was written and not sent: no destination is set. Set QUOLIX_BACKUP_TO in " +
             (folder.path() / "live/quolix.env").string() + ", or QUOLIX_BACKUP_COMMAND for one of your own\"\n",
         true},
        {{"backup", archive}, standby, 0, "", false},
        {{"backup", (folder.path() / "missing/x.tar.gz").string()}, machine("live", database.conninfo()), 1,
         "Error: \"cannot write the backup to " + (folder.path() / "missing/x.tar.gz").string() +
             ": there is no folder " + (folder.path() / "missing").string() + "\"\n",
         false},
        {{"restore", "--yes"}, machine("live", database.conninfo()), 1,
         "Error: \"restore what? Name the archive, or --away for the newest one at the destination.\"\n", false},
        {{"restore", archive, "--away"}, machine("live", database.conninfo()), 1, no_destination, false},
        // What is missing is named, not the whole usage printed.
        {{"backup"}, machine("live", database.conninfo()), 1, "Error: \"back up to what? Name the archive.\"\n", false},
        {{"restore"}, machine("live", database.conninfo()), 1,
         "Error: \"restore what? Name the archive, or --away for the newest one at the destination.\"\n", false},
        // An archive that cannot be opened is named with the reason.
        {{"restore", (folder.path() / "out/none.tar.gz").string()}, machine("live", database.conninfo()), 1,
         "Error: \"" + (folder.path() / "out/none.tar.gz").string() + " cannot be read: No such file or directory\"\n",
         false},
    };
    for (const Case& c : cases) {
        fs::remove(archive);
        ProcessResult run = quolix(c.words, c.env);
        EXPECT_EQ(run.status, c.status) << c.words[1] << run.err;
        EXPECT_EQ(run.err, c.err) << c.words[1];
        EXPECT_EQ(fs::exists(archive), c.writes) << c.words[1];
    }
    // An archive sent under a name nobody looks for at the destination is refused before anything
    // is written; without a destination the name does not matter.
    EnvChanges sending = machine("live", database.conninfo());
    sending["QUOLIX_BACKUP_TO"] = (folder.path() / "away").string();
    const std::string odd = (folder.path() / "out/nightly.tar").string();
    ProcessResult odd_name = quolix({"backup", "--send", odd}, sending);
    EXPECT_EQ(odd_name.status, 1);
    EXPECT_TRUE(odd_name.err.starts_with("Error: \"" + odd + " is no name an archive is found by at the destination: "
                                         "restore --away, the keeping of the newest archives and the standby look only "
                                         "for quolix-YYYYMMDD-HHMMSS.tar.gz. Name it so, such as quolix-"))
        << odd_name.err;
    EXPECT_TRUE(odd_name.err.ends_with(".tar.gz; nothing was written\"\n")) << odd_name.err;
    EXPECT_FALSE(fs::exists(odd));

    // In German, as QUOLIX_LANGUAGE says, and German when it says nothing.
    for (const std::optional<std::string>& language : {std::optional<std::string>("de"), std::optional<std::string>()}) {
        EnvChanges german = machine("live", database.conninfo());
        german["QUOLIX_LANGUAGE"] = language;
        german["QUOLIX_ENV_FILE"] = (folder.path() / "no.env").string();
        EXPECT_EQ(quolix({"backup", "--send"}, german).err, "Error: \"Wohin sichern? Nenne die Sicherung.\"\n");
        EXPECT_EQ(quolix({"restore", "--yes"}, german).err,
                  "Error: \"Was wiederherstellen? Nenne die Sicherung, oder --away für die neueste am Ziel.\"\n");
        fs::remove(archive);
        ProcessResult nowhere = quolix({"backup", archive, "--send"}, german);
        EXPECT_EQ(nowhere.status, 1) << "a send asked for and not made fails";
        EXPECT_EQ(nowhere.err, "Error: \"" + archive + " wurde geschrieben und nicht gesendet: Es ist kein Ziel "
                               "eingestellt. Setze QUOLIX_BACKUP_TO in " + (folder.path() / "no.env").string() +
                               ", oder QUOLIX_BACKUP_COMMAND für ein eigenes\"\n");
        EXPECT_TRUE(nowhere.out.starts_with("database    ")) << nowhere.out;
        EXPECT_NE(nowhere.out.find(" Bytes aus pg_dump\n"), std::string::npos) << nowhere.out;
        EXPECT_NE(nowhere.out.find("\n" + archive + " geschrieben\n"), std::string::npos) << nowhere.out;
        ProcessResult asked = quolix({"restore", archive}, german);
        EXPECT_TRUE(asked.out.ends_with("noch einmal mit --yes ausführen, um es zu tun\n")) << asked.out;
        EXPECT_NE(asked.out.find(": geschrieben von quolix "), std::string::npos) << asked.out;
        EXPECT_NE(asked.out.find("\ndas ersetzt:\n  die Datenbank "), std::string::npos) << asked.out;
        EXPECT_NE(asked.out.find("\n  recordings  alles in "), std::string::npos) << asked.out;
        EXPECT_EQ(asked.err, "Error: \"es wurde nichts geändert\"\n");
        german["QUOLIX_BACKUP_TO"] = (folder.path() / "away").string();
        EXPECT_TRUE(quolix({"backup", "--send", odd}, german)
                        .err.starts_with("Error: \"" + odd + " ist kein Name, unter dem eine Sicherung am Ziel gefunden wird"));
    }

    ProcessResult standing = quolix({"backup", archive}, standby);
    EXPECT_EQ(standing.out,
              "standing by for live.example: no copy of this machine is written or sent. The copies here are that "
              "machine's, pulled from /mnt/backups.\n");
}

// An archive root writes is root's alone: where the folder is the service user's, that user could
// neither send nor restore it, and the backup says so.
TEST_F(BackupVerbTest, AnArchiveOnlyRootCanReadIsToldAbout) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root writes an archive that only root can read";
    const fs::path theirs = folder.path() / "theirs";
    fs::create_directories(theirs);
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(theirs.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const std::string there = (theirs / "quolix-20260917-080509.tar.gz").string();
    ProcessResult backed = quolix({"backup", there}, machine("live", database.conninfo()));
    ASSERT_EQ(backed.status, 0) << backed.err;
    EXPECT_NE(backed.err.find(there + " belongs to root, and only root can read it: the service, which runs as nobody "
                                      "(the owner of " + theirs.string() + "), can neither list, send nor restore "
                                      "it. Run backups as that user (runuser -u nobody -- quolix backup …), or give "
                                      "this one to it (chown nobody: " + there + ")"),
              std::string::npos)
        << backed.err;
    // Into a folder of root's own nothing is said.
    ProcessResult own = quolix({"backup", archive}, machine("live", database.conninfo()));
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(own.err.find("belongs to root"), std::string::npos) << own.err;
}

TEST_F(BackupVerbTest, OldWorkingFilesBesideTheArchiveAreSwept) {
    const fs::path out = folder.path() / "out";
    const auto now = fs::file_time_type::clock::now();
    struct Case {
        const char* name;
        std::chrono::hours age;
        bool stays;
    };
    const Case cases[] = {
        {"quolix-20260915-010000.tar.gz.part", std::chrono::hours(48), false},
        {"quolix-20260917-070000.tar.gz.part", std::chrono::hours(1), true},
        {"notes.tar.gz.part", std::chrono::hours(48), true},
        {"quolix-20260915-010000.tar.gz", std::chrono::hours(48), true},
        {"quolix-20260901-010000.tar.gz.part", -std::chrono::hours(48), true},
    };
    for (const Case& c : cases) {
        folder.write(std::string("out/") + c.name, "x");
        fs::last_write_time(out / c.name, now - c.age);
    }
    ProcessResult backed = quolix({"backup", archive}, machine("live", database.conninfo()));
    ASSERT_EQ(backed.status, 0) << backed.err;
    for (const Case& c : cases) EXPECT_EQ(fs::exists(out / c.name), c.stays) << c.name;
}

TEST_F(BackupVerbTest, AFolderThatWillNotTakeTheFilesAfterTheDatabaseIsLoadedKeepsWhatItHad) {
    if (::geteuid() != 0) GTEST_SKIP() << "the restore runs as another user, which only root can arrange";
    ProcessResult backed = quolix({"backup", archive}, machine("live", database.conninfo()));
    ASSERT_EQ(backed.status, 0) << backed.err;
    fs::permissions(folder.path(), fs::perms(0755));
    fs::permissions(archive, fs::perms(0644));

    // The restore runs as nobody, and the recordings folder is root's and sticky: nobody may add
    // to it, and may not move root's old recording out of it.
    const struct passwd* nobody_user = ::getpwnam("nobody");
    if (nobody_user == nullptr) GTEST_SKIP() << "this machine has no user nobody";
    const uid_t nobody = nobody_user->pw_uid;
    const gid_t nobody_group = nobody_user->pw_gid;
    const fs::path standby = folder.path() / "standby";
    folder.write("standby/recordings/old.wav", "old");
    folder.write("standby/voicemail/old.txt", "old");
    folder.write("standby/sounds/old.wav", "old");
    fs::permissions(standby, fs::perms(0755));
    fs::permissions(standby / "recordings", fs::perms(01777));
    for (const char* mine : {"voicemail", "voicemail/old.txt", "sounds", "sounds/old.wav"}) {
        ASSERT_EQ(::chown((standby / mine).c_str(), nobody, nobody_group), 0) << mine;
    }
    TestDatabase other{testing::Schema::empty, testing::Login::own_role};
    EnvChanges env = machine("standby", other.conninfo());
    env["QUOLIX_LANGUAGE"] = std::nullopt;
    ProcessResult restored = testing::run_process(
        {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody), "--regid=" + std::to_string(nobody_group), "--clear-groups",
         testing::quolix_binary(), "restore", archive, "--yes"},
        env);
    EXPECT_EQ(restored.status, 1) << restored.out << restored.err;
    const std::string recordings = fs::canonical(standby / "recordings").string();
    std::vector<std::string> left = testing::files_in(recordings);
    ASSERT_EQ(left.size(), 2u) << restored.err;
    EXPECT_EQ(left[1], "old.wav");
    ASSERT_TRUE(left[0].starts_with(".quolix-restore-")) << left[0];
    const std::string staging = recordings + "/" + left[0];
    EXPECT_EQ(restored.err, "Error: \"Die Datenbank wurde aus " + archive + " geladen, aber " + recordings +
                                " konnte die Dateien der Sicherung nicht aufnehmen (" + recordings +
                                "/old.wav: Die Operation ist nicht erlaubt): Die Dateien, die dort waren, sind wieder "
                                "an ihrem "
                                "Platz, und die Dateien der Sicherung dafür liegen in " + staging + ".\"\n");
    EXPECT_EQ(testing::read_file(fs::path(recordings) / "old.wav"), "old");
    EXPECT_EQ(testing::files_in(staging), std::vector<std::string>{"a.wav"});
    EXPECT_EQ(testing::files_in(standby / "voicemail"), std::vector<std::string>{"default"});
    EXPECT_EQ(testing::files_in(standby / "sounds"), std::vector<std::string>{"s.wav"});
    EXPECT_EQ(other.first_text("SELECT value FROM settings WHERE key = 'mail_host'"), "mail.example");
}

}  // namespace
}  // namespace quolix
