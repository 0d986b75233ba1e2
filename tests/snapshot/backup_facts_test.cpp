/*
 * Checks the facts the service works out about backups: where archives go, when one was written,
 * which files count as archives, and how often copies are made. Most tests walk a table of inputs
 * and expected results. Those that depend on settings change the environment through ScopedEnv,
 * and two of them also point QUOLIX_ENV_FILE at a file that is not there, so that a variable taken
 * away really counts as not set.
 */
#include "snapshot/backup_facts.hpp"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(BackupFacts, DestinationsParsedAndDescribed) {
    // An empty want means that the input gives no destination. The described text is then left
    // blank, because it is compared only when there is something to describe.
    struct Case {
        const char* name;
        std::string to;
        std::string key;
        std::string command;
        std::optional<BackupDestination> want;
        std::string described;
    };
    const Case cases[] = {
        {"a directory", " /mnt/backup ", "", "", BackupDirectory{"/mnt/backup"}, "/mnt/backup"},
        {"a blank command leaves the directory", "/mnt/b", "", "  ", BackupDirectory{"/mnt/b"}, "/mnt/b"},
        {"a command wins over anything", "nonsense", "", " sync-it ", BackupCommand{"sync-it"}, "a command of your own"},
        {"the short host form", "backup@store:archives", " /k/id ", "",
         BackupHost{.user = "backup", .host = "store", .path = "archives", .key = "/k/id", .port = 22},
         "backup@store:archives"},
        {"the ssh form with a port", "ssh://backup@store:2222/srv/q", "", "",
         BackupHost{.user = "backup", .host = "store", .path = "/srv/q", .port = 2222}, "backup@store:2222:/srv/q"},
        {"a plus before the port", "ssh://store:+2222/x", "", "", BackupHost{.host = "store", .path = "/x", .port = 2222},
         "store:2222:/x"},
        {"port 0 is a port", "ssh://store:0/x", "", "", BackupHost{.host = "store", .path = "/x", .port = 0},
         "store:0:/x"},
        {"an ssh path of / alone", "ssh://store/", "", "", BackupHost{.host = "store", .path = "/"}, "store:/"},
        {"a user with a password keeps the user", "ann:secret@store:d", "", "",
         BackupHost{.user = "ann", .host = "store", .path = "d"}, "ann@store:d"},
        {"the last @ separates the user", "a@b:c@store:d", "", "", BackupHost{.user = "a@b", .host = "store", .path = "d"},
         "a@b@store:d"},
        {"capital SSH is the short form", "SSH://store:/x", "", "", BackupHost{.host = "SSH", .path = "//store:/x"},
         "SSH://store:/x"},
        {"blank", "   ", "", "", std::nullopt, ""},
        {"no path after the colon", "store:", "", "", std::nullopt, ""},
        {"no colon at all", "store", "", "", std::nullopt, ""},
        {"ssh without a slash", "ssh://store", "", "", std::nullopt, ""},
        {"a port too large", "ssh://store:65536/x", "", "", std::nullopt, ""},
        {"an empty port", "ssh://store:/x", "", "", std::nullopt, ""},
        {"a negative port", "ssh://store:-22/x", "", "", std::nullopt, ""},
        {"no host", "ssh://user@/x", "", "", std::nullopt, ""},
        // Nothing in a host address may read as more than a word to ssh or a remote shell.
        {"a blank in the path", "store:/srv/a b", "", "", std::nullopt, ""},
        {"a quote in the path", "store:/srv/it's", "", "", std::nullopt, ""},
        {"a command in the path", "store:/srv/$(reboot)", "", "", std::nullopt, ""},
        {"backquotes in the path", "ssh://store/srv/`x`", "", "", std::nullopt, ""},
        {"a semicolon in the host", "ssh://st;ore/x", "", "", std::nullopt, ""},
        {"a backslash in the user", "a\\b@store:/x", "", "", std::nullopt, ""},
        {"a tab in the user", "a\tb@store:/x", "", "", std::nullopt, ""},
        {"a glob in the path", "store:/srv/*", "", "", std::nullopt, ""},
        {"braces in the path", "store:/srv/{a,b}", "", "", std::nullopt, ""},
        {"a host that is an option", "-oProxyCommand=x:/srv", "", "", std::nullopt, ""},
        {"a user that is an option", "ssh://-oProxyCommand=x@store/srv", "", "", std::nullopt, ""},
        {"a dash inside is fine", "back-up@store-1:/srv/quolix-backups", "", "",
         BackupHost{.user = "back-up", .host = "store-1", .path = "/srv/quolix-backups"},
         "back-up@store-1:/srv/quolix-backups"},
    };
    for (const auto& c : cases) {
        auto got = parse_backup_destination(c.to, c.key, c.command);
        EXPECT_EQ(got, c.want) << c.name;
        // An address that cannot be read has no value to dereference, so only the parsed ones are
        // described.
        if (got) EXPECT_EQ(describe_destination(*got), c.described) << c.name;
    }
}

TEST(BackupFacts, UnreadableAddressToldFromNone) {
    TempDir folder;
    ScopedEnv env;
    // A value in a settings file on the machine could otherwise stand in for a variable that a row
    // takes away. The key is not part of the table, so it is removed once for all rows.
    env.set("QUOLIX_ENV_FILE", (folder.path() / "none.env").string()).unset("QUOLIX_BACKUP_KEY");
    struct Case {
        const char* name;
        std::optional<std::string> to;
        std::optional<std::string> command;
        bool unreadable;
    };
    // Only an address that was given and cannot be used counts as unreadable. \"store\" has no
    // colon and is one, but with a command beside it the address no longer matters, so the answer
    // turns to false.
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, false},
        {"white space only", "  ", std::nullopt, false},
        {"an address that cannot be read", "store", std::nullopt, true},
        {"an address a shell would read", "store:/srv/a;b", std::nullopt, true},
        {"a command makes it readable", "store", "push", false},
        {"a directory", "/srv", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Each row sets or removes both variables, so nothing is left over from the row before.
        // Without that, the command \"push\" would still be set when the directory row runs.
        c.to ? env.set("QUOLIX_BACKUP_TO", *c.to) : env.unset("QUOLIX_BACKUP_TO");
        c.command ? env.set("QUOLIX_BACKUP_COMMAND", *c.command) : env.unset("QUOLIX_BACKUP_COMMAND");
        EXPECT_EQ(backup_to_unreadable(), c.unreadable) << c.name;
    }
}

TEST(BackupFacts, ArchiveNamesTellWhenTheyWereWritten) {
    struct Case {
        const char* name;
        std::optional<std::string> want;
    };
    // A name must be quolix-, eight digits, a dash, six digits and .tar.gz, with nothing after it.
    // Several wrong rows have a stamp of the right length, 15 characters, and differ only in where
    // a dash or a letter stands, so checking the length alone would let them through. The time in
    // the name is taken as UTC: 20260917-030000 becomes 2026-09-17T03:00:00Z.
    const Case cases[] = {
        {"quolix-20260917-030000.tar.gz", "2026-09-17T03:00:00Z"},
        {"quolix-20260101-235959.tar.gz", "2026-01-01T23:59:59Z"},
        {"quolix-20260917-030000.tar.gz.part", std::nullopt},
        {"backup-20260917-030000.tar.gz", std::nullopt},
        {"quolix-20260917-030000.tgz", std::nullopt},
        {"quolix-2026091-0300000.tar.gz", std::nullopt},
        {"quolix-2026091a-030000.tar.gz", std::nullopt},
        {"quolix-202609170300000.tar.gz", std::nullopt},
        {"quolix-20260917-03-000.tar.gz", std::nullopt},
        {"quolix-2026-917-030000.tar.gz", std::nullopt},
        {"quolix--------------.tar.gz", std::nullopt},
        {"standby-pull.txt", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(archive_written_at(c.name), c.want) << c.name;
}

TEST(BackupFacts, ListDirectoryKeepsOnlyArchiveNames) {
    TempDir folder;
    // Only two of these six names are archive names. The one ending in .part and the one with a
    // letter in its date come close but must be left out.
    for (const char* name : {"quolix-20260917-030000.tar.gz", "quolix-20260918-030000.tar.gz.part", "standby-pull.txt",
                             "notes.txt", "quolix-20260916-030000.tar.gz", "quolix-2026091a-030000.tar.gz"}) {
        folder.write(name, "x");
    }
    // A folder this time, not a file, and it has to be listed like the others.
    std::filesystem::create_directories(folder.path() / "quolix-20260915-030000.tar.gz");
    std::vector<std::string> listed = list_directory(folder.path());
    // A directory is read in no fixed order, so the names are sorted before they are compared.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"quolix-20260915-030000.tar.gz", "quolix-20260916-030000.tar.gz",
                                                "quolix-20260917-030000.tar.gz"}))
        << "the name decides, whatever the entry is";
    // A folder that is missing and a path that is a file both give an empty list, not an error.
    EXPECT_EQ(list_directory(folder.path() / "missing"), std::vector<std::string>{});
    EXPECT_EQ(list_directory(folder.path() / "notes.txt"), std::vector<std::string>{});
}

TEST(BackupFacts, StampsOfMoments) {
    struct Case {
        std::int64_t seconds;
        const char* want;
    };
    // Moments before 1970 are held at its start, as the row with -5 shows. The others cover the
    // leap day of 2000 and the last second of 2099, which no longer fits into 32 signed bits.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-5, "1970-01-01T00:00:00Z"},
        {1789632309, "2026-09-17T08:05:09Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {4102444799, "2099-12-31T23:59:59Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_stamp(c.seconds), c.want) << c.seconds;
    // A thousand million days are 86,400,000,000,000 seconds, far more than have passed since
    // 1970, so the result is held at the start as well.
    EXPECT_EQ(format_days_ago(1000000000), "1970-01-01T00:00:00Z") << "more days than have passed";
    // The moment itself changes from run to run, so only the length is checked: ten characters of
    // date, T, eight of time and Z.
    EXPECT_EQ(format_now().size(), 20U);
}

TEST(BackupFacts, IntervalsFromTheProcessEnvironment) {
    ScopedEnv env;
    struct Case {
        std::optional<std::string> value;
        std::uint64_t pull_every;
        std::optional<std::uint64_t> backup_every;
    };
    // Both readers get the same text. The standby interval is used as it is, while the backup
    // interval is multiplied by 60, so \"+120\" gives 120 and 7200. Zero, words and negative
    // numbers fall back to 3600 for the standby and to no interval for the backup. The largest
    // 64-bit number still fits the first, but times 60 it would overflow, so the second gives
    // none.
    const Case cases[] = {
        {std::nullopt, 3600, std::nullopt},
        {"0", 3600, std::nullopt},
        {"ten", 3600, std::nullopt},
        {"-5", 3600, std::nullopt},
        {"+120", 120, 7200},
        {" 1440 ", 1440, 86400},
        {"18446744073709551615", 18446744073709551615ULL, std::nullopt},
    };
    for (const auto& c : cases) {
        for (const char* name : {"QUOLIX_STANDBY_EVERY", "QUOLIX_BACKUP_EVERY"}) {
            c.value ? env.set(name, *c.value) : env.unset(name);
        }
        EXPECT_EQ(standby_every(), c.pull_every) << c.value.value_or("unset");
        EXPECT_EQ(backup_every(), c.backup_every) << c.value.value_or("unset");
    }
}

TEST(BackupFacts, BackupsDirectory) {
    TempDir folder;
    ScopedEnv env;
    env.set("QUOLIX_ENV_FILE", (folder.path() / "none.env").string());
    env.unset("QUOLIX_BACKUPS");
    EXPECT_EQ(backups_directory(), "/var/lib/quolix/backups");
    // A variable set to nothing counts as not set, so the default folder is used again.
    env.set("QUOLIX_BACKUPS", "");
    EXPECT_EQ(backups_directory(), "/var/lib/quolix/backups");
    // The path is returned as given, and the test does not create the folder.
    env.set("QUOLIX_BACKUPS", "/srv/archives");
    EXPECT_EQ(backups_directory(), "/srv/archives");
}

}  // namespace
}  // namespace quolix
