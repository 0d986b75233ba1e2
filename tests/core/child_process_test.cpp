// Running other programs: argument vectors without a shell, input fed while both outputs are read,
// the environment a child is given, and the failures of starting and of feeding.

#include "core/child_process.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

// Input in pieces of `piece` bytes until `total` bytes were given.
ChildInput pieces_of(std::size_t piece, std::size_t total) {
    auto given = std::make_shared<std::size_t>(0);
    return [=]() -> Result<std::string> {
        std::size_t n = std::min(piece, total - *given);
        std::string out(n, static_cast<char>('a' + (*given / piece) % 26));
        *given += n;
        return out;
    };
}

TEST(ChildProcess, AChildThatPrintsAsMuchAsItReadsNeverStalls) {
    // Far more than a pipe holds, in both directions at once.
    constexpr std::size_t total = 8 * 1024 * 1024;
    auto outcome = run_child({.program = "cat", .input = pieces_of(100 * 1000, total)});
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_TRUE(outcome->succeeded);
    ASSERT_EQ(outcome->out.size(), total);
    EXPECT_EQ(outcome->out.substr(0, 3), "aaa");
    EXPECT_EQ(outcome->out.substr(total - 1), std::string(1, static_cast<char>('a' + (total / 100000) % 26)));
}

TEST(ChildProcess, ArgumentsAndEnvironmentReachTheChildAsGiven) {
    auto echoed = run_child({.program = "printf", .arguments = {"%s|", "a b", "$HOME", "'; rm -rf /"}});
    ASSERT_TRUE(echoed) << echoed.error().text();
    EXPECT_EQ(echoed->out, "a b|$HOME|'; rm -rf /|");

    auto env = run_child({.program = "printenv", .arguments = {"QUOLIX_CHILD_SECRET"},
                          .environment = {{"QUOLIX_CHILD_SECRET", "s3cret"}}});
    ASSERT_TRUE(env);
    EXPECT_EQ(env->out, "s3cret\n");

    // Without input, standard input is empty rather than this process's own.
    auto empty = run_child({.program = "cat"});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->out, "");
}

TEST(ChildProcess, StatusesAndStandardError) {
    auto failed = run_child({.program = "ls", .arguments = {"/no/such/place"}});
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->succeeded);
    EXPECT_EQ(failed->status, 2);
    EXPECT_NE(first_nonblank_line(failed->err).find("/no/such/place"), std::string::npos);

    auto discarded = run_child({.program = "ls", .arguments = {"/no/such/place"}, .errors = ChildErrors::discard});
    ASSERT_TRUE(discarded);
    EXPECT_EQ(discarded->err, "");

    auto missing = run_child({.program = "quolix-no-such-program"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "running quolix-no-such-program: No such file or directory");
}

TEST(ChildProcess, AFailingInputKillsTheChildInsteadOfEndingItsInput) {
    int calls = 0;
    // sort prints nothing before its input ends: an early end would show as output.
    auto outcome = run_child({.program = "sort", .input = [&calls]() -> Result<std::string> {
                                  if (calls++ == 0) return std::string("b\na\n");
                                  return Error::io("the archive broke off");
                              }});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text(), "the archive broke off");
}

TEST(ChildProcess, FirstNonblankLine) {
    EXPECT_EQ(first_nonblank_line("\n  \n  why it failed \nmore"), "why it failed");
    EXPECT_EQ(first_nonblank_line(" \n\t\n"), "");
}

}  // namespace
}  // namespace quolix
