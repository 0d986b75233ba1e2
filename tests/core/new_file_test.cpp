// The one writer of files: a working file made exclusively beside the target, 0600, renamed over
// the name; nothing written through a link, nothing written into a file somebody else made.

#include "core/new_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::files_in;
using testing::read_file;
using testing::TempDir;

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(NewFile, WritesANewFileAndRenamesItOverTheName) {
    TempDir dir;
    const fs::path target = dir.path() / "extensions.conf";
    dir.write("extensions.conf", "the old text\n");
    // Somebody reading the old file keeps reading the old file: it is replaced, not written into.
    const int reader = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    ASSERT_TRUE(write_new_file(target, "the new text\n"));
    EXPECT_EQ(read_file(target), "the new text\n");
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"extensions.conf"}) << "no working file is left";
    char old[64] = {};
    EXPECT_EQ(std::string(old, static_cast<std::size_t>(::read(reader, old, sizeof old))), "the old text\n");
    ::close(reader);

    // The mode asked for is set on the open file before it takes the name.
    ASSERT_TRUE(write_new_file(target, "readable\n", 0644));
    EXPECT_EQ(mode_of(target), 0644u);
    EXPECT_EQ(read_file(target), "readable\n");
}

TEST(NewFile, TheWorkingFileIsMadeExclusivelyAndPrivately) {
    TempDir dir;
    const fs::path target = dir.path() / "key.pem";
    {
        auto file = NewFile::create(target);
        ASSERT_TRUE(file) << file.error().text();
        EXPECT_EQ(file->working().parent_path(), dir.path()) << "beside the target, so that the rename stays there";
        EXPECT_EQ(mode_of(file->working()), 0600u);
        EXPECT_FALSE(fs::exists(target)) << "nothing takes the name before finish";
    }
    EXPECT_TRUE(files_in(dir.path()).empty()) << "a working file never finished is removed";

    // A working name that is there already is refused and left as it stands: a file somebody made,
    // a link to another file, a link to nothing.
    dir.write("victim", "not ours\n");
    dir.write("made.new", "somebody's\n");
    fs::create_symlink(dir.path() / "victim", dir.path() / "link.new");
    fs::create_symlink(dir.path() / "nothing-yet", dir.path() / "dangling.new");
    for (const char* taken : {"made.new", "link.new", "dangling.new"}) {
        auto refused = NewFile::create(target, taken);
        ASSERT_FALSE(refused) << taken;
        EXPECT_EQ(refused.error().text(), (dir.path() / taken).string() + ": File exists") << taken;
    }
    EXPECT_EQ(read_file(dir.path() / "made.new"), "somebody's\n");
    EXPECT_EQ(read_file(dir.path() / "victim"), "not ours\n");
    EXPECT_FALSE(fs::exists(dir.path() / "nothing-yet")) << "nothing is made where the dangling link points";

    auto nowhere = write_new_file(dir.path() / "missing" / "x.conf", "text");
    ASSERT_FALSE(nowhere);
    EXPECT_TRUE(nowhere.error().text().starts_with((dir.path() / "missing").string() + "/"))
        << "the working file that could not be made is named: " << nowhere.error().text();
}

// A link at the target's name is replaced by the new file; the file it pointed to is not touched.
TEST(NewFile, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
    TempDir dir;
    dir.write("elsewhere/passwd", "root:x:0:0\n");
    fs::create_symlink(dir.path() / "elsewhere" / "passwd", dir.path() / "manager.conf");
    ASSERT_TRUE(write_new_file(dir.path() / "manager.conf", "[general]\n"));
    EXPECT_FALSE(fs::is_symlink(dir.path() / "manager.conf"));
    EXPECT_EQ(read_file(dir.path() / "manager.conf"), "[general]\n");
    EXPECT_EQ(read_file(dir.path() / "elsewhere" / "passwd"), "root:x:0:0\n");
}

// Two writers of one name at once each write a working file of their own: every write lands
// whole, and the name holds one of them, never a mix.
TEST(NewFile, TwoWritersAtOnceNeverMeet) {
    TempDir dir;
    const fs::path target = dir.path() / "account.key";
    const std::string first(64 * 1024, 'a');
    const std::string second(3, 'b');
    constexpr int rounds = 200;
    std::vector<std::string> failures;
    std::mutex failed;
    auto write = [&](const std::string& text) {
        for (int i = 0; i < rounds; ++i) {
            if (Status written = write_new_file(target, text); !written) {
                std::lock_guard lock(failed);
                failures.push_back(written.error().text());
            }
        }
    };
    std::thread one(write, first);
    std::thread two(write, second);
    one.join();
    two.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " writes failed, the first: " << failures.front();
    const std::string now = read_file(target);
    EXPECT_TRUE(now == first || now == second) << "a mix of " << now.size() << " bytes";
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"account.key"}) << "no working file is left";
}

}  // namespace
}  // namespace quolix
