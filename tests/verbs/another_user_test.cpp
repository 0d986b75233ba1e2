// The verbs run by a user who is not root and cannot read the environment file: they say so and
// how to run them, instead of a sentence that blames a variable which is set.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "verb_fixture.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;

class AnotherUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "only root can run a verb as another user";
        if (::getpwnam("nobody") == nullptr) GTEST_SKIP() << "there is no user nobody here";
        if (testing::run_process(as_nobody_args({"/usr/bin/test", "-x", testing::quolix_binary()})).status != 0) {
            GTEST_SKIP() << "nobody cannot reach the program under test";
        }
        // A folder everybody may enter, holding root's environment file that only root can read.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        env_file = dir.write("quolix.env", "QUOLIX_DB=host=127.0.0.1 port=1 dbname=nowhere connect_timeout=2\n");
        fs::permissions(env_file, fs::perms::owner_read | fs::perms::owner_write);
    }

    // The words run under the user nobody, without root's groups.
    static std::vector<std::string> as_nobody_args(const std::vector<std::string>& words) {
        const struct passwd* nobody = ::getpwnam("nobody");
        std::vector<std::string> args = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                                         "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
        args.insert(args.end(), words.begin(), words.end());
        return args;
    }

    ProcessResult as_nobody(const std::vector<std::string>& words) const {
        std::vector<std::string> args = {testing::quolix_binary()};
        args.insert(args.end(), words.begin(), words.end());
        return testing::run_process(as_nobody_args(args), {{"QUOLIX_ENV_FILE", env_file.string()},
                                                           {"QUOLIX_DB", std::nullopt},
                                                           {"QUOLIX_LANGUAGE", "en"}});
    }

    TempDir dir;
    fs::path env_file;
};

TEST_F(AnotherUser, IsToldWhoOwnsTheEnvironmentFileAndHowToMendIt) {
    ProcessResult paired = as_nobody({"pair", "anna"});
    EXPECT_EQ(paired.status, 1);
    const std::string told = "the environment file " + env_file.string() +
                             " belongs to root with mode 600, so user nobody cannot read it (Permission denied)";
    EXPECT_NE(paired.err.find("WARNING   " + told + " and quolix pair goes on without its values: give the file to "
                              "the user the service runs as (as root: chown quolix: " + env_file.string() +
                              ", where quolix is that user), then run the verb as that user (runuser -u quolix -- "
                              "quolix pair …) or as root\n"),
              std::string::npos)
        << paired.err;
    // The database's failure does not claim that QUOLIX_DB is set nowhere.
    EXPECT_EQ(paired.err.find("is set neither in the environment nor in"), std::string::npos) << paired.err;
    EXPECT_NE(paired.err.find("The " + told.substr(4) + " and QUOLIX_DB was not found in it"), std::string::npos)
        << paired.err;

    // A file given to a user who is not the one running the verb: that user is named, not the chown.
    const struct passwd* daemon = ::getpwnam("daemon");
    if (daemon == nullptr) GTEST_SKIP() << "there is no user daemon here";
    ASSERT_EQ(::chown(env_file.c_str(), daemon->pw_uid, daemon->pw_gid), 0);
    paired = as_nobody({"pair", "anna"});
    EXPECT_NE(paired.err.find("WARNING   the environment file " + env_file.string() +
                              " belongs to daemon with mode 600, so user nobody cannot read it (Permission denied) and "
                              "quolix pair goes on without its values: run the verb as daemon, who owns the file "
                              "(runuser -u daemon -- quolix pair …), or as root\n"),
              std::string::npos)
        << paired.err;
}

// The service started as a user who cannot read its environment file: whether the values reached
// it through the unit decides what the start says.
TEST_F(AnotherUser, TheStartSaysWhetherTheUnitPassedTheFilesValues) {
    const std::string told = "WARNING   the environment file " + env_file.string() +
                             " belongs to root with mode 600, so user nobody cannot read it (Permission denied)";
    std::vector<std::string> serve = {testing::quolix_binary(), "serve"};
    ProcessResult alone = testing::run_process(
        as_nobody_args(serve), {{"QUOLIX_ENV_FILE", env_file.string()}, {"QUOLIX_DB", std::nullopt},
                                {"QUOLIX_HTTP_ADDR", std::nullopt}, {"QUOLIX_LANGUAGE", std::nullopt},
                                {"QUOLIX_ASTERISK_SOUNDS", std::nullopt}});
    EXPECT_NE(alone.err.find(told + ", so none of its values are used: give the file to the service's user (chown "
                             "nobody: " + env_file.string() + ") or start the service from a unit that names it in "
                             "EnvironmentFile=\n"),
              std::string::npos)
        << alone.err;
    // As systemd starts it: the file's values are in the process's environment.
    ProcessResult passed = testing::run_process(
        as_nobody_args(serve), {{"QUOLIX_ENV_FILE", env_file.string()},
                                {"QUOLIX_DB", "host=127.0.0.1 port=1 dbname=nowhere connect_timeout=2"},
                                {"QUOLIX_HTTP_ADDR", std::nullopt}, {"QUOLIX_LANGUAGE", std::nullopt}});
    EXPECT_NE(passed.err.find(told + ": the service runs on the values its unit passed it at start, but a change to "
                              "the file reaches it only at its next restart, and a verb run as nobody goes without "
                              "them. Give the file to the service's user: chown nobody: " + env_file.string() + "\n"),
              std::string::npos)
        << passed.err;
    EXPECT_EQ(passed.err.find("none of its values are used"), std::string::npos) << passed.err;
}

TEST_F(AnotherUser, InstallSaysItNeedsRoot) {
    ProcessResult installed = as_nobody({"install", "--sip-domain", "pbx.example", "--admin", "anna"});
    EXPECT_EQ(installed.status, 1);
    EXPECT_EQ(installed.err.substr(installed.err.find("Error: ")),
              "Error: \"install writes Asterisk's configuration, the service's unit and the environment file, which "
              "only root may: run it as root\"\n");
    // Its options are still there to read.
    EXPECT_EQ(as_nobody({"install", "--help"}).status, 0);
}

}  // namespace
}  // namespace quolix
