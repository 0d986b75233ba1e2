// "backup --send", "backup --check" and "restore --away" run as processes against a directory
// destination: what they print, what they note in the settings, the tidying there, the standby's
// note, and the mail to the report list once per streak of failed sends.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "snapshot/backup_facts.hpp"
#include "support/smtp_sink.hpp"
#include "support/temp_dir.hpp"
#include "verb_fixture.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::EnvChanges;
using testing::files_in;
using testing::ProcessResult;
using testing::SmtpSink;
using testing::TempDir;
using testing::TestDatabase;
using testing::VerbTest;

constexpr const char* archive_name = "quolix-20260917-080509.tar.gz";

class SendVerbTest : public VerbTest {
protected:
    SendVerbTest() : VerbTest(testing::Login::own_role) {}

    void SetUp() override {
        migrate();
        folder.write("live/recordings/a.wav", "a");
        folder.write("live/voicemail/m.txt", "m");
        folder.write("live/sounds/s.wav", "s");
        fs::create_directories(folder.path() / "out");
        fs::create_directories(folder.path() / "there");
        fs::create_directories(folder.path() / "tmp");
        archive = (folder.path() / "out" / archive_name).string();
        there = (folder.path() / "there").string();
    }

    EnvChanges machine(std::optional<std::string> to) const {
        const fs::path at = folder.path() / "live";
        return on_this_machine({{"QUOLIX_DB", database.conninfo()},
                                {"QUOLIX_RECORDINGS", (at / "recordings").string()},
                                {"QUOLIX_VOICEMAIL", (at / "voicemail").string()},
                                {"QUOLIX_SOUNDS", (at / "sounds").string()},
                                {"QUOLIX_ENV_FILE", (at / "quolix.env").string()},
                                {"QUOLIX_BACKUPS", (folder.path() / "backups").string()},
                                {"QUOLIX_STANDBY_FOR", std::nullopt},
                                {"QUOLIX_BACKUP_COMMAND", std::nullopt},
                                {"QUOLIX_BACKUP_KEEP", "2"},
                                {"QUOLIX_LANGUAGE", "en"},
                                {"TMPDIR", (folder.path() / "tmp").string()},
                                {"QUOLIX_BACKUP_TO", to}});
    }

    ProcessResult quolix(const std::vector<std::string>& words, const EnvChanges& env) const {
        std::vector<std::string> args = {testing::quolix_binary()};
        args.insert(args.end(), words.begin(), words.end());
        return testing::run_process(args, env);
    }

    TempDir folder;
    std::string archive;
    std::string there;
};

// Whoever may write the destination grows the standby's note by truncate to a terabyte that takes
// no room on the disk: it is fetched as it is, holes and all, read no further than a note, and
// taken for none.
TEST_F(SendVerbTest, ANoteGrownByTruncateIsReadNoFurtherThanANote) {
    const fs::path note = folder.write("there/standby-pull.txt", "pulled 2026-09-17T07:00:00Z\narchive x\n");
    ASSERT_EQ(::truncate(note.c_str(), off_t{1} << 40), 0);
    ProcessResult sent = quolix({"backup", archive, "--send"}, machine(there));
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(value("SELECT count(*) FROM settings WHERE key = 'standby_seen_at'"), "0");
    EXPECT_TRUE(files_in(folder.path() / "tmp").empty()) << "the fetched note is gone again";
}

TEST_F(SendVerbTest, SentKeptTidiedAndTheStandbySeen) {
    for (const char* old : {"quolix-20260101-000000.tar.gz", "quolix-20260102-000000.tar.gz",
                            "quolix-20200101-000000.tar.gz.part"}) {
        folder.write(std::string("there/") + old, "old");
    }
    folder.write("there/standby-pull.txt", "pulled 2026-09-17T07:00:00Z\narchive quolix-20260102-000000.tar.gz\n");
    ProcessResult sent = quolix({"backup", archive, "--send"}, machine(there));
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_TRUE(sent.out.ends_with("wrote " + archive + "\nsent to " + there +
                                   "\n1 older ones taken away there\n1 working files taken away there\n"))
        << sent.out;
    EXPECT_EQ(files_in(there), (std::vector<std::string>{"quolix-20260102-000000.tar.gz", archive_name,
                                                         "standby-pull.txt"}));
    EXPECT_EQ(value("SELECT value FROM settings WHERE key = 'standby_seen_at'"), "2026-09-17T07:00:00Z");
    const SendingKeys keys = sending_keys(BackupDirectory{there});
    EXPECT_EQ(value(fmt::format("SELECT value FROM settings WHERE key = '{}'", keys.away_error)), "");
    EXPECT_TRUE(std::regex_match(value(fmt::format("SELECT value FROM settings WHERE key = '{}'", keys.away_at)),
                                 std::regex("[0-9-]{10}T[0-9:]{8}Z")));
    EXPECT_TRUE(files_in(folder.path() / "tmp").empty()) << "the fetched note is gone again";

    // Fetched back for a machine that lost its own.
    TestDatabase other{testing::Schema::empty, testing::Login::own_role};
    EnvChanges away = machine(there);
    away["QUOLIX_DB"] = other.conninfo();
    ProcessResult restored = quolix({"restore", "ignored.tar.gz", "--away", "--yes"}, away);
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_TRUE(restored.out.starts_with(std::string("fetched ") + archive_name + " from " + there + "\n"))
        << restored.out;
    EXPECT_TRUE(fs::exists(folder.path() / "backups" / archive_name));
}

// An archive fetched by a restore as root belongs to the service's user (the environment file's
// owner), as the archives it writes itself do: a later restore as that user reads it.
TEST_F(SendVerbTest, AnArchiveFetchedAsRootIsTheServicesUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
    const struct passwd* service = ::getpwnam("daemon");
    if (service == nullptr) GTEST_SKIP() << "this machine has no user daemon";
    ProcessResult sent = quolix({"backup", archive, "--send"}, machine(there));
    ASSERT_EQ(sent.status, 0) << sent.err;
    const fs::path env_file = folder.write("live/quolix.env", "QUOLIX_LANGUAGE=en\n");
    ASSERT_EQ(::chown(env_file.c_str(), service->pw_uid, service->pw_gid), 0);
    fs::permissions(folder.path(), fs::perms(0755));

    TestDatabase other{testing::Schema::empty, testing::Login::own_role};
    EnvChanges away = machine(there);
    away["QUOLIX_DB"] = other.conninfo();
    ProcessResult restored = quolix({"restore", "--away", "--yes"}, away);
    ASSERT_EQ(restored.status, 0) << restored.err;
    const fs::path fetched = folder.path() / "backups" / archive_name;
    struct stat info {};
    ASSERT_EQ(::stat(fetched.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, service->pw_uid);
    EXPECT_EQ(info.st_gid, service->pw_gid);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    ProcessResult again = testing::run_process(
        {"/usr/bin/setpriv", "--reuid=" + std::to_string(service->pw_uid),
         "--regid=" + std::to_string(service->pw_gid), "--clear-groups", testing::quolix_binary(), "restore",
         fetched.string()},
        away);
    EXPECT_NE(again.out.find(fetched.string() + ": written by quolix "), std::string::npos) << again.out << again.err;
    EXPECT_EQ(again.err, "Error: \"nothing was changed\"\n");
}

// On a terminal the long steps show how far they are, each on a line redrawn in place and wiped
// when the step is done: the trees as they go into the archive, the read-back check, the send, and
// on the way back the fetch, the check, the trees and the database. Through pipes (a cron job, the
// tests above) not one such line is written.
TEST_F(SendVerbTest, ProgressShowsOnATerminalAndNowhereElse) {
    folder.write("live/recordings/long.wav", std::string(300 * 1024, 'x'));
    ProcessResult piped = quolix({"backup", archive, "--send"}, machine(there));
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
    EXPECT_EQ(piped.out.find('\r'), std::string::npos) << piped.out;

    // script(1) gives the command a terminal and copies what it wrote there to its own output.
    auto on_terminal = [&](const std::string& words, const EnvChanges& env) {
        return testing::run_process({"/usr/bin/script", "--quiet", "--return", "--command",
                                     testing::quolix_binary() + " " + words, "/dev/null"},
                                    env);
    };
    const std::string second = (folder.path() / "out" / "quolix-20260918-080509.tar.gz").string();
    ProcessResult backed = on_terminal("backup " + second + " --send", machine(there));
    ASSERT_EQ(backed.status, 0) << backed.out;
    for (const char* line : {"\rrecordings  0 bytes of 300 KiB (0 %)\x1b[K", "\rvoicemail   0 bytes of 1 bytes (0 %)",
                             "\rsounds      0 bytes of 1 bytes (0 %)", "\rchecking    0 bytes of ",
                             "\rsending     0 bytes of "}) {
        EXPECT_NE(backed.out.find(line), std::string::npos) << "no progress line " << line << " in " << backed.out;
    }
    // Each line is wiped before the next line of the backup's own is printed.
    EXPECT_NE(backed.out.find("\r\x1b[Krecordings  " + (folder.path() / "live" / "recordings").string()),
              std::string::npos)
        << backed.out;

    TestDatabase other{testing::Schema::empty, testing::Login::own_role};
    EnvChanges away = machine(there);
    away["QUOLIX_DB"] = other.conninfo();
    ProcessResult restored = on_terminal("restore --away --yes", away);
    ASSERT_EQ(restored.status, 0) << restored.out;
    for (const char* line : {"\rfetching    0 bytes of ", "\rchecking    0 bytes of ",
                             "\rrecordings  0 bytes of 300 KiB (0 %)", "\rdatabase    0 bytes of "}) {
        EXPECT_NE(restored.out.find(line), std::string::npos) << "no progress line " << line << " in " << restored.out;
    }
}

TEST_F(SendVerbTest, FailedSendsMailOncePerStreak) {
    SmtpSink sink;
    database.execute(fmt::format(
        "INSERT INTO settings (key, value) VALUES ('mail_host', '127.0.0.1'), ('mail_port', '{}'), "
        "('mail_from', 'pbx@example.org'), ('mail_tls', 'none'), ('report_mail', 'a@example.org; b@example.org, ,')",
        sink.port()));
    const std::string missing = there + "/unmounted";
    const std::string reason =
        missing + " is not a directory here: a destination that would have to be made is a destination nobody has "
                  "mounted";
    auto send = [&](const std::string& to) { return quolix({"backup", archive, "--send"}, machine(to)); };

    ProcessResult failed = send(missing);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "Error: \"" + archive + " did not reach " + missing + ": " + reason + ". It stays here.\"\n");
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_EQ(value(fmt::format("SELECT value FROM settings WHERE key = '{}'",
                                sending_keys(BackupDirectory{missing}).away_error)),
              reason);
    ASSERT_EQ(sink.mails().size(), 2u);
    EXPECT_EQ(sink.mails()[0].to, std::vector<std::string>{"a@example.org"});
    EXPECT_EQ(sink.mails()[1].to, std::vector<std::string>{"b@example.org"});
    EXPECT_NE(sink.mails()[0].data.find("quolix: the backup did not reach " + missing), std::string::npos);

    EXPECT_EQ(send(missing).status, 1);
    EXPECT_EQ(sink.mails().size(), 2u) << "the same streak mails once";
    EXPECT_EQ(send(there).status, 0);
    EXPECT_EQ(send(missing).status, 1);
    EXPECT_EQ(sink.mails().size(), 2u) << "another destination that works ends no streak of this one";
    fs::create_directories(missing);
    EXPECT_EQ(send(missing).status, 0);
    fs::remove_all(missing);
    EXPECT_EQ(send(missing).status, 1);
    EXPECT_EQ(sink.mails().size(), 4u) << "a send that got there ends the streak";
}

// A reason that ends in a full stop of its own is not followed by a second one.
TEST_F(SendVerbTest, AFailedSendSaysItsReasonWithOneFullStop) {
    const std::string command = "echo the store is full. >&2; exit 3";
    EnvChanges env = machine(there);
    env["QUOLIX_BACKUP_COMMAND"] = command;
    ProcessResult failed = quolix({"backup", archive, "--send"}, env);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "Error: \"" + archive + " did not reach a command of your own: QUOLIX_BACKUP_COMMAND: the "
                          "store is full. It stays here.\"\n");
}

// Run by hand, outside the service's unit, the check judges the destination as the unit lets the
// service see it: a folder the unit keeps read only is refused with what to do, before a file is
// written that the service could never write; named in a drop-in, it takes its file.
TEST_F(SendVerbTest, TheCheckJudgesTheFolderAsTheServicesUnitLetsItWrite) {
    const std::string backups = (folder.path() / "backups").string();
    const fs::path unit = folder.write("systemd/quolix.service", "[Service]\nProtectSystem=strict\nReadWritePaths=-" +
                                                                      backups + "\n");
    EnvChanges env = machine(there);
    env["QUOLIX_SERVICE_FILE"] = unit.string();
    ProcessResult refused = quolix({"backup", "--check"}, env);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Error: \"" + there + " is read only for the service, whatever it is for root: its unit "
              "(ProtectSystem=strict) lets it write only the folders its ReadWritePaths= names. Run quolix install "
              "again, which names the folders of the environment file there, or put ReadWritePaths=-" + there +
              " under [Service] with systemctl edit quolix; then systemctl daemon-reload and systemctl restart quolix.\"\n");
    EXPECT_TRUE(files_in(there).empty());

    folder.write("systemd/quolix.service.d/override.conf", "[Service]\nReadWritePaths=-" + there + "\n");
    ProcessResult taken = quolix({"backup", "--check"}, env);
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_TRUE(taken.out.ends_with("it takes a file, and the file is gone again. Nothing was written here.\n"))
        << taken.out;
}

TEST_F(SendVerbTest, ChecksAndDestinationsThatCannotBeUsed) {
    struct Case {
        std::vector<std::string> words;
        std::optional<std::string> to;
        int status;
        std::string out;
        std::string err;
    };
    const std::string unreadable =
        "QUOLIX_BACKUP_TO is set to an address this cannot read. A directory begins with /; a host is "
        "backup@store.example:/srv/quolix or ssh://backup@store.example:2222/srv/quolix";
    const std::string backups = (folder.path() / "backups").string();
    const Case cases[] = {
        {{"backup", "--check"}, there, 0,
         "checking " + there + "\nit takes a file, and the file is gone again. Nothing was written here.\n", ""},
        {{"backup", "--check"}, std::nullopt, 1, "",
         "Error: \"no destination is set: QUOLIX_BACKUP_TO in " + (folder.path() / "live/quolix.env").string() +
             ", or QUOLIX_BACKUP_COMMAND for one of your own\"\n"},
        {{"backup", "--check"}, "store:/srv/a b", 1, "", "Error: \"" + unreadable + "\"\n"},
        {{"backup", "--check"}, "-oProxyCommand=x:/srv", 1, "", "Error: \"" + unreadable + "\"\n"},
        {{"restore", "--away"}, "store:/srv/$(reboot)", 1, "", "Error: \"" + unreadable + "\"\n"},
        {{"restore", "--away"}, there, 1, "", "Error: \"there is no quolix backup at " + there + "\"\n"},
        {{"backup", archive, "--send"}, "backup@store:/srv/`x`", 1, "",
         "Error: \"" + archive + " was written and is going nowhere: " + unreadable + "\"\n"},
        // A send asked for and not made fails, so that a timer running it hears of it.
        {{"backup", archive, "--send"}, std::nullopt, 1, "",
         "Error: \"" + archive + " was written and not sent: no destination is set. Set QUOLIX_BACKUP_TO in " +
             (folder.path() / "live/quolix.env").string() + ", or QUOLIX_BACKUP_COMMAND for one of your own\"\n"},
    };
    for (const Case& c : cases) {
        ProcessResult run = quolix(c.words, machine(c.to));
        EXPECT_EQ(run.status, c.status) << c.to.value_or("unset") << run.err;
        EXPECT_EQ(run.err, c.err) << c.to.value_or("unset");
        EXPECT_TRUE(run.out.ends_with(c.out)) << c.to.value_or("unset") << ": " << run.out;
    }
    EXPECT_TRUE(files_in(there).empty());
    // A directory on the disk of the local archives is no copy.
    fs::create_directories(backups);
    ProcessResult same = quolix({"backup", "--check"}, machine(backups));
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, "Error: \"" + backups + " is on the same disk as " + backups +
                            ": a copy there dies with the disk it is a copy of. If that is a mount, nothing is "
                            "mounted on it.\"\n");

    // The same refusals in the default language are German throughout.
    const std::string nicht_lesbar =
        "QUOLIX_BACKUP_TO ist auf eine Adresse gesetzt, die hier nicht lesbar ist. Ein Ordner beginnt mit /; ein Host "
        "ist backup@store.example:/srv/quolix oder ssh://backup@store.example:2222/srv/quolix";
    const Case german[] = {
        {{"backup", "--check"}, backups, 1, "",
         "Error: \"" + backups + " liegt auf derselben Platte wie " + backups +
             ": Eine Kopie dort geht mit der Platte unter, von der sie eine Kopie ist. Wenn das ein Einhängepunkt ist, "
             "ist dort nichts eingehängt.\"\n"},
        {{"backup", "--check"}, "store:/srv/a b", 1, "", "Error: \"" + nicht_lesbar + "\"\n"},
        {{"restore", "--away"}, "store:/srv/$(reboot)", 1, "", "Error: \"" + nicht_lesbar + "\"\n"},
        {{"backup", "--check"}, std::nullopt, 1, "",
         "Error: \"es ist kein Ziel eingestellt: QUOLIX_BACKUP_TO in " + (folder.path() / "live/quolix.env").string() +
             ", oder QUOLIX_BACKUP_COMMAND für ein eigenes\"\n"},
        {{"backup", archive, "--send"}, "backup@store:/srv/`x`", 1, "",
         "Error: \"" + archive + " wurde geschrieben und geht nirgendwohin: " + nicht_lesbar + "\"\n"},
    };
    for (const Case& c : german) {
        EnvChanges env = machine(c.to);
        env["QUOLIX_LANGUAGE"] = std::nullopt;
        ProcessResult run = quolix(c.words, env);
        EXPECT_EQ(run.status, c.status) << c.to.value_or("unset") << run.err;
        EXPECT_EQ(run.err, c.err) << c.to.value_or("unset");
    }
}

}  // namespace
}  // namespace quolix
