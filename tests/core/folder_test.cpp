#include "core/folder.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include <gtest/gtest.h>

#include "core/new_file.hpp"
#include "support/deep_folders.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::files_in;
using testing::read_file;

// A folder anybody may write, as a folder in Asterisk's group is to its members.
fs::path shared_folder(const TempDir& dir, const std::string& name) {
    const fs::path folder = dir.path() / name;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0777));
    return folder;
}

TEST(Folder, ALinkIsFollowedOnlyWhereNobodyElseCouldHavePutIt) {
    TempDir dir;
    dir.write("real/spool/msg.txt", "kept");
    const fs::path shared = shared_folder(dir, "shared");
    fs::create_directory_symlink(dir.path() / "real", shared / "spool-home");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "own-link");
    // A folder that only another user may write, and a sticky folder everybody may write (as
    // /tmp), holding that user's link and this one's. Only root gives them away.
    const bool root = ::geteuid() == 0;
    const struct passwd* nobody = ::getpwnam("nobody");
    const bool others = root && nobody != nullptr;
    const fs::path theirs = dir.path() / "theirs";
    const fs::path sticky = dir.path() / "sticky";
    if (others) {
        fs::create_directories(theirs);
        fs::create_directory_symlink(dir.path() / "real", theirs / "spool-home");
        ASSERT_EQ(::chown(theirs.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        fs::create_directories(sticky);
        fs::permissions(sticky, fs::perms(01777));
        fs::create_directory_symlink(dir.path() / "real", sticky / "their-link");
        ASSERT_EQ(::lchown((sticky / "their-link").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        fs::create_directory_symlink(dir.path() / "real", sticky / "own-link");
    }

    struct Case {
        const char* name;
        fs::path path;
        bool opens;
        std::string named;  // what a refusal names
        bool needs_others = false;
    } cases[] = {
        {"a plain path", dir.path() / "real/spool", true, ""},
        {"a link in a folder only root writes", dir.path() / "own-link/spool", true, ""},
        {"a link in a folder others write, on the way", shared / "spool-home/spool", false,
         (shared / "spool-home").string()},
        {"a link in a folder others write, as the folder itself", shared / "spool-home", false,
         (shared / "spool-home").string()},
        {"a file on the way", dir.path() / "real/spool/msg.txt/x", false, (dir.path() / "real/spool/msg.txt").string()},
        {"a link in a folder only another user writes", theirs / "spool-home/spool", false,
         (theirs / "spool-home").string(), true},
        {"another user's link in a sticky folder", sticky / "their-link/spool", false,
         (sticky / "their-link").string(), true},
        {"one's own link in a sticky folder", sticky / "own-link/spool", true, "", true},
    };
    for (const Case& c : cases) {
        if (c.needs_others && !others) {
            std::cout << "skipped without root and the user nobody: " << c.name << "\n";
            continue;
        }
        Result<Folder> folder = Folder::open(c.path);
        EXPECT_EQ(bool(folder), c.opens) << c.name;
        if (folder) {
            auto text = folder->read_file("msg.txt");
            ASSERT_TRUE(text) << c.name;
            EXPECT_EQ(*text, "kept") << c.name;
        } else {
            EXPECT_NE(folder.error().text().find(c.named), std::string::npos) << c.name << ": " << folder.error().text();
        }
    }
}

TEST(Folder, WorkInsideNeverGoesThroughALink) {
    TempDir dir;
    const fs::path victim = dir.path() / "victim";
    const fs::path secret = dir.write("victim/secret", "root's");
    const fs::path shared = shared_folder(dir, "shared");
    fs::create_directory_symlink(victim, shared / "sub");
    fs::create_symlink(secret, shared / "file");

    Result<Folder> folder = Folder::open(shared);
    ASSERT_TRUE(folder) << folder.error().text();
    Result<Folder> sub = folder->enter("sub");
    ASSERT_FALSE(sub);
    EXPECT_EQ(sub.error().text(), (shared / "sub").string() + " is a symbolic link, which is not followed here");
    EXPECT_FALSE(folder->enter_or_make("sub", 0700));
    EXPECT_FALSE(folder->read_file("file"));
    EXPECT_FALSE(folder->create_file("file"));
    auto kinds = folder->entries();
    ASSERT_TRUE(kinds);
    for (const FolderEntry& entry : *kinds) EXPECT_EQ(entry.kind, EntryKind::link) << entry.name;

    // A new file renamed over a link replaces the link; removing a link removes the link.
    ASSERT_TRUE(write_new_file(*folder, "file", "new", 0640));
    EXPECT_EQ(read_file(shared / "file"), "new");
    EXPECT_EQ(read_file(secret), "root's");
    ASSERT_TRUE(folder->remove("sub"));
    EXPECT_EQ(files_in(victim), std::vector<std::string>{"secret"});

    // A folder removed with what it holds: a link inside goes, what it names stays.
    Result<Folder> made = folder->enter_or_make("tree", 0750);
    ASSERT_TRUE(made);
    EXPECT_EQ(fs::status(shared / "tree").permissions(), fs::perms(0750));
    ASSERT_TRUE(made->enter_or_make("deeper", 0700));
    fs::create_directory_symlink(victim, shared / "tree/deeper/out");
    ASSERT_TRUE(folder->remove("tree"));
    EXPECT_FALSE(fs::exists(shared / "tree"));
    EXPECT_EQ(read_file(secret), "root's");
}

// Whoever may write the folder swaps the folder just made for a link to one of root's before its
// mode is set: the mode goes on the folder opened, so the link is refused and what it names keeps
// its mode.
TEST(Folder, AMadeFolderGetsItsModeOnItsDescriptorNeverByName) {
    TempDir dir;
    const fs::path shared = shared_folder(dir, "shared");
    const fs::path roots = dir.path() / "roots";
    fs::create_directories(roots);
    fs::permissions(roots, fs::perms(0700));
    Result<Folder> folder = Folder::open(shared);
    ASSERT_TRUE(folder);
    Result<Folder> made = folder->enter_or_make("spool", 02777, [&] {
        fs::remove(shared / "spool");
        fs::create_directory_symlink(roots, shared / "spool");
    });
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().text(), (shared / "spool").string() + " is a symbolic link, which is not followed here");
    EXPECT_EQ(fs::status(roots).permissions(), fs::perms(0700));
}

TEST(Folder, MakeMakesOnlyWhatIsMissing) {
    TempDir dir;
    Result<Folder> made = Folder::make(dir.path() / "a/b/c", 02770);
    ASSERT_TRUE(made) << made.error().text();
    EXPECT_EQ(made->path(), dir.path() / "a/b/c");
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / "a/b").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 02770u);
    const fs::path shared = shared_folder(dir, "shared");
    fs::create_directory_symlink(dir.path() / "a", shared / "link");
    EXPECT_FALSE(Folder::make(shared / "link/b/new", 0700));
    EXPECT_FALSE(fs::exists(dir.path() / "a/b/new"));
}

// A folder nested deep (mkdir and cd in a loop) is removed down to a depth of its own and no
// further: the removal says what lies deeper, with no more folders open than that depth, and what
// is shallower goes as before.
TEST(Folder, RemovalGoesDownToItsDepthAndSaysWhatLiesDeeper) {
    TempDir dir;
    Result<Folder> folder = Folder::open(dir.path());
    ASSERT_TRUE(folder);
    testing::nest_folders(dir.path(), "shallow", 64);
    ASSERT_TRUE(folder->remove("shallow"));
    EXPECT_TRUE(files_in(dir.path()).empty());

    const testing::NestedFolders deep(dir.path(), "d", 500);
    Status removed = folder->remove("d");
    ASSERT_FALSE(removed);
    std::string sixty_fifth = dir.path().string();
    for (int level = 0; level < 66; ++level) sixty_fifth += "/d";
    EXPECT_EQ(removed.error().text(), sixty_fifth + " lies more than 64 folders deep, so it was not removed");
}

}  // namespace
}  // namespace quolix
