// The room a restore needs, judged member by member before anything is written: the trees are
// unpacked beside the ones there, so a disk must hold both at once, and the refusal says so.

#include "backup/unpack_bounds.hpp"

#include <archive_entry.h>

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quolix {
namespace {

using Entry = std::unique_ptr<archive_entry, void (*)(archive_entry*)>;

Entry file_member(const std::string& path, std::int64_t size) {
    Entry entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), path.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_size(entry.get(), size);
    return entry;
}

TEST(UnpackBounds, AFileLargerThanTheDiskHoldsBesideWhatIsThereIsRefusedAndSaysWhy) {
    testing::TempDir dir;
    const UnpackBounds::Folders folders = {(dir.path() / "recordings").string(), (dir.path() / "voicemail").string(),
                                           (dir.path() / "sounds").string()};
    UnpackBounds bounds = UnpackBounds::measure(folders);
    // An everyday recording passes, and so does a file in a folder that is not there yet.
    EXPECT_EQ(bounds.refusal(file_member("recordings/2026/03/a.wav", 4096).get(), "a.tar", Language::english),
              std::nullopt);
    EXPECT_EQ(bounds.refusal(file_member("sounds/welcome.wav", 4096).get(), "a.tar", Language::english), std::nullopt);

    // A member no disk here holds: the whole archive is refused, naming the folder and the room.
    const std::int64_t beyond_any_disk = std::int64_t{1} << 60;
    const std::optional<std::string> refused =
        bounds.refusal(file_member("recordings/huge.wav", beyond_any_disk).get(), "a.tar", Language::english);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("a.tar holds more files for " + folders[0] + " than the "), std::string::npos) << *refused;
    EXPECT_NE(refused->find("so nothing was changed. A restore unpacks the archive's trees beside the ones there and "
                            "swaps them only once all are whole, so the disk needs room for both at once"),
              std::string::npos)
        << *refused;
}

}  // namespace
}  // namespace quolix
