#include "asterisk/removed_mailboxes.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quolix::asterisk {
namespace {

namespace fs = std::filesystem;
using testing::files_in;
using testing::read_file;
using testing::TempDir;

const auto now = std::chrono::system_clock::now();
const std::time_t now_seconds = std::chrono::system_clock::to_time_t(now);
// A recording Asterisk wrote into just now, and one a call that broke off left long ago.
const std::time_t just_now = now_seconds - 2;
const std::time_t long_ago = now_seconds - 3600;

// Writes the files under the spool root with their change times.
void write_with_times(TempDir& root, const std::vector<std::pair<std::string, std::time_t>>& files) {
    for (const auto& [name, changed] : files) {
        root.write(name, "x");
        const timespec times[2] = {{.tv_sec = changed, .tv_nsec = 0}, {.tv_sec = changed, .tv_nsec = 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (root.path() / name).c_str(), times, 0), 0) << name;
    }
}

TEST(KeptMailboxName, NoExtensionCanHaveIt) { EXPECT_EQ(kept_mailbox_name("292"), "292-removed"); }

// At the removal a mailbox's messages and greetings go; its folders stay, emptied, with what is
// being recorded in tmp (Asterisk puts the new message into INBOX).
TEST(EmptyRemovedMailbox, MessagesGoFoldersStayForTheCaller) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::time_t>> files;  // under quolix/101, with their change times
        bool recording;
        std::vector<std::string> left;  // what stays of quolix/101
    } cases[] = {
        {"messages and no recording", {{"INBOX/msg0000.wav", long_ago}}, false, {"INBOX", "tmp"}},
        {"a recording under way",
         {{"INBOX/msg0000.wav", now_seconds}, {"Old/msg0000.txt", long_ago}, {"unavail.wav", long_ago},
          {"tmp/Ab3xYz.wav", just_now}},
         true,
         {"INBOX", "Old", "tmp"}},
        {"a recording that broke off long ago", {{"tmp/Ab3xYz.wav", long_ago}}, false, {"tmp"}},
    };
    for (const auto& c : cases) {
        TempDir root;
        std::vector<std::pair<std::string, std::time_t>> files;
        for (const auto& [name, changed] : c.files) files.emplace_back("quolix/101/" + name, changed);
        write_with_times(root, files);
        fs::create_directories(root.path() / "quolix/101/tmp");
        auto recording = empty_removed_mailbox(root.path(), "101", now);
        ASSERT_TRUE(recording) << c.name << ": " << recording.error().text();
        EXPECT_EQ(*recording, c.recording) << c.name;
        EXPECT_EQ(files_in(root.path() / "quolix/101"), c.left) << c.name;
        EXPECT_EQ(files_in(root.path() / "quolix/101/INBOX"), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(files_in(root.path() / "quolix/101/Old"), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(files_in(root.path() / "quolix/101/tmp").size(), c.files.back().first.starts_with("tmp/") ? 1u : 0u)
            << c.name << ": what is being recorded stays";
    }
    TempDir linked;
    linked.write("elsewhere/INBOX/msg0000.txt", "x");
    fs::create_directories(linked.path() / "quolix");
    fs::create_directory_symlink(linked.path() / "elsewhere", linked.path() / "quolix/101");
    auto link = empty_removed_mailbox(linked.path(), "101", now);
    ASSERT_TRUE(link) << link.error().text();
    EXPECT_FALSE(*link);
    EXPECT_FALSE(fs::is_symlink(linked.path() / "quolix/101")) << "a linked mailbox loses its link";
    EXPECT_EQ(files_in(linked.path() / "elsewhere/INBOX"), std::vector<std::string>{"msg0000.txt"});

    TempDir empty;
    auto nothing = empty_removed_mailbox(empty.path(), "101", now);
    EXPECT_TRUE(nothing && !*nothing) << "no spool, no mailbox";
}

// What a caller left after the removal moves into the kept mailbox, whole, next to what it holds
// already; the removed mailbox goes once it is settled and nobody speaks into it.
TEST(KeepMessagesLeft, MovesEveryMessageIntoTheKeptMailbox) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::time_t>> files;  // under the spool root
        Settled settled;
        KeptMessages want;
        std::vector<std::string> kept;  // the kept mailbox's INBOX afterwards
        bool stays;                     // the removed mailbox is there afterwards
    } cases[] = {
        {"nothing left", {{"quolix/101/tmp/old.wav", long_ago}}, Settled::yes, {.moved = 0, .recording = false}, {},
         false},
        {"one message, whatever its audio's suffix",
         {{"quolix/101/INBOX/msg0000.txt", long_ago}, {"quolix/101/INBOX/msg0000.WAV", long_ago}},
         Settled::yes,
         {.moved = 1, .recording = false},
         {"msg0000.WAV", "msg0000.txt"},
         false},
        {"next to what the kept mailbox holds, from every folder",
         {{"quolix/101-removed/INBOX/msg0000.txt", long_ago},
          {"quolix/101-removed/INBOX/msg0000.wav", long_ago},
          {"quolix/101/INBOX/msg0000.txt", long_ago},
          {"quolix/101/INBOX/msg0000.wav", long_ago},
          {"quolix/101/Urgent/msg0000.txt", long_ago},
          {"quolix/101/Urgent/msg0000.wav", long_ago}},
         Settled::yes,
         {.moved = 2, .recording = false},
         {"msg0000.txt", "msg0000.wav", "msg0001.txt", "msg0001.wav", "msg0002.txt", "msg0002.wav"},
         false},
        {"while a second caller still speaks",
         {{"quolix/101/INBOX/msg0000.txt", long_ago},
          {"quolix/101/INBOX/msg0000.wav", long_ago},
          {"quolix/101/tmp/Ab3xYz.wav", just_now}},
         Settled::yes,
         {.moved = 1, .recording = true},
         {"msg0000.txt", "msg0000.wav"},
         true},
        {"soon after the removal, for a caller who heard the greeting then",
         {{"quolix/101/INBOX/msg0000.txt", long_ago}, {"quolix/101/INBOX/msg0000.wav", long_ago}},
         Settled::no,
         {.moved = 1, .recording = false},
         {"msg0000.txt", "msg0000.wav"},
         true},
    };
    for (const auto& c : cases) {
        TempDir root;
        write_with_times(root, c.files);
        auto kept = keep_messages_left(root.path(), "101", "101-removed", now, c.settled);
        ASSERT_TRUE(kept) << c.name << ": " << kept.error().text();
        EXPECT_EQ(*kept, c.want) << c.name;
        EXPECT_EQ(files_in(root.path() / "quolix/101-removed/INBOX"), c.kept) << c.name;
        EXPECT_EQ(fs::exists(root.path() / "quolix/101"), c.stays) << c.name;
        if (c.stays) EXPECT_EQ(files_in(root.path() / "quolix/101/INBOX"), std::vector<std::string>{}) << c.name;
    }
    TempDir moved;
    moved.write("quolix/101/INBOX/msg0000.txt", "callerid=0301\n");
    moved.write("quolix/101/INBOX/msg0000.wav", "RIFF");
    ASSERT_TRUE(keep_messages_left(moved.path(), "101", "101-removed", now, Settled::yes));
    EXPECT_EQ(read_file(moved.path() / "quolix/101-removed/INBOX/msg0000.txt"), "callerid=0301\n");
    EXPECT_EQ(read_file(moved.path() / "quolix/101-removed/INBOX/msg0000.wav"), "RIFF");
    EXPECT_EQ(fs::status(moved.path() / "quolix/101-removed").permissions(), fs::perms(02770));

    TempDir empty;
    auto nothing = keep_messages_left(empty.path(), "101", "101-removed", now, Settled::yes);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(*nothing, KeptMessages{});
}

// The number was made again for somebody new: only what callers left for the removed extension
// moves (begun no later than the second the number was taken again, in this mailbox), and the
// mailbox stays the new extension's, settled or not.
TEST(KeepMessagesLeft, ANumberMadeAgainKeepsItsNewExtensionsMessages) {
    constexpr std::int64_t taken_again = 1700000300;
    const auto left_in = [](const char* mailbox, std::int64_t origtime) {
        return fmt::format("[message]\norigmailbox={}\ncallerid=0301\norigtime={}\n", mailbox, origtime);
    };
    TempDir root;
    const std::vector<std::pair<std::string, std::string>> messages = {
        {"INBOX/msg0000", left_in("101", taken_again - 30)},     // the removed one's caller
        {"INBOX/msg0001", left_in("101", taken_again)},          // begun in that very second
        {"INBOX/msg0002", left_in("101", taken_again + 10)},     // the new extension's caller
        {"INBOX/msg0003", left_in("204", taken_again - 3000)},   // forwarded from 204 to the new one
        {"INBOX/msg0004", "[message]\norigtime=1700000000\n"},  // a description naming no mailbox
        {"Old/msg0000", left_in("101", taken_again + 20)},       // the new one listened to it
    };
    for (const auto& [stem, text] : messages) {
        root.write("quolix/101/" + stem + ".txt", text);
        root.write("quolix/101/" + stem + ".wav", "RIFF");
    }
    for (const Settled settled : {Settled::no, Settled::yes}) {
        auto kept = keep_messages_left(root.path(), "101", "101-removed", now, settled, taken_again);
        ASSERT_TRUE(kept) << kept.error().text();
        EXPECT_EQ(kept->recording, false);
    }
    // Moved into the next free slots, in whichever order the folder lists them.
    std::multiset<std::string> moved;
    for (const std::string& name : files_in(root.path() / "quolix/101-removed/INBOX")) {
        if (name.ends_with(".txt")) moved.insert(read_file(root.path() / "quolix/101-removed/INBOX" / name));
    }
    EXPECT_EQ(moved, (std::multiset<std::string>{messages[0].second, messages[1].second, messages[4].second}));
    EXPECT_EQ(files_in(root.path() / "quolix/101-removed/INBOX").size(), 6u);
    EXPECT_EQ(files_in(root.path() / "quolix/101/INBOX"),
              (std::vector<std::string>{"msg0002.txt", "msg0002.wav", "msg0003.txt", "msg0003.wav"}));
    EXPECT_EQ(files_in(root.path() / "quolix/101/Old"), (std::vector<std::string>{"msg0000.txt", "msg0000.wav"}));
}

// Whoever may write the spool can put links into the removed mailbox: nothing is moved or read
// through them, what they point at stays, and the links go with the mailbox.
TEST(KeepMessagesLeft, NeverThroughALink) {
    TempDir root;
    root.write("elsewhere/INBOX/msg0000.txt", "x");
    root.write("elsewhere/INBOX/msg0000.wav", "x");
    root.write("secret.txt", "not a message");
    fs::create_directories(root.path() / "quolix/101");
    fs::create_directory_symlink(root.path() / "elsewhere/INBOX", root.path() / "quolix/101/INBOX");
    fs::create_directories(root.path() / "quolix/101/Old");
    fs::create_symlink(root.path() / "secret.txt", root.path() / "quolix/101/Old/msg0000.txt");
    fs::create_directory_symlink(root.path() / "elsewhere", root.path() / "quolix/102");

    auto kept = keep_messages_left(root.path(), "101", "101-removed", now, Settled::yes);
    ASSERT_TRUE(kept) << kept.error().text();
    EXPECT_EQ(*kept, KeptMessages{});
    EXPECT_FALSE(fs::exists(root.path() / "quolix/101"));
    EXPECT_EQ(files_in(root.path() / "elsewhere/INBOX"), (std::vector<std::string>{"msg0000.txt", "msg0000.wav"}));
    EXPECT_EQ(read_file(root.path() / "secret.txt"), "not a message");

    // A mailbox that is itself a link loses only the link.
    auto linked = keep_messages_left(root.path(), "102", "102-removed", now, Settled::yes);
    ASSERT_TRUE(linked) << linked.error().text();
    EXPECT_EQ(*linked, KeptMessages{});
    EXPECT_FALSE(fs::exists(root.path() / "quolix/102-removed"));
    EXPECT_EQ(files_in(root.path() / "elsewhere"), std::vector<std::string>{"INBOX"});
    EXPECT_FALSE(fs::is_symlink(root.path() / "quolix/102"));
}

}  // namespace
}  // namespace quolix::asterisk
