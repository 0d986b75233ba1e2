// The folder facts of a snapshot: a reading of folders that had been left alone is kept while
// none of them changes, and every message, sound or archive that comes, goes or moves is seen by
// the next load; a reading of folders changed just before is never kept.

#include "snapshot/folder_facts.hpp"

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string message_text(const std::string& caller) {
    return "callerid=" + caller + "\norigdate=Thu Sep 17 08:05:09 AM UTC 2026\norigtime=1789632309\nduration=42\n";
}

// Dates every folder under `root`, and the root, an hour back: folders that were left alone.
void leave_alone(const fs::path& root) {
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory()) fs::last_write_time(entry.path(), long_ago);
    }
    fs::last_write_time(root, long_ago);
}

// The spool's messages as scan_messages orders them: newest first, then by mailbox and id, downwards.
std::vector<std::string> callers(const fs::path& spool) {
    std::vector<std::string> out;
    for (const auto& message : spool_messages(spool)) out.push_back(message.extension + " " + message.id + " " + message.caller);
    return out;
}

TEST(FolderFacts, TheSpoolIsReadAgainWhenAMessageComesGoesOrMoves) {
    struct Step {
        const char* name;
        std::function<void(const TempDir&)> change;
        std::vector<std::string> want;
    };
    const Step steps[] = {
        {"a message that comes into a mailbox",
         [](const TempDir& d) { d.write("quolix/11/INBOX/msg0001.txt", message_text("Ben")); },
         {"11 msg0001 Ben", "11 msg0000 Anna"}},
        {"a message moved to another folder",
         [](const TempDir& d) {
             fs::create_directories(d.path() / "quolix/11/Old");
             fs::rename(d.path() / "quolix/11/INBOX/msg0001.txt", d.path() / "quolix/11/Old/msg0000.txt");
         },
         {"11 msg0000 Anna", "11 Old-msg0000 Ben"}},
        {"a mailbox that comes", [](const TempDir& d) { d.write("quolix/12/INBOX/msg0000.txt", message_text("Cleo")); },
         {"12 msg0000 Cleo", "11 msg0000 Anna", "11 Old-msg0000 Ben"}},
        {"a message that goes", [](const TempDir& d) { fs::remove(d.path() / "quolix/11/Old/msg0000.txt"); },
         {"12 msg0000 Cleo", "11 msg0000 Anna"}},
        {"a mailbox that goes", [](const TempDir& d) { fs::remove_all(d.path() / "quolix/12"); }, {"11 msg0000 Anna"}},
    };
    TempDir spool;
    spool.write("quolix/11/INBOX/msg0000.txt", message_text("Anna"));
    leave_alone(spool.path());
    std::vector<std::string> before{"11 msg0000 Anna"};
    for (const Step& step : steps) {
        leave_alone(spool.path());
        ASSERT_EQ(callers(spool.path()), before) << step.name << ": the reading that is kept";
        step.change(spool);
        EXPECT_EQ(callers(spool.path()), step.want) << step.name;
        before = step.want;
    }
}

TEST(FolderFacts, AReadingIsKeptOnlyWhenItsFoldersHadBeenLeftAlone) {
    TempDir spool;
    const fs::path message = spool.write("quolix/11/INBOX/msg0000.txt", message_text("Anna"));
    ASSERT_EQ(callers(spool.path()), std::vector<std::string>{"11 msg0000 Anna"});
    // Written over in place, which the folder does not see: a message file still being written
    // when a load read it. The folders had just changed, so that reading was not kept.
    spool.write("quolix/11/INBOX/msg0000.txt", message_text("Anna Schmidt"));
    EXPECT_EQ(callers(spool.path()), std::vector<std::string>{"11 msg0000 Anna Schmidt"});

    leave_alone(spool.path());
    ASSERT_EQ(callers(spool.path()), std::vector<std::string>{"11 msg0000 Anna Schmidt"});
    spool.write("quolix/11/INBOX/msg0000.txt", message_text("Somebody Else"));
    EXPECT_EQ(callers(spool.path()), std::vector<std::string>{"11 msg0000 Anna Schmidt"})
        << "the folders were left alone, so the load stats them and keeps what it read";
    fs::remove(message);
    EXPECT_EQ(callers(spool.path()), std::vector<std::string>{});
}

TEST(FolderFacts, SoundsAndTheNewestArchiveFollowTheirFolder) {
    TempDir sounds;
    sounds.write("welcome.wav", "RIFF");
    leave_alone(sounds.path());
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& sound : folder_sounds(sounds.path())) out.push_back(sound.name);
        return out;
    };
    ASSERT_EQ(names(), std::vector<std::string>{"welcome"});
    ASSERT_EQ(names(), std::vector<std::string>{"welcome"});
    sounds.write("abend.wav", "RIFF");
    EXPECT_EQ(names(), (std::vector<std::string>{"abend", "welcome"})) << "an uploaded sound is listed at once";
    leave_alone(sounds.path());
    ASSERT_EQ(names(), (std::vector<std::string>{"abend", "welcome"}));
    fs::remove(sounds.path() / "welcome.wav");
    EXPECT_EQ(names(), std::vector<std::string>{"abend"}) << "a removed one is gone at once";

    TempDir backups;
    backups.write("quolix-20260916-030000.tar.gz", "x");
    leave_alone(backups.path());
    EXPECT_EQ(folder_newest_file(backups.path()), backups.path() / "quolix-20260916-030000.tar.gz");
    backups.write("quolix-20260917-030000.tar.gz", "x");
    EXPECT_EQ(folder_newest_file(backups.path()), backups.path() / "quolix-20260917-030000.tar.gz");
    fs::remove_all(backups.path());
    EXPECT_EQ(folder_newest_file(backups.path()), std::nullopt) << "a folder that is gone";
}

}  // namespace
}  // namespace quolix
