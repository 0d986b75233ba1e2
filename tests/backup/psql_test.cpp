// The settings read and written through psql, against the test cluster.

#include "backup/psql.hpp"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "backup_fixture.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

using testing::Machine;
using testing::Schema;

// Port 1 stands in for a database that cannot be reached; connect_timeout counts seconds, so even
// a connection that gets no answer fails soon instead of hanging the test.
constexpr const char* nowhere = "host=127.0.0.1 port=1 dbname=nowhere connect_timeout=2";

TEST(PsqlSettings, EveryValueIsReadWholeAndNoneCanPoseAsAnotherKey) {
    Machine machine{Schema::migrated};
    // Each row breaks a different naive way of reading. Splitting at every '=' would cut "a=b=c"
    // short, and splitting at line ends would turn the second line of 'injected' into a mail_host
    // of its own, replacing mail.example.
    machine.database.execute(
        "INSERT INTO settings (key, value) VALUES ('mail_host', 'mail.example'), ('equals', 'a=b=c'), "
        "('blanks', '  two before'), ('injected', E'x\\nmail_host=evil.example'), ('empty', ''), "
        "(' spaced ', 'v'), ('quote', 'say \"hi\", then go'), ('crlf', E'one\\r\\ntwo')");
    auto settings = read_settings_by_psql(machine.sources());
    EXPECT_EQ(settings["mail_host"], "mail.example");
    EXPECT_EQ(settings["equals"], "a=b=c");
    EXPECT_EQ(settings["blanks"], "  two before");
    EXPECT_EQ(settings["injected"], "x\nmail_host=evil.example");
    EXPECT_EQ(settings["quote"], "say \"hi\", then go");
    EXPECT_EQ(settings["crlf"], "one\r\ntwo");
    // The key was stored as ' spaced ' and comes back without its blanks, while the leading blanks
    // of a value, as in 'blanks', are kept.
    EXPECT_EQ(settings["spaced"], "v");
    // Presence has to be asked first: operator[] creates a missing key with an empty value, so the
    // comparison below would pass even if the row had been lost.
    ASSERT_TRUE(settings.count("empty"));
    EXPECT_EQ(settings["empty"], "");

    BackupSources unreachable = machine.sources();
    unreachable.db = nowhere;
    EXPECT_TRUE(read_settings_by_psql(unreachable).empty());
}

TEST(PsqlSettings, WrittenPairsRoundTripAndAFailedOneSaysSo) {
    Machine machine{Schema::migrated};
    // The quote, line end and closing bracket would finish an SQL literal early if the value were
    // pasted into the statement as it is.
    write_setting_by_psql(machine.sources(), {{"backup_written_at", "2026-09-17T08:05:09Z"},
                                              {"odd", "it's\n'); DROP TABLE settings; --"}});
    // Writing an existing key again replaces its value, and 'odd', which this call does not name,
    // stays as it was.
    write_setting_by_psql(machine.sources(), {{"backup_written_at", "2026-09-18T08:05:09Z"}});
    auto settings = read_settings_by_psql(machine.sources());
    EXPECT_EQ(settings["backup_written_at"], "2026-09-18T08:05:09Z");
    EXPECT_EQ(settings["odd"], "it's\n'); DROP TABLE settings; --");

    BackupSources unreachable = machine.sources();
    unreachable.db = nowhere;
    ::testing::internal::CaptureStderr();
    // Two pairs show that a failure on the first does not keep the second from being reported. The
    // messages are searched for rather than compared whole, because psql's own complaint is
    // captured with them.
    write_setting_by_psql(unreachable, {{"a", "1"}, {"b", "2"}});
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not write down a: psql failed, and said why above\n"), std::string::npos) << said;
    EXPECT_NE(said.find("could not write down b: psql failed, and said why above\n"), std::string::npos) << said;
}

TEST(PsqlSettings, OutputIsTrimmedAndAMissingPsqlIsNamed) {
    Machine machine{Schema::empty};
    // run_psql trims its answer, so blanks that matter, like those read_settings_by_psql keeps,
    // cannot be taken from it directly.
    auto answer = run_psql(machine.database.conninfo(), {"-c", "SELECT '  padded  '"});
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(*answer, "padded");

    // Declared after the machine, so PATH changes only once the database is set up, and env is
    // destroyed before machine.
    testing::ScopedEnv env;
    env.set("PATH", "/nonexistent");
    auto missing = run_psql(machine.database.conninfo(), {"-c", "SELECT 1"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "running psql: No such file or directory");
}

// Run from a folder the tools cannot find their way back to (root's home for a `runuser -u quolix`
// run from there; here one that is gone), psql complains of nothing and does its work: the tools
// start in a folder every user can enter.
TEST(PsqlSettings, ToolsRunFromAFolderTheyCannotEnterSayNothingAboutIt) {
    Machine machine{Schema::migrated};
    testing::TempDir folders;
    // Asked while the folder still exists: current_path() throws once the working folder is gone.
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path gone = folders.path() / "gone";
    std::filesystem::create_directories(gone);
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);

    ::testing::internal::CaptureStderr();
    write_setting_by_psql(machine.sources(), {{"backup_written_at", "2026-12-16T03:00:00Z"}});
    const std::map<std::string, std::string> settings = read_settings_by_psql(machine.sources());
    const Status restrict = check_psql_restrict(Language::english);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The working folder belongs to the whole process, so it is put back before the checks, one of
    // which, at(), throws if the key is missing.
    std::filesystem::current_path(before);

    EXPECT_EQ(said, "");
    EXPECT_EQ(settings.at("backup_written_at"), "2026-12-16T03:00:00Z");
    EXPECT_TRUE(restrict) << restrict.error().text();
}

TEST(KnowsRestrict, TheReleasesThatKnowItAndTheOnesBefore) {
    struct Case {
        const char* says;
        // Empty means no version could be read, which is kept apart from a release known to lack
        // it.
        std::optional<bool> knows;
    } cases[] = {
        {"psql (PostgreSQL) 15.18 (Debian 15.18-0+deb12u1)\n", true},
        {"psql (PostgreSQL) 15.14", true},
        {"psql (PostgreSQL) 15.13", false},
        {"psql (PostgreSQL) 16.10", true},
        {"psql (PostgreSQL) 16.9", false},
        {"psql (PostgreSQL) 17.6", true},
        {"psql (PostgreSQL) 17.5 (Ubuntu 17.5-1)", false},
        {"psql (PostgreSQL) 14.19", true},
        {"psql (PostgreSQL) 14.18", false},
        {"psql (PostgreSQL) 13.22", true},
        {"psql (PostgreSQL) 12.22", false},
        {"psql (PostgreSQL) 18.0", true},
        {"psql (PostgreSQL) 18beta2", false},
        {"psql (PostgreSQL) 18rc1", true},
        {"psql (PostgreSQL) 19devel", true},
        {"psql (PostgreSQL) 17", false},
        {"psql (PostgreSQL) 9.6.24", false},
        {"psql (PostgreSQL)", std::nullopt},
        {"", std::nullopt},
    };
    // The minor number is compared as a number within its major: 16.10 knows it and 16.9 does not,
    // though as text "9" sorts after "10". A bare "17" counts as too old, and 12.22 fails where
    // 13.22 passes.
    for (const Case& c : cases) EXPECT_EQ(knows_restrict(c.says), c.knows) << c.says;
}

}  // namespace
}  // namespace quolix
