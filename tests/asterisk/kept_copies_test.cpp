#include "asterisk/kept_copies.hpp"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quolix::asterisk {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::files_in;
using testing::read_file;

// Asterisk's configuration folder, which everybody in Asterisk's group may write.
fs::path shared_config(const TempDir& dir) {
    const fs::path config = dir.path() / "asterisk";
    fs::create_directories(config);
    fs::permissions(config, fs::perms(0777));
    dir.write("asterisk/pjsip.conf", "[attacker]\ntype=text\n");
    return config;
}

TEST(KeptCopies, AreMadeInTheFolderOfCopiesItself) {
    TempDir dir;
    const fs::path config = shared_config(dir);
    auto kept = keep_foreign_file(config, "pjsip.conf");
    ASSERT_TRUE(kept) << kept.error().text();
    ASSERT_TRUE(*kept);
    EXPECT_EQ(**kept, config / "quolix-replaced/pjsip.conf");
    EXPECT_EQ(read_file(**kept), "[attacker]\ntype=text\n");
    EXPECT_EQ(fs::status(config / "quolix-replaced").permissions(), fs::perms(0770));
}

// A member of Asterisk's group links the folder of copies (or a copy's name) to a folder of
// root's: the copy, with that member's text and owner, must not land there.
TEST(KeptCopies, NeverGoThroughALinkPlantedInTheConfigurationFolder) {
    struct Case {
        const char* name;
        const char* link;  // below the configuration folder
    } cases[] = {
        {"the folder of copies is a link", "quolix-replaced"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path config = shared_config(dir);
        const fs::path root_only = dir.path() / "modprobe.d";
        fs::create_directories(root_only);
        fs::create_directory_symlink(root_only, config / c.link);
        auto kept = keep_foreign_file(config, "pjsip.conf");
        ASSERT_FALSE(kept) << c.name;
        EXPECT_NE(kept.error().text().find((config / c.link).string()), std::string::npos) << kept.error().text();
        EXPECT_NE(kept.error().text().find("so it was not replaced"), std::string::npos) << kept.error().text();
        EXPECT_TRUE(files_in(root_only).empty()) << c.name;
    }
}

TEST(KeptCopies, RefuseAConfigurationFolderReachedThroughALinkOthersMayChange) {
    TempDir dir;
    const fs::path config = shared_config(dir);
    const fs::path parent = dir.path() / "etc";
    fs::create_directories(parent);
    fs::permissions(parent, fs::perms(0777));
    fs::create_directory_symlink(config, parent / "asterisk");
    auto kept = keep_foreign_file(parent / "asterisk", "pjsip.conf");
    ASSERT_FALSE(kept);
    EXPECT_NE(kept.error().text().find((parent / "asterisk").string()), std::string::npos) << kept.error().text();
    EXPECT_FALSE(fs::exists(config / "quolix-replaced"));
}

// A configuration file grown by truncate (sixty megabytes that take no room on the disk) is kept as
// it is, its holes left holes: every apply would otherwise turn it into megabytes of real zeros.
TEST(KeptCopies, KeepTheHolesOfAFileAsHoles) {
    TempDir dir;
    const fs::path config = shared_config(dir);
    const off_t size = 60 * 1024 * 1024;
    ASSERT_EQ(::truncate((config / "pjsip.conf").c_str(), size), 0);
    auto kept = keep_foreign_file(config, "pjsip.conf");
    ASSERT_TRUE(kept && *kept) << (kept ? "nothing kept" : kept.error().text());
    struct stat copy {};
    ASSERT_EQ(::stat((*kept)->c_str(), &copy), 0);
    EXPECT_EQ(copy.st_size, size);
    EXPECT_LT(copy.st_blocks * 512, 1024 * 1024) << "the copy takes the room its text takes, not its holes";
    EXPECT_EQ(read_file(**kept), read_file(config / "pjsip.conf"));
}

}  // namespace
}  // namespace quolix::asterisk
