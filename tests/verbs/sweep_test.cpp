// "sweep" run as a process: its one line of counts, the directories it takes from the
// environment, and a database error as the verb's error.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "verb_fixture.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;
using testing::VerbTest;

class SweepVerb : public VerbTest {
protected:
    void SetUp() override { migrate(); }

    ProcessResult sweep(std::optional<std::string> db = std::nullopt) const {
        return testing::run_process({testing::quolix_binary(), "sweep"},
                                    {{"QUOLIX_DB", db.value_or(database.conninfo())},
                                     {"QUOLIX_ENV_FILE", (folder.path() / "quolix.env").string()},
                                     {"QUOLIX_RECORDINGS", (folder.path() / "recordings").string()},
                                     {"QUOLIX_VOICEMAIL", (folder.path() / "voicemail").string()},
                                     {"QUOLIX_LANGUAGE", "en"}});
    }

    TempDir folder;
};

TEST_F(SweepVerb, PrintsItsCountsAndSweepsTheDirectoriesOfTheEnvironment) {
    auto nothing = sweep();
    EXPECT_EQ(nothing.status, 0) << nothing.err;
    EXPECT_EQ(nothing.out, "swept 0 sessions, 0 pairings, 0 calls, 0 recordings, 0 plugins, 0 messages\n");
    EXPECT_EQ(nothing.err, "");

    database.execute(R"(
        INSERT INTO users (username, password_hash) VALUES ('anna', 'x');
        INSERT INTO sessions (fingerprint, user_id, expires_at) VALUES ('old', 1, now() - interval '1 minute');
        INSERT INTO recordings (call_id, file, started_at) VALUES ('c1', 'c1.wav', now() - interval '91 days');
    )");
    const fs::path audio = folder.write("recordings/c1.wav", "RIFF");
    auto swept = sweep();
    EXPECT_EQ(swept.status, 0) << swept.err;
    EXPECT_EQ(swept.out, "swept 1 sessions, 0 pairings, 0 calls, 1 recordings, 0 plugins, 0 messages\n");
    EXPECT_FALSE(fs::exists(audio));
    EXPECT_EQ(value("SELECT count(*) FROM recordings"), "0");
}

// A verb run as every verb test runs its verbs works in the test's own folders: the recording
// swept is the test's, and the machine's spool is never looked at.
TEST_F(SweepVerb, AVerbOfTheTestsSweepsTheTestsOwnFolders) {
    database.execute("INSERT INTO recordings (call_id, file, started_at) VALUES ('c1', 'c1.wav', now() - interval '91 days')");
    fs::create_directories(machine_folder() / "recordings");
    const fs::path audio = machine_folder() / "recordings" / "c1.wav";
    { std::ofstream(audio) << "RIFF"; }
    auto swept = verb({"sweep"});
    EXPECT_EQ(swept.status, 0) << swept.err;
    EXPECT_FALSE(fs::exists(audio)) << swept.out;
}

TEST_F(SweepVerb, ADatabaseErrorIsTheVerbsError) {
    database.execute("ALTER TABLE calls RENAME TO calls_away");
    auto failed = sweep();
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_TRUE(failed.err.starts_with("Error: ")) << failed.err;
    EXPECT_NE(failed.err.find("calls"), std::string::npos) << failed.err;

    auto nowhere = sweep(testing::nowhere_db);
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.out, "");
}

}  // namespace
}  // namespace quolix
