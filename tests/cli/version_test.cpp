// The program run as a process: exit statuses and what goes to standard output and error.

#include <gtest/gtest.h>

#include "support/process.hpp"

namespace quolix {
namespace {

using testing::quolix_binary;
using testing::run_process;

TEST(Cli, VersionPrintsTheVersionTextOnStandardOutput) {
    for (std::vector<std::string> words : {std::vector<std::string>{"version"}, {"--version"}, {"--version", "more"}}) {
        std::vector<std::string> args = {quolix_binary()};
        args.insert(args.end(), words.begin(), words.end());
        auto result = run_process(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "0.0.20260917.308\n");
        EXPECT_EQ(result.err, "");
    }
}

TEST(Cli, UnlockAddressWithoutAddressPrintsUsageAndEndsWithOne) {
    // The database is never touched: it points nowhere.
    auto result = run_process({quolix_binary(), "user", "unlock", "--address"},
                              {{"QUOLIX_DB", "host=127.0.0.1 port=1 dbname=nowhere connect_timeout=1"}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "quolix user unlock --address <address>\n");
}

TEST(Cli, HelpAndMistypedCommandLinesPrintTheUsageAndStartNoService) {
    // The database points at a port nobody listens on: a command line that tried to serve would
    // say so on standard error ("database", "listening") instead of printing the usage.
    const testing::EnvChanges nowhere = {{"QUOLIX_DB", "host=127.0.0.1 port=1 dbname=nowhere connect_timeout=1"}};
    struct Case {
        std::vector<std::string> words;
        int status;
        bool on_out;
    };
    const Case cases[] = {
        {{"--help"}, 0, true},
        {{"help"}, 0, true},
        {{"frobnicate"}, 2, false},
        // A word that is no verb's; a verb short of its word names that word instead (tests/verbs).
        {{"user", "list", "x"}, 2, false},
        {{"serve", "now"}, 2, false},
        {{"Version"}, 2, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {quolix_binary()};
        args.insert(args.end(), c.words.begin(), c.words.end());
        auto result = run_process(args, nowhere, "", std::chrono::seconds(20));
        const std::string& usage = c.on_out ? result.out : result.err;
        const std::string& other = c.on_out ? result.err : result.out;
        EXPECT_EQ(result.status, c.status) << c.words[0] << ": " << result.err;
        EXPECT_TRUE(usage.starts_with("usage: quolix [serve]")) << c.words[0] << ": " << usage;
        EXPECT_EQ(other, "") << c.words[0];
        // Every verb is listed with its arguments.
        for (const char* verb : {"user add <name> [--admin]", "user unlock <name>", "pair <name>", "plugin <name>",
                                 "config write <directory>", "backup [--send]", "restore <archive>", "restore --away",
                                 "sweep", "takeover", "install", "openapi", "version"}) {
            EXPECT_NE(usage.find(verb), std::string::npos) << verb;
        }
    }
}

TEST(Cli, ARuntimeThatCannotBeBuiltEndsWithStatus101) {
    // Every thread asks for a stack of 4 GiB, in a process allowed 2 GiB of address space: the
    // program loads, and no thread of the runtime can be made.
    auto result = run_process(
        {"/usr/bin/prlimit", "--stack=4294967296", "--as=2147483648", quolix_binary(), "version"});
    EXPECT_EQ(result.status, 101) << result.err;
    EXPECT_TRUE(result.err.starts_with("Failed building the Runtime: ")) << result.err;
    EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace quolix
