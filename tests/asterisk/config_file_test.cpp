// Writing one configuration file, and the bounded wait for a migration in progress.

#include "asterisk/config_file.hpp"

#include <sys/stat.h>

#include <chrono>

#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include "asterisk/write_config.hpp"
#include "core/migrations.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_database.hpp"

namespace quolix::asterisk {
namespace {

using testing::TempDir;

// Both fields stay zero when the path cannot be read, so a zero inode means that there was no file
// to look at.
struct FileState {
    unsigned mode = 0;
    ino_t inode = 0;
};

// Uses stat, which follows links. The mask 07777 drops the file type bits and keeps the
// permissions with the setuid, setgid and sticky bits, so the result can be compared with 0660
// exactly.
FileState state_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {info.st_mode & 07777, info.st_ino};
}

TEST(WriteConfigFile, EndsEveryFileWholeAndAs0660) {
    TempDir dir;
    // Under 077 a file created with 0660 ends as 0600, so the expected mode appears only if the
    // writer sets it apart from creation. The umask belongs to the whole process, hence the saved
    // value put back at the end.
    const mode_t saved = ::umask(077);
    struct Case {
        std::string name;
        std::optional<std::string> old_text;
        // Applied only together with old_text; the 0 of the first case is never used.
        unsigned old_mode;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a new file under umask 077", std::nullopt, 0, "[general]\nrtpstart = 10000\n"},
        {"a longer old file is truncated", std::string(4096, 'x'), 0644, "short\n"},
        {"an old file with looser bits", "old\n", 0777, "new text\n"},
        {"an empty text", "old\n", 0600, ""},
    };
    for (const auto& c : cases) {
        // Taking the index from the address works because c is a reference into the vector. The
        // files become 0.conf, 1.conf and so on, one new name per case.
        const auto path = dir.path() / (std::to_string(&c - cases.data()) + ".conf");
        if (c.old_text) {
            // chmod is not subject to the umask, so the old file really starts with bits such as
            // 0777.
            dir.write(path.filename().string(), *c.old_text);
            ::chmod(path.c_str(), c.old_mode);
        }
        const FileState before = state_of(path);
        auto written = write_config_file(path, c.text);
        ASSERT_TRUE(written) << c.name << ": " << written.error().text();
        EXPECT_EQ(testing::read_file(path), c.text) << c.name;
        EXPECT_EQ(state_of(path).mode, 0660u) << c.name;
        // A new file renamed over the old one: nobody's open descriptor on the old file writes
        // into what Asterisk reads.
        if (c.old_text) EXPECT_NE(state_of(path).inode, before.inode) << c.name;
        // The files of earlier cases stay in the folder: after the case with index 2 there must be
        // exactly three entries, and a fourth would be a leftover.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}),
                  static_cast<long>(&c - cases.data()) + 1)
            << c.name << ": no working file is left behind";
    }
    ::umask(saved);
}

// Whoever may write Asterisk's folder plants a link at a file's name: nothing outside the folder
// is written, created or handed over, and the link is named in the refusal.
TEST(WriteConfigFile, NeverWritesThroughALink) {
    TempDir dir;
    TempDir outside;
    const auto secret = outside.write("shadow", "root:secret-hash\n");
    ::chmod(secret.c_str(), 0600);
    // The test never creates this path, so it can exist only if a write went through the dangling
    // link.
    const auto missing = outside.path() / "made-by-the-link";
    struct Case {
        std::string name;
        std::filesystem::path link_to;
    };
    const std::vector<Case> cases = {
        {"a link to a file outside", secret},
        {"a link whose target is missing", missing},
        {"a link to a folder", outside.path()},
    };
    for (const auto& c : cases) {
        const auto path = dir.path() / "rtp.conf";
        // Removes the link of the case before and not its target; in the first round there is
        // nothing to remove, which is no error.
        std::filesystem::remove(path);
        std::filesystem::create_symlink(c.link_to, path);
        auto written = write_config_file(path, "[general]\n");
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error().text(), "a symbolic link, which is never written through") << c.name;
        EXPECT_TRUE(std::filesystem::is_symlink(path)) << c.name;
        EXPECT_EQ(testing::read_file(secret), "root:secret-hash\n") << c.name;
        EXPECT_EQ(state_of(secret).mode, 0600u) << c.name;
        EXPECT_FALSE(std::filesystem::exists(missing)) << c.name;
        // The single entry is the link itself.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.name;
    }
}

TEST(WriteConfigFile, GivesTheSystemsErrorWhenItCannotOpen) {
    TempDir dir;
    // Only the end of the text is compared, because a prefix stands before the system's message
    // here, unlike in the folder case below.
    auto missing = write_config_file(dir.path() / "no-such-folder" / "x.conf", "text");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), Error::Kind::io);
    EXPECT_TRUE(missing.error().text().ends_with(": No such file or directory")) << missing.error().text();

    auto a_folder = write_config_file(dir.path(), "text");
    ASSERT_FALSE(a_folder);
    EXPECT_EQ(a_folder.error().text(), "Is a directory");
}

TEST(WaitForMigrations, GivesUpAfterItsLimitAndWhenNothingAnswers) {
    testing::TestDatabase database;
    testing::ScopedEnv env;
    // The wait takes no connection, so this variable is what leads it to the test database.
    env.set("QUOLIX_DB", database.conninfo());

    // An advisory lock belongs to its session, and the same session could take it again without
    // waiting. The holder is therefore a connection of its own that stays open during the wait.
    pqxx::connection holder(database.conninfo());
    pqxx::nontransaction hold(holder);
    hold.exec_params("SELECT pg_advisory_lock($1)", schema_lock_key);
    auto started = std::chrono::steady_clock::now();
    wait_for_migrations(std::chrono::seconds(1));
    auto waited = std::chrono::steady_clock::now() - started;
    // The lower bound leaves 100 ms of slack under the one-second limit; the upper one is wide for
    // slow machines and only shows that the wait ends.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(20));

    // Only the session that holds the lock can release it, so this runs on the same connection.
    hold.exec_params("SELECT pg_advisory_unlock($1)", schema_lock_key);
    started = std::chrono::steady_clock::now();
    wait_for_migrations();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

    env.set("QUOLIX_DB", "host=127.0.0.1 port=1 dbname=nowhere connect_timeout=2");
    wait_for_migrations();  // nothing to wait for and nothing thrown
}

}  // namespace
}  // namespace quolix::asterisk
