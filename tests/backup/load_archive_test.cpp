// Loading archives that should not load, or not wholly: refusals before anything changes,
// failures of the SQL that leave the database and the directories as they were, and members whose
// names or kinds never reach the disk.

#include "backup/load_archive.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "archive_builder.hpp"
#include "backup/member_sums.hpp"
#include "backup_fixture.hpp"
#include "support/scoped_env.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::file_member;
using testing::Machine;
using testing::Member;
using testing::mode_of;
using testing::printed_by;
using testing::read_file;
using testing::Schema;
using testing::tree_of;

constexpr const char* version = "0.0.20260917.308";
const Member manifest = file_member("manifest.txt", "quolix 0.0.20260917.308\ndate 2026-09-17T08:05:09Z\n");
const std::string good_sql = "CREATE TABLE public.restored (x int);\nINSERT INTO public.restored VALUES (7);\n";

class LoadArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // What the load prints follows QUOLIX_LANGUAGE; it is compared in English here.
        english.set("QUOLIX_LANGUAGE", "en");
        machine.database.execute("CREATE TABLE kept (x int); INSERT INTO kept VALUES (1)");
        machine.folder.write("recordings/old.wav", "old");
        machine.folder.write("voicemail/default/100/msg.txt", "old");
        machine.folder.write("sounds/old.wav", "old");
    }

    // The members as the backup would complete them: a bare directory for each tree that has no
    // member, and the checksums of the regular files last, unless the members hold them already.
    std::string archive_of(std::vector<Member> members) {
        for (const char* tree : {"recordings", "voicemail", "sounds"}) {
            const bool held = std::any_of(members.begin(), members.end(), [&](const Member& member) {
                return member.name == tree || member.name.starts_with(std::string(tree) + "/");
            });
            if (!held) members.push_back(Member{tree, "", Member::Kind::directory, 0755});
        }
        const bool summed = std::any_of(members.begin(), members.end(),
                                        [](const Member& member) { return member.name == "checksums.txt"; });
        if (!summed) {
            std::string sums;
            Sha256 sha;
            for (const Member& member : members) {
                if (member.kind != Member::Kind::file) continue;
                sha.feed(member.content.data(), member.content.size());
                sums += sums_line(sha.finish(), member.name);
            }
            members.push_back(file_member("checksums.txt", sums));
        }
        const fs::path path = made.path() / "quolix-20260917-080509.tar.gz";
        testing::write_archive_by_hand(path, members);
        return path.string();
    }

    // What the machine holds: its tables and its three trees.
    std::vector<std::string> state() const {
        std::vector<std::string> seen = {machine.database.first_text(
            "SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables WHERE schemaname = 'public'")};
        const BackupSources sources = machine.sources();
        for (const std::string& directory : {sources.recordings, sources.voicemail, sources.sounds}) {
            for (const std::string& path : tree_of(directory)) seen.push_back(directory + ": " + path);
        }
        return seen;
    }

    // Logged in as the database's own role, as a real installation is: a superuser is refused.
    Machine machine{Schema::empty, testing::Login::own_role};
    testing::TempDir made;
    testing::ScopedEnv english;
};

TEST_F(LoadArchiveTest, RefusedBeforeAnythingChanges) {
    struct Case {
        const char* name;
        std::vector<Member> members;
        std::function<void(BackupSources&)> spoil;
        std::string error;  // "{}" stands for the archive's path
    };
    const Case cases[] = {
        {"no manifest", {file_member("database.sql", good_sql)}, {}, "{} has no manifest.txt: not a quolix backup"},
        {"a blank version", {file_member("manifest.txt", "quolix   \n"), file_member("database.sql", good_sql)}, {},
         "the manifest names no quolix version"},
        {"a newer version", {file_member("manifest.txt", "quolix 0.0.20260917.308.1\n"), file_member("database.sql", good_sql)},
         {},
         "{} was written by quolix 0.0.20260917.308.1 and this is 0.0.20260917.308: a newer schema cannot be loaded "
         "under an older binary. Update first."},
        {"no database.sql", {manifest, file_member("recordings/a.wav", "a")}, {},
         "{} has no database.sql: not a quolix backup"},
        {"database.sql as a link", {manifest, Member{"database.sql", "/etc/hostname", Member::Kind::symlink}}, {},
         "{} has no database.sql: not a quolix backup"},
        {"database.sql below a directory", {manifest, file_member("x/database.sql", good_sql)}, {},
         "{} has no database.sql: not a quolix backup"},
        {"sounds inside recordings", {manifest, file_member("database.sql", good_sql)},
         [](BackupSources& s) { s.sounds = s.recordings + "/sounds"; }, ""},
        {"a relative directory", {manifest, file_member("database.sql", good_sql)},
         [](BackupSources& s) { s.voicemail = "voicemail"; },
         "voicemail cannot be restored into: it must be an absolute path other than /"},
    };
    const std::vector<std::string> before = state();
    for (const Case& c : cases) {
        const std::string archive = archive_of(c.members);
        BackupSources sources = machine.sources();
        if (c.spoil) c.spoil(sources);
        std::string error = c.error.empty() ? sources.sounds + " lies inside " + sources.recordings +
                                                  ", so restoring one would empty the other"
                                            : c.error;
        if (auto at = error.find("{}"); at != std::string::npos) error.replace(at, 2, archive);
        std::string printed = printed_by([&] {
            auto loaded = load_archive(archive, true, version, sources);
            ASSERT_FALSE(loaded) << c.name;
            EXPECT_EQ(loaded.error().text(), error) << c.name;
        });
        EXPECT_EQ(printed, "") << c.name;
        EXPECT_EQ(state(), before) << c.name;
    }
}

TEST_F(LoadArchiveTest, AFileThatIsNoArchiveGivesTheReadersError) {
    made.write("plain.txt", "these are not the bytes of a gzip stream, nor of a tar archive");
    auto loaded = load_archive((made.path() / "plain.txt").string(), true, version, machine.sources());
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().text().starts_with((made.path() / "plain.txt").string() + " cannot be read: "))
        << loaded.error().text();
}

TEST_F(LoadArchiveTest, FailingSqlLeavesDatabaseAndDirectoriesAsTheyWere) {
    const fs::path marker = made.path() / "ran";
    struct Case {
        const char* name;
        std::string sql;
    };
    const Case cases[] = {
        {"an error in the middle", good_sql + "SELECT no_such_function();\nCREATE TABLE public.later (y int);\n"},
        {"a shell command", good_sql + "\\! touch " + marker.string() + "\n"},
        {"output to a command after a statement", good_sql + "SELECT 1; \\o |touch " + marker.string() + "\nSELECT 2;\n"},
        {"lifting the restriction with a guessed key", "\\unrestrict guess\n\\! touch " + marker.string() + "\n"},
        {"a restriction of its own", "\\restrict mine\n" + good_sql + "\\unrestrict mine\n\\! touch " + marker.string() + "\n"},
    };
    const std::vector<std::string> before = state();
    for (const Case& c : cases) {
        const std::string archive = archive_of({manifest, file_member("database.sql", c.sql),
                                                file_member("recordings/new.wav", "new"),
                                                file_member("sounds/new.wav", "new")});
        printed_by([&] {
            auto loaded = load_archive(archive, true, version, machine.sources());
            ASSERT_FALSE(loaded) << c.name;
            EXPECT_EQ(loaded.error().text(), "psql failed, and said why above") << c.name;
        });
        EXPECT_EQ(state(), before) << c.name;
        EXPECT_EQ(machine.database.first_text("SELECT count(*) FROM kept"), "1") << c.name;
        EXPECT_FALSE(fs::exists(marker)) << c.name;
    }
}

// psql's restriction stops its own commands, not the server's: a role that may run programs from
// SQL is refused by name before anything changes, and the load's own first statement refuses it
// again when the check was answered by another role. The archive's SQL never runs.
TEST_F(LoadArchiveTest, ARoleThatCanRunCommandsNeverLoadsAnArchive) {
    testing::ScopedEnv env;
    env.set("QUOLIX_LANGUAGE", "en");
    // A folder the database server's own user may write, as the program it runs would.
    const fs::path open = made.path() / "open";
    fs::create_directory(open);
    fs::permissions(made.path(), fs::perms(0755));
    fs::permissions(open, fs::perms(0777));
    const fs::path marker = open / "ran";
    const std::string archive = archive_of(
        {manifest, file_member("database.sql", "COPY (SELECT 1) TO PROGRAM 'touch " + marker.string() + "';\n" + good_sql),
         file_member("recordings/new.wav", "new")});
    testing::make_plain_role("quolix_runner");
    testing::TestDatabase admin;
    admin.execute("GRANT pg_execute_server_program TO quolix_runner");
    Machine superuser{Schema::empty};
    superuser.database.execute("CREATE TABLE kept (x int)");
    BackupSources runner = superuser.sources();
    runner.db += " user=quolix_runner";

    struct Case {
        const char* name;
        BackupSources sources;
        std::string role;
    };
    const Case cases[] = {
        {"a superuser", superuser.sources(), "postgres"},
        {"a member of pg_execute_server_program", runner, "quolix_runner"},
    };
    for (const Case& c : cases) {
        for (bool go_ahead : {false, true}) {
            std::string printed = printed_by([&] {
                auto loaded = load_archive(archive, go_ahead, version, c.sources);
                ASSERT_FALSE(loaded) << c.name;
                EXPECT_EQ(loaded.error().text(),
                          c.role +
                              " may run commands on this machine from SQL (a superuser, or a member of "
                              "pg_execute_server_program or pg_write_server_files), so no backup is loaded as it and "
                              "nothing was changed: let QUOLIX_DB log in as the database's own role, which owns the "
                              "database and is none of these, as docs/deploying.md makes it.")
                    << c.name;
            });
            EXPECT_EQ(printed, "") << c.name;
            EXPECT_FALSE(fs::exists(marker)) << c.name;
        }
    }

    // Checked as the database's own role, then loaded as the superuser.
    std::optional<Result<CheckedArchive>> checked;
    printed_by([&] { checked.emplace(check_archive(archive, version, machine.sources())); });
    ASSERT_TRUE(*checked) << checked->error().text();
    (*checked)->sources.db = superuser.sources().db;
    printed_by([&] {
        Status loaded = load_checked_archive(**checked);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().text(), "psql failed, and said why above");
    });
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(superuser.database.first_text("SELECT count(*) FROM kept"), "0");

    // The database's own role loads it as far as the program, which it may not run.
    printed_by([&] { EXPECT_FALSE(load_archive(archive, true, version, machine.sources())); });
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(LoadArchiveTest, HostileMembersAreSkippedAndNotCounted) {
    const fs::path outside = made.path() / "outside";
    const std::string archive = archive_of({
        manifest,
        file_member("database.sql", good_sql),
        Member{"recordings", "", Member::Kind::directory, 0755},
        file_member("recordings/ok.wav", "ok", 06755),
        file_member("recordings/../escaped.wav", "climbed out"),
        file_member(outside.string() + "/absolute.wav", "absolute"),
        file_member("/recordings/rooted.wav", "rooted"),
        Member{"recordings/link.wav", "/etc/hostname", Member::Kind::symlink},
        Member{"recordings/dir-link", outside.string(), Member::Kind::symlink},
        file_member("recordings/dir-link/through.wav", "through a link"),
        Member{"recordings/hard.wav", "recordings/ok.wav", Member::Kind::hardlink},
        Member{"voicemail/pipe", "", Member::Kind::fifo},
        Member{"sounds/sub/", "", Member::Kind::directory, 0755},
        file_member("quolix.env", "QUOLIX_DB=theirs\n"),
        file_member("manifest.txt/x", "not a tree"),
    });
    const BackupSources sources = machine.sources();
    machine.folder.write("quolix.env", "mine\n");
    std::string printed = printed_by([&] {
        auto loaded = load_archive(archive, true, version, sources);
        ASSERT_TRUE(loaded) << loaded.error().text();
    });
    EXPECT_NE(printed.find("recordings  2 files into " + sources.recordings + "\nvoicemail   0 files into " +
                           sources.voicemail + "\nsounds      0 files into " + sources.sounds + "\n"),
              std::string::npos)
        << printed;
    // The link was not made, so the path below its name is a plain directory of the tree.
    EXPECT_EQ(tree_of(sources.recordings), (std::vector<std::string>{"dir-link/", "dir-link/through.wav", "ok.wav"}));
    EXPECT_EQ(mode_of(fs::path(sources.recordings) / "ok.wav"), 0755u);
    EXPECT_EQ(tree_of(sources.voicemail), std::vector<std::string>{});
    EXPECT_EQ(tree_of(sources.sounds), std::vector<std::string>{"sub/"});
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(machine.folder.path() / "escaped.wav"));
    EXPECT_FALSE(fs::exists("/recordings/rooted.wav"));
    EXPECT_EQ(read_file(sources.env_file), "mine\n");
    EXPECT_EQ(machine.database.first_text("SELECT x FROM restored"), "7");
    EXPECT_EQ(machine.database.first_text("SELECT count(*) FROM pg_tables WHERE tablename = 'kept'"), "0");
}

TEST_F(LoadArchiveTest, DirectoriesReachedThroughLinksAreReplacedInPlace) {
    // The machine's folders as an administrator may lay them out: the spool under a linked folder,
    // and a tree that is itself a link to its folder.
    const fs::path at = machine.folder.path();
    machine.folder.write("disk/spool/recordings/old.wav", "old");
    machine.folder.write("disk/sounds/old.wav", "old");
    fs::create_directory_symlink(at / "disk/spool", at / "spool");
    fs::create_directory_symlink(at / "disk/sounds", at / "sounds-link");
    BackupSources sources = machine.sources();
    sources.recordings = (at / "spool/recordings").string();
    sources.voicemail = (at / "spool/voicemail").string();
    sources.sounds = (at / "sounds-link").string();
    const std::string archive = archive_of({manifest, file_member("database.sql", good_sql),
                                            file_member("recordings/new.wav", "new"),
                                            file_member("voicemail/default/100/msg.txt", "new"),
                                            file_member("sounds/new.wav", "new")});
    std::string printed = printed_by([&] {
        auto loaded = load_archive(archive, true, version, sources);
        ASSERT_TRUE(loaded) << loaded.error().text();
    });
    EXPECT_NE(printed.find("recordings  1 files into " + sources.recordings), std::string::npos) << printed;
    EXPECT_EQ(tree_of(at / "disk/spool"), (std::vector<std::string>{"recordings/", "recordings/new.wav", "voicemail/",
                                                                     "voicemail/default/", "voicemail/default/100/",
                                                                     "voicemail/default/100/msg.txt"}))
        << "nothing is left aside in a .quolix- folder";
    EXPECT_EQ(tree_of(at / "disk/sounds"), std::vector<std::string>{"new.wav"});
    EXPECT_TRUE(fs::is_symlink(at / "sounds-link")) << "the link stays a link";
    EXPECT_EQ(machine.database.first_text("SELECT x FROM restored"), "7");
}

// Whoever owns a tree's parent folder swaps the tree for a link to a folder of root's: the restore
// names the link and refuses, and nothing in that folder is moved aside or removed.
TEST_F(LoadArchiveTest, ATreeSwappedForALinkOthersMayChangeIsRefusedAndItsTargetKept) {
    const fs::path at = machine.folder.path();
    machine.folder.write("root-only/precious.conf", "root's");
    machine.folder.write("spool/voicemail-was-here", "");
    fs::permissions(at / "spool", fs::perms(0777));
    fs::create_directory_symlink(at / "root-only", at / "spool/voicemail");
    BackupSources sources = machine.sources();
    sources.voicemail = (at / "spool/voicemail").string();
    const std::string archive = archive_of({manifest, file_member("database.sql", good_sql),
                                            file_member("voicemail/default/100/msg.txt", "new")});
    std::string printed = printed_by([&] {
        auto loaded = load_archive(archive, true, version, sources);
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.error().text().find(sources.voicemail + " is a symbolic link"), std::string::npos)
            << loaded.error().text();
    });
    EXPECT_EQ(tree_of(at / "root-only"), std::vector<std::string>{"precious.conf"});
    EXPECT_EQ(read_file(at / "root-only/precious.conf"), "root's");
    EXPECT_EQ(machine.database.first_text("SELECT count(*) FROM kept"), "1") << "the database is untouched too";
}

// What a restore puts back belongs to the user the service's files belong to (the environment
// file's), in the tree's own group; never to whoever owns the tree's folder.
TEST_F(LoadArchiveTest, WhatComesBackBelongsToTheServicesUserNotTheFoldersOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
    const BackupSources sources = machine.sources();
    machine.folder.write("quolix.env", "mine\n");
    ASSERT_EQ(::chown(sources.env_file.c_str(), 5151, 5252), 0);
    ASSERT_EQ(::chown(sources.sounds.c_str(), 4242, 4343), 0);
    const std::string archive = archive_of({manifest, file_member("database.sql", good_sql),
                                            file_member("sounds/sub/new.wav", "new"), file_member("sounds/top.wav", "top")});
    printed_by([&] {
        auto loaded = load_archive(archive, true, version, sources);
        ASSERT_TRUE(loaded) << loaded.error().text();
    });
    for (const char* restored : {"sub", "sub/new.wav", "top.wav"}) {
        struct stat info {};
        ASSERT_EQ(::lstat((fs::path(sources.sounds) / restored).c_str(), &info), 0) << restored;
        EXPECT_EQ(info.st_uid, 5151u) << restored;
        EXPECT_EQ(info.st_gid, 4343u) << restored;
    }
    struct stat folder {};
    ASSERT_EQ(::stat(sources.sounds.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_uid, 4242u) << "the folder itself stays its owner's";
}

TEST_F(LoadArchiveTest, APsqlWithoutRestrictIsRefusedBeforeAnythingIsTouched) {
    // psql as an older release answers, standing first on PATH; anything else goes to the real one.
    testing::TempDir bin;
    const fs::path stand_in = bin.write("psql",
                                        "#!/bin/sh\n"
                                        "if [ \"$1\" = --version ]; then echo \"$PSQL_SAYS\"; exit 0; fi\n"
                                        "exec /usr/bin/psql \"$@\"\n");
    fs::permissions(stand_in, fs::perms(0755));
    testing::ScopedEnv env;
    env.set("PATH", bin.path().string() + ":" + std::getenv("PATH")).set("QUOLIX_ENV_FILE", "/nonexistent/quolix.env");
    const std::string archive = archive_of({manifest, file_member("database.sql", good_sql),
                                            file_member("recordings/new.wav", "new")});
    struct Case {
        const char* says;
        const char* language;  // none: the default
        std::string error;
    };
    const Case cases[] = {
        {"psql (PostgreSQL) 15.13 (Debian 15.13-0+deb12u1)", nullptr,
         "psql (PostgreSQL) 15.13 (Debian 15.13-0+deb12u1) kennt \\restrict nicht, das verhindert, dass das SQL einer "
         "Sicherung Befehle auf dieser Maschine ausführt: Zum Laden braucht es psql 13.22, 14.19, 15.14, 16.10, 17.6 "
         "oder eine spätere Version derselben Reihe, oder 18, also wurde nichts geändert."},
        {"psql (PostgreSQL) 17.5", "en",
         "psql (PostgreSQL) 17.5 does not know \\restrict, which keeps the SQL of a backup from running commands on "
         "this machine: loading one needs psql 13.22, 14.19, 15.14, 16.10, 17.6 or a later release of the same "
         "series, or 18, so nothing was changed."},
        {"", "en",
         "psql does not know \\restrict, which keeps the SQL of a backup from running commands on this machine: "
         "loading one needs psql 13.22, 14.19, 15.14, 16.10, 17.6 or a later release of the same series, or 18, so "
         "nothing was changed."},
    };
    const std::vector<std::string> before = state();
    for (const Case& c : cases) {
        env.set("PSQL_SAYS", c.says);
        if (c.language) {
            env.set("QUOLIX_LANGUAGE", c.language);
        } else {
            env.unset("QUOLIX_LANGUAGE");
        }
        for (bool go_ahead : {false, true}) {
            std::string printed = printed_by([&] {
                auto loaded = load_archive(archive, go_ahead, version, machine.sources());
                ASSERT_FALSE(loaded) << c.says;
                EXPECT_EQ(loaded.error().text(), c.error) << c.says;
            });
            EXPECT_EQ(printed, "") << c.says;
        }
        EXPECT_EQ(state(), before) << c.says;
    }
    // A release that knows it loads through the same stand-in.
    env.set("PSQL_SAYS", "psql (PostgreSQL) 15.14");
    printed_by([&] {
        auto loaded = load_archive(archive, true, version, machine.sources());
        EXPECT_TRUE(loaded) << loaded.error().text();
    });
    EXPECT_EQ(tree_of(machine.sources().recordings), std::vector<std::string>{"new.wav"});
}

}  // namespace
}  // namespace quolix
