// "config write" run as a process: the files it writes, their modes, its refusals, and its wait
// for a migration in progress.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "verb_fixture.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::EnvChanges;
using testing::ProcessResult;
using testing::TempDir;
using testing::VerbTest;

// The order counts as much as the names: wrote_lines() joins them as they stand here and the tests
// compare the whole of stderr, so a file the verb writes at another place in the sequence fails
// them.
const std::vector<std::string> file_names = {
    "extensions.conf", "pjsip.conf",  "sorcery.conf", "extconfig.conf", "res_odbc.conf", "odbc.ini",
    "manager.conf",    "voicemail.conf", "features.conf", "logger.conf", "rtp.conf",      "queues.conf", "pjsip_wizard.conf"};

// Printed on a run that still succeeds when the directory is new. With the secret missing as well,
// it comes first and no_secret_refusal follows it.
constexpr const char* unanswered_note =
    "the database did not answer, so this is the dial plan of an installation with nothing in it yet\n";
// Expected where the directory already holds an extensions.conf and the database is out of reach;
// a new directory gets unanswered_note instead.
constexpr const char* unanswered_refusal =
    "Error: \"refusing to write a dial plan the database did not answer for: the files would come out with no "
    "numbers, no groups, no queues and no schedules, and reloading them takes the telephone down\"\n";
// The path at the end is the QUOLIX_ENV_FILE that environment() sets, so the two have to change
// together.
constexpr const char* no_secret_refusal =
    "Error: \"refusing to write a dial plan with no secret: every wake-up would be refused and no sleeping phone "
    "would ring. Set QUOLIX_DIALPLAN_SECRET in the environment or in /nonexistent/quolix.env\"\n";

// The directory is joined as given with a slash added, so "/x/" yields "wrote
// /x//extensions.conf".
std::string wrote_lines(const std::string& directory) {
    std::string out;
    for (const auto& name : file_names) out += "wrote " + directory + "/" + name + "\n";
    return out;
}

// A file that is missing gives 0, which fails a comparison with 0660. The mask drops the file type
// and keeps the permission, setuid, setgid and sticky bits.
unsigned mode_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Gives 0 for a missing file, which also differs from a real inode: a test that looks for a
// changed inode has to show by another check that the file is there.
ino_t inode_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_ino;
}

// Sets the umask of this process, and so of the verbs it starts, for one test.
class ScopedUmask {
public:
    // umask() sets the new mask and returns the previous one in the same call, so there is nothing
    // to read beforehand.
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    // Runs on an early return from a failed ASSERT too, so the mask does not leak into the tests
    // that follow in this process.
    ~ScopedUmask() { ::umask(saved_); }

private:
    mode_t saved_;
};

// Most tests call configure() to fill the database, run the verb to its end with write(), then
// compare its stderr and read the files back. The lock test takes environment() by itself, because
// it has to look at the database while the verb is still running.
class ConfigWrite : public VerbTest {
protected:
    // The two arguments treat nullopt differently: for db it means the test's own database, while
    // for secret it is passed on as no secret at all, a case kept apart from the empty string.
    EnvChanges environment(std::optional<std::string> db, std::optional<std::string> secret) const {
        return on_this_machine({{"QUOLIX_DB", db.value_or(database.conninfo())},
                                {"QUOLIX_ENV_FILE", "/nonexistent/quolix.env"},
                                {"QUOLIX_DIALPLAN_SECRET", secret},
                                {"QUOLIX_AMI_SECRET", "ami-secret-of-the-test"},
                                {"QUOLIX_STANDBY_FOR", std::nullopt},
                                {"QUOLIX_INBOUND_TARGET", std::nullopt},
                                {"QUOLIX_DB_HOST", std::nullopt},
                                {"QUOLIX_DB_PORT", std::nullopt}});
    }

    // By default the database answers and the secret is set, so a test names only what it takes
    // away or adds.
    ProcessResult write(const std::string& directory, std::optional<std::string> db = std::nullopt,
                        std::optional<std::string> secret = "dial-secret", EnvChanges extra = {}) const {
        EnvChanges env = environment(std::move(db), std::move(secret));
        // Assignment replaces an entry environment() already made. An insert would keep the old
        // one, and QUOLIX_STANDBY_FOR, for example, would stay nullopt.
        for (auto& [name, value] : extra) env[name] = value;
        return testing::run_process({testing::quolix_binary(), "config", "write", directory}, env);
    }

    // The UPDATE relies on migrate() having made the voicemail row; without that row it would
    // change nothing and report no error. The two spaces in the display name are deliberate:
    // voicemail.conf is expected to hold "Anna Berg" with one.
    void configure() const {
        migrate();
        database.execute(R"sql(
            INSERT INTO endpoints (extension, display_name, secret) VALUES ('11', 'Anna  Berg', 's');
            INSERT INTO inbound_routes (did, target, announcement, priority, schedule, is_active)
                VALUES ('0301', '11', '', 0, 'Standard', true);
            UPDATE settings SET value = 'all' WHERE key = 'voicemail';
        )sql");
    }

    TempDir temp;
};

TEST_F(ConfigWrite, WritesEveryFileFromTheDatabaseWithMode0660) {
    configure();
    // Under this mask a file merely created with 0660 would come out as 0600, so the mode check
    // below passes only if the verb sets the mode regardless of the umask.
    ScopedUmask mask(077);
    // Neither "new" nor "asterisk" exists yet, so the verb has to make both levels.
    const std::string directory = (temp.path() / "new" / "asterisk").string();

    auto result = write(directory);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, wrote_lines(directory));
    for (const auto& name : file_names) EXPECT_EQ(mode_of(fs::path(directory) / name), 0660u) << name;

    const std::string dial_plan = testing::read_file(fs::path(directory) / "extensions.conf");
    EXPECT_NE(dial_plan.find("exten => 0301,1,Set(QUOLIX_TARGET=11)\n"), std::string::npos) << dial_plan;
    EXPECT_NE(dial_plan.find("exten => s,1,ExecIf($[\"all\" != \"all\"]?Return())\n"), std::string::npos);
    EXPECT_NE(dial_plan.find("\n[globals]\nCURLOPT(userpwd)=quolix:dial-secret\n"), std::string::npos);
    // First and last occurrence are the same place only when there is a single one; the check
    // above has already ruled out that both are npos.
    EXPECT_EQ(dial_plan.find("dial-secret"), dial_plan.rfind("dial-secret")) << "the secret once, in no step";
    EXPECT_EQ(dial_plan.find("secret="), std::string::npos) << "no secret in a URL Asterisk may log";
    EXPECT_NE(testing::read_file(fs::path(directory) / "voicemail.conf").find("\n11 => ,Anna Berg\n"),
              std::string::npos);
    EXPECT_NE(testing::read_file(fs::path(directory) / "sorcery.conf").find("endpoint=realtime,ps_endpoints\n"),
              std::string::npos);
}

TEST_F(ConfigWrite, ReplacesOldFilesAsMode0660) {
    configure();
    const fs::path old_file = temp.write("pjsip.conf", "old text that is longer than nothing\n");
    ::chmod(old_file.c_str(), 0644);
    const ino_t inode_before = inode_of(old_file);

    // A directory given with a trailing slash is printed as given.
    const std::string directory = temp.path().string() + "/";
    auto result = write(directory);
    EXPECT_EQ(result.status, 0) << result.err;
    // The old file was not quolix's: a copy of it is kept, and said, before it is replaced.
    const fs::path copy = temp.path() / "quolix-replaced/pjsip.conf";
    std::string said = wrote_lines(directory);
    const std::string kept_line = (temp.path() / "pjsip.conf").string() +
                                  " was not written by quolix: a copy of it is kept as " + copy.string() + "\n";
    // The note about the copy belongs directly before the line of the file it concerns. The
    // searched text contains the trailing slash of the directory, as in "wrote /x//pjsip.conf",
    // while the note itself names the path with one slash.
    said.insert(said.find("wrote " + directory + "/pjsip.conf"), kept_line);
    EXPECT_EQ(result.err, said);
    EXPECT_EQ(testing::read_file(copy), "old text that is longer than nothing\n");
    EXPECT_NE(result.err.find("//extensions.conf\n"), std::string::npos);
    EXPECT_EQ(mode_of(old_file), 0660u);
    EXPECT_NE(inode_of(old_file), inode_before) << "a new file renamed over the old one, never written through it";
    const std::string text = testing::read_file(old_file);
    EXPECT_EQ(text.find("old text"), std::string::npos);
    EXPECT_NE(text.find("[transport-udp]\n"), std::string::npos);
}

TEST_F(ConfigWrite, AStandbyWritesTheStandbyForms) {
    configure();
    auto result = write(temp.path().string(), std::nullopt, "dial-secret", {{"QUOLIX_STANDBY_FOR", "live.example"}});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string sorcery = testing::read_file(temp.path() / "sorcery.conf");
    EXPECT_EQ(sorcery.find("endpoint=realtime"), std::string::npos) << sorcery;
    // Contacts stay in the database on a standby; only the endpoints are taken out of the realtime
    // mapping.
    EXPECT_NE(sorcery.find("contact=realtime,ps_contacts\n"), std::string::npos);
    EXPECT_EQ(testing::read_file(temp.path() / "extconfig.conf").find("ps_endpoints"), std::string::npos);
}

TEST_F(ConfigWrite, WithoutADatabaseWritesAnEmptyInstallationIntoANewDirectory) {
    const std::string directory = (temp.path() / "fresh").string();
    // The secret keeps its default here, so the unreachable database is the only thing amiss.
    auto result = write(directory, testing::nowhere_db);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, unanswered_note + wrote_lines(directory));
    const std::string dial_plan = testing::read_file(fs::path(directory) / "extensions.conf");
    // The built-in schedule, and the empty settings of an empty plan (not their defaults).
    EXPECT_NE(dial_plan.find("[quolix-schedule-standard]\n"), std::string::npos) << dial_plan;
    // No inbound target: a call from outside hears the closed announcement, never a dial to nobody.
    EXPECT_NE(dial_plan.find("exten => _X.,1,NoOp(quolix: inbound number _X. has no target)\n"
                             "          same => n,Set(QUOLIX_ANNOUNCEMENT=vm-goodbye)\n"
                             "          same => n,Goto(quolix-closed,s,1)\n"),
              std::string::npos)
        << dial_plan;
    EXPECT_NE(dial_plan.find(" same => n,Set(WANT=)\n"), std::string::npos);
}

TEST_F(ConfigWrite, AFolderThatCannotBeWrittenIsNamed) {
    configure();
    TempDir dir;
    // A plain file in the middle of the path stops root as well, which a folder without write
    // permission would not.
    dir.write("blocked", "a file where a folder would be");
    const std::string directory = (dir.path() / "blocked/asterisk").string();
    auto result = write(directory);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: Io(\"" + directory + ": Ist kein Verzeichnis\")\n")
        << "the system's words in the language of the verb's output";
}

TEST_F(ConfigWrite, RefusesAndChangesNothing) {
    struct Case {
        std::string name;
        bool database_answers;
        std::optional<std::string> secret;
        bool holds_dial_plan;
        std::string want_err;
    };
    // The second and the last case lack both database and secret and differ only in the existing
    // dial plan: with one, the database refusal wins and the secret is not mentioned; without one,
    // the note is printed and the secret refusal ends the run.
    const std::vector<Case> cases = {
        {"no database over an existing dial plan", false, "dial-secret", true, unanswered_refusal},
        {"no database and no secret over an existing dial plan", false, std::nullopt, true, unanswered_refusal},
        {"no secret although the database answers", true, std::nullopt, false, no_secret_refusal},
        {"an empty secret", true, "", true, no_secret_refusal},
        {"no database and no secret in a new directory", false, std::nullopt, false,
         std::string(unanswered_note) + no_secret_refusal},
    };
    migrate();
    for (const auto& c : cases) {
        // A new folder for each case, so that nothing left by one can decide the next.
        TempDir dir;
        if (c.holds_dial_plan) dir.write("asterisk/extensions.conf", "kept\n");
        const std::string directory = (dir.path() / "asterisk").string();
        // The explicit std::optional gives both arms a common type, and nullopt selects the test
        // database in environment().
        auto result = write(directory, c.database_answers ? std::nullopt : std::optional(testing::nowhere_db), c.secret);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, c.want_err) << c.name;
        if (c.holds_dial_plan) {
            EXPECT_EQ(testing::read_file(directory + "/extensions.conf"), "kept\n") << c.name;
            // Exactly one entry means that no other configuration file and no working file was
            // left beside the kept one.
            EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1) << c.name;
        } else {
            // The refusal has to come before the directory is made, not just before the first
            // file.
            EXPECT_FALSE(fs::exists(directory)) << c.name;
        }
    }
}

TEST_F(ConfigWrite, WarnsWhenTheManagerLoginGetsTheWellKnownSecret) {
    configure();
    const std::string directory = (temp.path() / "dev-secret").string();
    // The nullopt overrides the secret environment() sets. The run still succeeds, with a warning
    // and the built-in secret in manager.conf.
    auto result = write(directory, std::nullopt, "dial-secret", {{"QUOLIX_AMI_SECRET", std::nullopt}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.err.starts_with("WARNING   no QUOLIX_AMI_SECRET set: ")) << result.err;
    EXPECT_NE(testing::read_file(directory + "/manager.conf").find("secret = quolix-dev-ami"), std::string::npos);
}

TEST_F(ConfigWrite, WaitsWhileAMigrationHoldsTheSchemaLock) {
    configure();
    pqxx::connection holder(database.conninfo());
    pqxx::nontransaction hold(holder);
    // The lock belongs to this session and not to a transaction, so it stays held across the
    // polling queries below until it is released explicitly.
    hold.exec_params("SELECT pg_advisory_lock($1)", schema_lock_key);

    const std::string directory = (temp.path() / "waited").string();
    EnvChanges env = environment(std::nullopt, "dial-secret");
    // Started without waiting for its end, since the verb cannot finish before this test releases
    // the lock.
    Child verb({testing::quolix_binary(), "config", "write", directory}, env);

    // The verb's own session waits on the lock; until it is released nothing is written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool waiting = false;
    while (!waiting && std::chrono::steady_clock::now() < deadline) {
        // pg_locks covers the whole server, so the query keeps to this database and other
        // databases' waits are not counted. NOT granted leaves out the lock held here.
        waiting = hold.exec_params("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted"
                                   " AND database = (SELECT oid FROM pg_database WHERE datname = current_database())")[0][0]
                      .as<int>() > 0;
    }
    // Stops the test if the verb was never seen waiting; the missing directory below would then
    // prove nothing.
    ASSERT_TRUE(waiting) << verb.err();
    EXPECT_FALSE(fs::exists(directory));

    // Only the session that took an advisory lock can release it, hence the same connection.
    hold.exec_params("SELECT pg_advisory_unlock($1)", schema_lock_key);
    ASSERT_EQ(verb.wait_exit(), 0) << verb.err();
    // The full comparison also shows that the wait itself adds no line to the output.
    EXPECT_EQ(verb.err(), wrote_lines(directory));
}

}  // namespace
}  // namespace quolix
