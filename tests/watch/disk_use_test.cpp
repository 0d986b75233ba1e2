#include "watch/disk_use.hpp"

#include <cerrno>
#include <chrono>
#include <fstream>

#include <signal.h>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quolix {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

TEST(DiskUse, ParseDiskUse) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::int64_t> want;
    } cases[] = {
        {"usual output of df -P",
         "Filesystem     1024-blocks      Used Available Capacity Mounted on\n"
         "/dev/sda1        41152736  38272000   2880736      93% /var/spool\n",
         93},
        {"no word ends in a percent sign", "Filesystem 1024-blocks Used\n/dev/sda1 100 50\n", std::nullopt},
        {"the first such word counts, even in the heading", "Use% Capacity\n/dev/sda1 12%\n", std::nullopt},
        {"a heading word with a number", "Cap 50%\n/dev/sda1 93%\n", 50},
        {"tabs and several blanks", "a\t\t 7%   b\n", 7},
        {"a plus sign", "+7%", 7},
        {"a minus sign", "-7%", -7},
        {"two signs", "+-7%", std::nullopt},
        {"a percent sign alone", "%", std::nullopt},
        {"letters before the percent sign", "x93%", std::nullopt},
        {"too large for 64 bits", "9223372036854775808%", std::nullopt},
        {"the largest that fits", "9223372036854775807%", INT64_MAX},
        {"the smallest that fits", "-9223372036854775808%", INT64_MIN},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_disk_use(c.text), c.want) << c.name;
}

// A stand-in for df: a script that prints or does what it is given.
std::string stand_in(const TempDir& dir, const std::string& name, const std::string& body) {
    auto path = dir.write(name, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
}

TEST(DiskUse, ReadsWhatTheProgramPrints) {
    TempDir dir;
    // The directory reaches the program as one argument, whatever it holds.
    const std::string odd = (dir.path() / "a dir; rm -rf x $(y)").string();
    const std::string echo = stand_in(dir, "df-echo", R"sh(test "$1" = "-P" || exit 1
printf 'Filesystem Capacity\n/dev/x %s%%\n' "$(printf '%s' "$2" | wc -c)")sh");
    EXPECT_EQ(read_disk_use_now(odd, {.program = echo}), static_cast<std::int64_t>(odd.size()));

    const std::string failing = stand_in(dir, "df-fails", "echo 'df: no such file' >&2; exit 1");
    EXPECT_EQ(read_disk_use_now(odd, {.program = failing}), std::nullopt);
    EXPECT_EQ(read_disk_use_now(odd, {.program = (dir.path() / "no-such-program").string()}), std::nullopt);

    // The system's own df on a folder that is there gives some percent.
    auto real = read_disk_use_now(dir.path().string());
    ASSERT_TRUE(real.has_value());
    EXPECT_GE(*real, 0);
    EXPECT_LE(*real, 100);
}

// Whether the process is gone: ended and reaped, so not even a zombie is left of it.
bool is_gone(const TempDir& dir, const std::string& pid_file) {
    std::ifstream in(dir.path() / pid_file);
    pid_t pid = 0;
    in >> pid;
    return pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH;
}

// The limits are seconds: a stand-in on a busy machine may take long to start and print, and what
// is checked is that the program is ended, not how quickly.
TEST(DiskUse, AHungProgramIsEndedAtTheLimit) {
    TempDir dir;
    const std::string here = dir.path().string();
    const std::string hung = stand_in(dir, "df-hangs", "echo $$ >'" + here + "/hung.pid'; exec sleep 600");
    const std::string mute_after_print = stand_in(
        dir, "df-lingers", "echo $$ >'" + here + "/lingers.pid'; echo ' 42%'; exec sleep 600 >/dev/null");
    EXPECT_EQ(read_disk_use_now("/", {.program = hung, .limit = 3s}), std::nullopt);
    EXPECT_TRUE(is_gone(dir, "hung.pid"));
    // What it printed before it closed its output counts; the lingering child is ended all the same.
    EXPECT_EQ(read_disk_use_now("/", {.program = mute_after_print, .limit = 5s}), 42);
    EXPECT_TRUE(is_gone(dir, "lingers.pid"));
}

}  // namespace
}  // namespace quolix
