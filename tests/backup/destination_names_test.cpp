// The names and words of the backup destination: how many are kept, which names count, the shell
// quoting, the ssh options, the disk test and the standby's pull note.

#include "backup/destination_names.hpp"

#include <gtest/gtest.h>

#include "backup/destination_moves.hpp"
#include "backup/pull_note.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

using testing::ScopedEnv;

// Checks the rules on settings, names and text that moving backups relies on, largely as tables of
// inputs with their exact results. The tests share no state: environment changes go through a
// scoped object and files into a temporary folder. Bad input is covered beside good input, as a
// wrong limit or a misread name would decide which backups are deleted.
TEST(DestinationNames, HowManyAreKept) {
    ScopedEnv env;
    struct Case {
        std::optional<std::string> value;
        std::uint64_t keep;
    };
    // Text that is not a whole number from 0 up falls back to 14, as does one too large: twenty
    // nines exceed the 64-bit maximum of 18446744073709551615. A sign "+" and blanks around the
    // number are accepted, and "0" is a value of its own, not a fallback.
    const Case cases[] = {{std::nullopt, 14}, {"0", 0}, {"+5", 5}, {" 7 ", 7}, {"-1", 14},
                          {"", 14},           {"ten", 14}, {"5 archives", 14}, {"99999999999999999999", 14}};
    for (const Case& c : cases) {
        c.value ? env.set("QUOLIX_BACKUP_KEEP", *c.value) : env.unset("QUOLIX_BACKUP_KEEP");
        EXPECT_EQ(backup_keep(), c.keep) << c.value.value_or("unset");
    }
}

TEST(DestinationNames, ArchivesWorkingFilesNotesAndListableNames) {
    struct Case {
        const char* name;
        bool archive, working, note, listable;
    };
    // Whether a name may be listed is separate from its kind: "standby-a b.txt" is a note, but its
    // blank keeps it out of listings. A bare ".part" is no working file, as an archive name must
    // stand before the ending.
    const Case cases[] = {
        {"quolix-20260101-020000.tar.gz", true, false, false, true},
        {"quolix-20260101-020000.tar.gz.part", false, true, false, true},
        {"quolix-20260917-03-000.tar.gz", false, false, false, true},
        {"quolix-2026-917-030000.tar.gz", false, false, false, true},
        {".part", false, false, false, true},
        {"standby-.txt", false, false, true, true},
        {"standby-pull.txt", false, false, true, true},
        {"standby-`reboot`.txt", false, false, true, false},
        {"standby-a b.txt", false, false, true, false},
        {"standby.txt", false, false, false, true},
        {"", false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_archive_name(c.name), c.archive) << c.name;
        EXPECT_EQ(is_working_file(c.name), c.working) << c.name;
        EXPECT_EQ(is_standby_note(c.name), c.note) << c.name;
        EXPECT_EQ(is_listable_name(c.name), c.listable) << c.name;
    }
}

TEST(DestinationNames, ShellQuoting) {
    // Within single quotes a shell expands nothing, so just the apostrophe needs care: the quotes
    // are closed, an escaped one is added and they are opened again.
    const std::pair<const char*, const char*> cases[] = {
        {"it's", "'it'\\''s'"}, {"", "''"}, {"/srv/a b", "'/srv/a b'"}, {"$(x)`y`", "'$(x)`y`'"}, {"''", "''\\'''\\'''"}};
    for (const auto& [word, quoted] : cases) EXPECT_EQ(shell_quote(word), quoted) << word;
}

TEST(DestinationNames, SshOptionsAndTarget) {
    const std::vector<std::string> base = {"-o", "BatchMode=yes",     "-o", "StrictHostKeyChecking=accept-new",
                                           "-o", "ConnectTimeout=10", "-o", "ServerAliveInterval=15",
                                           "-o", "ServerAliveCountMax=4"};
    BackupHost host{.host = "store", .path = "/srv"};
    EXPECT_EQ(ssh_options(host), base);
    EXPECT_EQ(ssh_target(host), "store");
    host.user = "backup";
    host.key = "/etc/quolix/id";
    std::vector<std::string> keyed = base;
    // IdentitiesOnly keeps ssh from also offering the keys of an agent.
    keyed.insert(keyed.end(), {"-i", "/etc/quolix/id", "-o", "IdentitiesOnly=yes"});
    EXPECT_EQ(ssh_options(host), keyed);
    EXPECT_EQ(ssh_target(host), "backup@store");
}

TEST(DestinationNames, SameDisk) {
    testing::TempDir folder;
    const std::string a = folder.write("a", "").string(), b = folder.write("b", "").string();
    EXPECT_TRUE(same_disk(a, b));
    EXPECT_TRUE(same_disk(a, folder.path().string()));
    // On Linux /proc is a file system of its own, so it never shares a device with the folder.
    EXPECT_FALSE(same_disk(a, "/proc"));
    EXPECT_FALSE(same_disk(a, (folder.path() / "missing").string()));
}

TEST(DestinationNames, NamesBeyondKeep) {
    const std::vector<std::string> five = {"quolix-20260105-000000.tar.gz", "quolix-20260101-000000.tar.gz",
                                           "quolix-20260103-000000.tar.gz", "quolix-20260102-000000.tar.gz",
                                           "quolix-20260104-000000.tar.gz"};
    // The input is out of order on purpose: the newest two by name stay, and the rest come back
    // oldest first.
    EXPECT_EQ(names_beyond_keep(five, 2), (std::vector<std::string>{"quolix-20260101-000000.tar.gz",
                                                                     "quolix-20260102-000000.tar.gz",
                                                                     "quolix-20260103-000000.tar.gz"}));
    EXPECT_TRUE(names_beyond_keep(five, 5).empty());
    // A limit of 0 means that nothing is removed, not that everything is.
    EXPECT_TRUE(names_beyond_keep(five, 0).empty());
    EXPECT_EQ(names_beyond_keep(five, 4), std::vector<std::string>{"quolix-20260101-000000.tar.gz"});
}

TEST(PullNote, WrittenAndRead) {
    EXPECT_EQ(pull_note_text("2026-09-17T08:05:09Z", "quolix-20260917-030000.tar.gz"),
              "pulled 2026-09-17T08:05:09Z\narchive quolix-20260917-030000.tar.gz\n");
    // The first "pulled" line decides: when it is empty the result is nothing, even with a good
    // line after it. Blanks and a carriage return around the time are dropped.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"pulled 2026-09-17T08:05:09Z\r\narchive x\r\n", "2026-09-17T08:05:09Z"},
        {"archive x\npulled  2026-09-17T08:05:09Z \npulled later\n", "2026-09-17T08:05:09Z"},
        {"pulled    \npulled 2026-09-17T08:05:09Z\n", std::nullopt},
        {"archive x\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [note, want] : cases) EXPECT_EQ(note_pulled_at(note), want) << note;
}

}  // namespace
}  // namespace quolix
