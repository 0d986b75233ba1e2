// Moving archives to and from each kind of destination: a directory, a host through stand-ins
// for ssh and scp that log their arguments and act on this machine, and a command of one's own.

#include "backup/destination_moves.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "backup/destination_names.hpp"
#include "support/planted_fifo.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::files_in;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;

// Runs sending, listing, fetching, pruning, sweeping and checking against three kinds of
// destination and compares both the files left behind and the exact error texts. For a host,
// scripts placed first on PATH do the work on local directories and log their arguments, so a test
// can check the commands as well as their effect. A test sets up files, calls one operation and
// then reads the log, which is emptied by reading, so the order of those reads matters. The
// directory and command tests need no scripts and use temporary folders directly.
constexpr const char* archive_name = "quolix-20260917-080509.tar.gz";

// Uses stat, which follows a symbolic link to the file behind it. A path that cannot be read gives
// 0, which fails the comparison with 0600.
unsigned followed_mode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Stand-ins for ssh and scp first on PATH: each writes its name and arguments, one a line, and a
// line "--" into the log; ssh runs its last argument with sh here, scp copies here after taking
// "host:" off its paths. STUB_FAIL names the one that fails instead, saying so on standard error.
class StubbedHost : public ::testing::Test {
protected:
    void SetUp() override {
        // Logging comes before the failure check, so a run that is made to fail still appears in
        // runs(). The exit status 255 is the one ssh itself uses for its own errors.
        const std::string logger =
            "{ printf '%s\\n' \"$(basename \"$0\")\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --; } >> "
            "\"$STUB_LOG\"\n"
            "if [ \"$STUB_FAIL\" = \"$(basename \"$0\")\" ]; then echo \"$(basename \"$0\"): lost connection\" >&2; "
            "exit 255; fi\n";
        // The empty loop over the arguments leaves the last one, the remote command, in `last`.
        bin.write("ssh", "#!/bin/sh\n" + logger + "for last; do :; done\nexec sh -c \"$last\"\n");
        // After the loop `to` holds the last argument and `from` the one before it: for "-P 22 a
        // store:/b" n is 4, `from` becomes a at i = 3, and "store:" is then cut off `to`.
        bin.write("scp", "#!/bin/sh\n" + logger +
                             "n=$#; i=0; for a; do i=$((i+1)); [ $i -eq $((n-1)) ] && from=$a; to=$a; done\n"
                             "case $from in *:*) from=${from#*:};; esac\ncase $to in *:*) to=${to#*:};; esac\n"
                             "exec cp -- \"$from\" \"$to\"\n");
        fs::permissions(bin.path() / "ssh", fs::perms(0755));
        fs::permissions(bin.path() / "scp", fs::perms(0755));
        // The scripts hide the real ssh and scp, while the rest of PATH still finds sh, cp and
        // basename.
        env.set("PATH", bin.path().string() + ":" + std::getenv("PATH"));
        env.set("STUB_LOG", (bin.path() / "log").string());
        // A value inherited from outside must not make a script fail before a test asks for it.
        env.unset("STUB_FAIL");
        env.set("TMPDIR", tmp.path().string());
        local = here.write(archive_name, "archive bytes").string();
    }

    // The runs logged since the last call, each its program and arguments.
    std::vector<std::vector<std::string>> runs() {
        // Starts with one open run, and each "--" line opens the next, so the last one is empty
        // and is dropped at the end. Without a log that leaves an empty list.
        std::vector<std::vector<std::string>> out(1);
        std::string text = fs::exists(bin.path() / "log") ? read_file(bin.path() / "log") : "";
        fs::remove(bin.path() / "log");
        std::string line;
        for (char c : text) {
            if (c != '\n') {
                line += c;
                continue;
            }
            // The "--" within a command does not end a run, as it stands inside one argument such
            // as "mv -- a b" and not on a line alone.
            if (line == "--") {
                out.emplace_back();
            } else {
                out.back().push_back(line);
            }
            line.clear();
        }
        out.pop_back();
        return out;
    }

    // The options come from ssh_options itself, whose content has a test of its own; what is
    // checked through this is their place, the port, the target and the command.
    std::vector<std::string> ssh(const BackupHost& host, const std::string& command) {
        std::vector<std::string> run = {"ssh"};
        for (auto& o : ssh_options(host)) run.push_back(o);
        run.insert(run.end(), {"-p", std::to_string(host.port), ssh_target(host), command});
        return run;
    }
    std::vector<std::string> scp(const BackupHost& host, const std::string& from, const std::string& to) {
        std::vector<std::string> run = {"scp"};
        for (auto& o : ssh_options(host)) run.push_back(o);
        // scp takes the port as -P, since its -p means keeping times and modes.
        run.insert(run.end(), {"-P", std::to_string(host.port), from, to});
        return run;
    }

    ScopedEnv env;
    // `bin` holds the scripts and their log, `tmp` serves as TMPDIR, `here` is the local side and
    // `there` the directory on the host.
    TempDir bin, tmp, here, there;
    std::string local;
};

TEST_F(StubbedHost, SendRenamesWithQuotedPathsAndCleansUpAfterAFailure) {
    const fs::path odd = there.path() / "it's here";
    fs::create_directories(odd);
    // The path carries an apostrophe, which breaks a command that is not quoted, and two trailing
    // slashes, which must become a single separator as in `remote`.
    BackupHost host{.user = "backup", .host = "store", .path = odd.string() + "//", .key = "/k", .port = 2222};
    const std::string remote = odd.string() + "/" + archive_name;
    ASSERT_TRUE(send_archive(host, local));
    EXPECT_EQ(read_file(remote), "archive bytes");
    EXPECT_EQ(files_in(odd), std::vector<std::string>{archive_name});
    // The copy arrives under a ".part" name and is renamed once complete, so a broken copy never
    // carries an archive's name. The mv command is quoted because a shell on the host reads it,
    // while scp gets the path as it is.
    EXPECT_EQ(runs(), (std::vector<std::vector<std::string>>{
                          scp(host, local, "backup@store:" + remote + ".part"),
                          ssh(host, "mv -- " + shell_quote(remote + ".part") + " " + shell_quote(remote))}));

    env.set("STUB_FAIL", "scp");
    auto failed = send_archive(host, local);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "scp: lost connection");
    // The unfinished remote copy is removed after the failed scp, and the error stays that of scp,
    // not of the cleanup.
    EXPECT_EQ(runs(), (std::vector<std::vector<std::string>>{scp(host, local, "backup@store:" + remote + ".part"),
                                                             ssh(host, "rm -f -- " + shell_quote(remote + ".part"))}));

    // This time the copy succeeds and the rename fails.
    env.set("STUB_FAIL", "ssh");
    failed = send_archive(host, local);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "ssh: lost connection") << "a line that begins with ssh stands alone";
}

TEST_F(StubbedHost, ListFetchRemoveKeepAndSweep) {
    BackupHost host{.host = "store", .path = there.path().string()};
    const std::string old_working = std::string("quolix-") + "19990101-000000.tar.gz.part";
    for (const char* name : {"quolix-20260101-000000.tar.gz", "quolix-20260102-000000.tar.gz",
                             "quolix-20260103-000000.tar.gz", "standby-pull.txt", "notes.txt"}) {
        there.write(name, name);
    }
    there.write(old_working, "");
    // A shell that read this name unquoted would run touch; the checks for "pwned" at the end look
    // for its trace.
    there.write("standby-`touch pwned`.txt", "");
    // Both ".part" files were written a moment ago, so the sweep can tell the old one from this
    // one by the date in the name, not by the file's time.
    there.write("quolix-29990101-000000.tar.gz.part", "");

    auto archives = list_destination_archives(host);
    ASSERT_TRUE(archives) << archives.error().text();
    EXPECT_EQ(*archives, (std::vector<std::string>{"quolix-20260101-000000.tar.gz", "quolix-20260102-000000.tar.gz",
                                                   "quolix-20260103-000000.tar.gz"}));
    auto notes = list_standby_notes(host);
    ASSERT_TRUE(notes);
    EXPECT_EQ(*notes, std::vector<std::string>{"standby-pull.txt"}) << "a name a shell would read is never listed";
    // This call also empties the log of both listings, so the next check sees the fetch alone.
    EXPECT_EQ(runs()[0], ssh(host, "ls -1 -- " + shell_quote(host.path)));

    const std::string fetched = (here.path() / "pulled.txt").string();
    ASSERT_TRUE(fetch_archive(host, "standby-pull.txt", fetched));
    EXPECT_EQ(read_file(fetched), "standby-pull.txt");
    // The local side gets a ".part" name first as well, and the finished file then stands under
    // the name asked for.
    EXPECT_EQ(runs(), (std::vector<std::vector<std::string>>{
                          scp(host, "store:" + host.path + "/standby-pull.txt", fetched + ".part")}));
    auto refused = fetch_archive(host, "database.sql", fetched);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "database.sql is not the name of a quolix backup");

    // Three archives with a limit of two leave one to remove, the oldest. The notes and ".part"
    // files in the directory do not count towards the limit.
    auto kept = keep_backups(host, 2);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, std::vector<std::string>{"quolix-20260101-000000.tar.gz"});
    EXPECT_EQ(runs().back(), ssh(host, "rm -f -- " + shell_quote(host.path + "/quolix-20260101-000000.tar.gz")));
    auto swept = sweep_working_files(host);
    ASSERT_TRUE(swept);
    EXPECT_EQ(*swept, std::vector<std::string>{old_working});
    EXPECT_FALSE(fs::exists(there.path() / old_working));
    EXPECT_TRUE(fs::exists(there.path() / "quolix-29990101-000000.tar.gz.part"));
    EXPECT_FALSE(fs::exists(here.path() / "pwned"));
    EXPECT_FALSE(fs::exists(there.path() / "pwned"));
}

TEST_F(StubbedHost, CheckLeavesNoProbeAnywhere) {
    BackupHost host{.host = "store", .path = there.path().string()};
    ASSERT_TRUE(check_destination(host));
    EXPECT_TRUE(files_in(there.path()).empty());
    EXPECT_TRUE(files_in(tmp.path()).empty());
    auto logged = runs();
    ASSERT_EQ(logged.size(), 3u);  // scp, mv, rm
    // The source is the last but one of scp's arguments, in front of the target.
    const std::string& sent = logged[0][logged[0].size() - 2];
    EXPECT_TRUE(fs::path(sent).filename().string().starts_with("quolix-check-")) << sent;
    EXPECT_NE(fs::path(sent).parent_path(), tmp.path()) << "the probe lies in a directory of its own";
}

TEST(DirectoryDestination, SendCheckFetchRemoveAndTheirFailures) {
    TempDir here, there, tmp;
    ScopedEnv env;
    env.set("TMPDIR", tmp.path().string());
    const std::string local = here.write(archive_name, "archive bytes").string();
    BackupDirectory directory{there.path().string()};

    ASSERT_TRUE(send_archive(directory, local));
    EXPECT_EQ(files_in(there.path()), std::vector<std::string>{archive_name});
    EXPECT_EQ(followed_mode_of(there.path() / archive_name), 0600u);

    BackupDirectory missing{(there.path() / "unmounted").string()};
    auto refused = send_archive(missing, local);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), missing.path +
                                          " is not a directory here: a destination that would have to be made is a "
                                          "destination nobody has mounted");
    EXPECT_FALSE(fs::exists(missing.path));

    ASSERT_TRUE(check_destination(directory));
    EXPECT_EQ(files_in(there.path()), std::vector<std::string>{archive_name});
    EXPECT_TRUE(files_in(tmp.path()).empty());

    const std::string back = (here.path() / "back.tar.gz").string();
    ASSERT_TRUE(fetch_archive(directory, archive_name, back));
    EXPECT_EQ(read_file(back), "archive bytes");
    // `back` still holds the bytes of the fetch before, so a fetch that emptied its target too
    // early would show.
    auto absent = fetch_archive(directory, "quolix-20200101-000000.tar.gz", back);
    ASSERT_FALSE(absent);
    EXPECT_EQ(read_file(back), "archive bytes") << "a failed fetch never replaces the target";
    EXPECT_FALSE(fs::exists(back + ".part"));

    // A pipe under an archive's name is refused at once, never waited on.
    const testing::PlantedFifo pipe(there.path() / "quolix-20200202-000000.tar.gz");
    auto piped = fetch_archive(directory, "quolix-20200202-000000.tar.gz", back);
    ASSERT_FALSE(piped);
    EXPECT_EQ(piped.error().text(), pipe.path().string() + ": not a regular file");
    EXPECT_EQ(read_file(back), "archive bytes");
    EXPECT_FALSE(fs::exists(back + ".part"));
    // Taken away so that the directory can be empty at the end.
    fs::remove(pipe.path());

    // The names are a present archive, an absent one and one that is no archive name. The error
    // names just the absent archive, and the present one is removed although the call as a whole
    // fails.
    auto gone = remove_at_destination(directory, {archive_name, "quolix-20200101-000000.tar.gz", "other"});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().text(),
              directory.path + ": quolix-20200101-000000.tar.gz: No such file or directory");
    EXPECT_TRUE(files_in(there.path()).empty());
}

TEST(DirectoryDestination, FetchNewestIntoTheLocalArchives) {
    TempDir there, local;
    ScopedEnv env;
    env.set("QUOLIX_BACKUPS", (local.path() / "backups").string()).set("QUOLIX_LANGUAGE", "en");
    BackupDirectory directory{there.path().string()};
    auto none = fetch_newest_backup(directory);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "there is no quolix backup at " + directory.path);
    EXPECT_FALSE(fs::exists(local.path() / "backups")) << "nothing is made before there is something to fetch";

    there.write("quolix-20260101-000000.tar.gz", "older");
    there.write("quolix-20260102-000000.tar.gz", "newer");
    ::testing::internal::CaptureStdout();
    auto fetched = fetch_newest_backup(directory);
    std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(fetched) << fetched.error().text();
    // The backups directory did not exist before, so the fetch has to make it.
    EXPECT_EQ(*fetched, (local.path() / "backups/quolix-20260102-000000.tar.gz").string());
    EXPECT_EQ(read_file(*fetched), "newer");
    EXPECT_EQ(printed, "fetched quolix-20260102-000000.tar.gz from " + directory.path + "\n");
    // In the server's language, as every line around it.
    env.set("QUOLIX_LANGUAGE", "de");
    ::testing::internal::CaptureStdout();
    // The archive is already in place from the first fetch, and fetching it again still succeeds.
    ASSERT_TRUE(fetch_newest_backup(directory));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "quolix-20260102-000000.tar.gz von " + directory.path + " geholt\n");
}

TEST(CommandDestination, TheCommandGetsTheFileAndItsFailuresAreNamed) {
    TempDir here;
    const std::string local = here.write(archive_name, "archive bytes").string();
    const std::string copy = (here.path() / "copied").string();
    struct Case {
        std::string command;
        std::optional<std::string> failure;
    };
    // No failure text means success. The reason given is the first line of standard error, so "
    // the reason " is not reported, and a command that fails silently gets fixed words instead.
    const Case cases[] = {
        {"cp \"$QUOLIX_BACKUP_FILE\" " + shell_quote(copy), std::nullopt},
        {"echo first >&2; echo ' the reason ' >&2; exit 3", "QUOLIX_BACKUP_COMMAND: first"},
        {"exit 3", "QUOLIX_BACKUP_COMMAND: no reason given"},
    };
    for (const Case& c : cases) {
        auto sent = send_archive(BackupCommand{c.command}, local);
        // Folds success and error text into one optional, so a single comparison serves both.
        EXPECT_EQ(sent ? std::nullopt : std::optional<std::string>(sent.error().text()), c.failure) << c.command;
    }
    // The failing commands do not touch the copy, so these bytes come from the first one and show
    // that QUOLIX_BACKUP_FILE named the archive.
    EXPECT_EQ(read_file(copy), "archive bytes");

    BackupCommand command{"true"};
    // Listing and keeping need to know what is stored, which a command cannot tell, so both are
    // refused with the same words.
    for (auto listed : {list_destination_archives(command), keep_backups(command, 2)}) {
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error().text(), command_refusal);
    }
    // Sweeping is not refused: it succeeds with an empty list.
    auto swept = sweep_working_files(command);
    ASSERT_TRUE(swept);
    EXPECT_TRUE(swept->empty());
    EXPECT_TRUE(remove_at_destination(command, {archive_name}));
    EXPECT_TRUE(check_destination(command));
}

TEST(RunCommand, AProgramThatCannotStart) {
    // The error names the second argument, "ssh", and not the program that was looked for.
    auto missing = run_command({.program = "quolix-no-such-ssh"}, "ssh");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "running ssh: No such file or directory");
}

}  // namespace
}  // namespace quolix
