/*
 * Checks that newest_file picks the entry whose name sorts last, and gives nullopt for an empty or
 * missing folder.
 */
#include "core/files.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quolix {
namespace {

using testing::TempDir;

TEST(Files, NewestFileIsLastByName) {
    TempDir folder;
    EXPECT_EQ(newest_file(folder.path().string()), std::nullopt) << "empty";
    EXPECT_EQ(newest_file((folder.path() / "missing").string()), std::nullopt);
    // The later date is written first, so picking by time of writing would fail. a-folder sorts
    // before quolix, sub after it.
    folder.write("quolix-20260110-020000.tar.gz", "x");
    folder.write("quolix-20260102-020000.tar.gz", "x");
    folder.write("a-folder/inside", "x");
    EXPECT_EQ(newest_file(folder.path().string()), (folder.path() / "quolix-20260110-020000.tar.gz").string());
    folder.write("sub/x", "x");
    EXPECT_EQ(newest_file(folder.path().string()), (folder.path() / "sub").string()) << "folders count alike";
}

}  // namespace
}  // namespace quolix
