// Loading archives that should not load, or not wholly: refusals before anything changes,
// failures of the SQL that leave the database and the directories as they were, and members whose
// names or kinds never reach the disk.

#include "backup/load_archive.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <pqxx/pqxx>
#include <gtest/gtest.h>

#include "archive_builder.hpp"
#include "backup/member_sums.hpp"
#include "backup/psql.hpp"
#include "core/child_process.hpp"
#include "core/migrations.hpp"
#include "backup_fixture.hpp"
#include "core/text.hpp"
#include "support/planted_fifo.hpp"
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

constexpr const char* loaded_version = "0.0.20260917.308";
const Member manifest = file_member("manifest.txt", "quolix 0.0.20260917.308\ndate 2026-09-17T08:05:09Z\n");
// SQL as pg_dump writes it for quolix's schema, and one row more of its own.
const std::string& good_sql() {
    static const std::string sql =
        testing::migrated_dump() + "\nCOPY public.settings (key, value) FROM stdin;\nrestored\t7\n\\.\n\n";
    return sql;
}
// The line the next statement after good_sql stands on.
std::size_t after_good_sql() {
    return static_cast<std::size_t>(std::count(good_sql().begin(), good_sql().end(), '\n')) + 1;
}
// The row good_sql brings, once it is loaded.
constexpr const char* restored_row = "SELECT value FROM settings WHERE key = 'restored'";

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
        {"no manifest", {file_member("database.sql", good_sql())}, {}, "{} has no manifest.txt: not a quolix backup"},
        {"a blank version", {file_member("manifest.txt", "quolix   \n"), file_member("database.sql", good_sql())}, {},
         "the manifest names no quolix version"},
        {"a newer version", {file_member("manifest.txt", "quolix 0.0.20260917.308.1\n"), file_member("database.sql", good_sql())},
         {},
         "{} was written by quolix 0.0.20260917.308.1 and this is 0.0.20260917.308: a newer schema cannot be loaded "
         "under an older binary. Update first."},
        {"no database.sql", {manifest, file_member("recordings/a.wav", "a")}, {},
         "{} has no database.sql: not a quolix backup"},
        {"database.sql as a link", {manifest, Member{"database.sql", "/etc/hostname", Member::Kind::symlink}}, {},
         "{} has no database.sql: not a quolix backup"},
        {"database.sql below a directory", {manifest, file_member("x/database.sql", good_sql())}, {},
         "{} has no database.sql: not a quolix backup"},
        {"sounds inside recordings", {manifest, file_member("database.sql", good_sql())},
         [](BackupSources& s) { s.sounds = s.recordings + "/sounds"; }, ""},
        {"a relative directory", {manifest, file_member("database.sql", good_sql())},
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
            auto loaded = load_archive(archive, true, loaded_version, sources);
            ASSERT_FALSE(loaded) << c.name;
            EXPECT_EQ(loaded.error().text(), error) << c.name;
        });
        EXPECT_EQ(printed, "") << c.name;
        EXPECT_EQ(state(), before) << c.name;
    }
}

// An archive of a few kilobytes may declare terabytes: a sparse member read as zeros, a size far
// beyond the room left, a member thousands of folders deep. Each is refused at its header, before
// any of it is read, hashed or written.
TEST_F(LoadArchiveTest, WhatAnArchiveDeclaresIsMeasuredBeforeAnyOfItIsRead) {
    const BackupSources sources = machine.sources();
    const auto archive_with = [&](const std::function<void(testing::RawTar&)>& hostile) {
        testing::RawTar tar;
        tar.file(manifest.name, manifest.content).file("database.sql", good_sql());
        hostile(tar);
        const fs::path path = made.path() / "quolix-20260917-080509.tar.gz";
        tar.write_gzip(path);
        return path.string();
    };
    std::string deep = "recordings";
    for (int level = 0; level < 17; ++level) deep += "/d";
    struct Case {
        const char* name;
        std::function<void(testing::RawTar&)> hostile;
        std::string error;  // "{}" stands for the archive's path
    };
    const Case cases[] = {
        {"a sparse member of 32 GiB",
         [](testing::RawTar& tar) { tar.sparse("recordings/big.wav", std::uint64_t{32} << 30, "RIFF"); },
         "{} cannot be read to its end: recordings/big.wav is a sparse file, which no backup holds, after "
         "database.sql"},
        {"a size beyond any disk",
         [](testing::RawTar& tar) { tar.declared_only("sounds/huge.wav", std::uint64_t{1} << 60); },
         "{} holds more files for " + sources.sounds + " than the "},
        {"a member deeper than any backup goes",
         [&](testing::RawTar& tar) { tar.file(deep + "/x.wav", "x"); },
         "{} holds " + deep + "/x.wav, which lies deeper than 16 folders in its tree, deeper than any backup of "
         "quolix goes, so nothing was changed."},
    };
    const std::vector<std::string> before = state();
    for (const Case& c : cases) {
        const std::string archive = archive_with(c.hostile);
        std::string error = c.error;
        error.replace(error.find("{}"), 2, archive);
        std::string printed = printed_by([&] {
            auto loaded = load_archive(archive, true, loaded_version, sources);
            ASSERT_FALSE(loaded) << c.name;
            EXPECT_TRUE(loaded.error().text().starts_with(error)) << c.name << ": " << loaded.error().text();
            EXPECT_EQ(loaded.error().kind(), Error::Kind::sentence) << c.name;
        });
        EXPECT_EQ(printed, "") << c.name;
        EXPECT_EQ(state(), before) << c.name;
    }
}

// Nothing that comes back is writable by everybody, whatever modes the archive gives it, and its
// blocks of zeros take no room on the disk.
TEST_F(LoadArchiveTest, WhatComesBackIsNotOpenToEverybodyNorZerosOnTheDisk) {
    const BackupSources sources = machine.sources();
    const std::string silence = std::string(8 << 20, '\0') + "end";
    const std::string archive = archive_of({manifest, file_member("database.sql", good_sql()),
                                            file_member("recordings/open.wav", "open to all", 0777),
                                            Member{"sounds/open", "", Member::Kind::directory, 0777},
                                            file_member("recordings/silence.wav", silence)});
    printed_by([&] {
        auto loaded = load_archive(archive, true, loaded_version, sources);
        ASSERT_TRUE(loaded) << loaded.error().text();
    });
    EXPECT_EQ(mode_of(fs::path(sources.recordings) / "open.wav"), 0775u);
    EXPECT_EQ(mode_of(fs::path(sources.sounds) / "open"), 02775u);
    struct stat info {};
    ASSERT_EQ(::stat((fs::path(sources.recordings) / "silence.wav").c_str(), &info), 0);
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), silence.size());
    EXPECT_LT(info.st_blocks * 512, 1 << 20) << "the zeros are holes";
    EXPECT_EQ(read_file(fs::path(sources.recordings) / "silence.wav"), silence);
}

// Asterisk shares the trees through their group and stores messages, their lock files and new
// mailboxes in the folders a restore put back: every folder is the group's to write and hands its
// group on to what is made in it, every file the group's to write, whatever the archive recorded
// (Asterisk makes its own 0755 and 0644 under a umask of 022). Nobody else writes any of it.
TEST_F(LoadArchiveTest, WhatComesBackIsTheTreesGroupsToWrite) {
    const BackupSources sources = machine.sources();
    const std::string archive = archive_of({manifest, file_member("database.sql", good_sql()),
                                            Member{"voicemail/quolix/", "", Member::Kind::directory, 0755},
                                            Member{"voicemail/quolix/202/", "", Member::Kind::directory, 0755},
                                            Member{"voicemail/quolix/202/INBOX/", "", Member::Kind::directory, 0700},
                                            file_member("voicemail/quolix/202/INBOX/msg0000.txt", "m", 0644),
                                            file_member("voicemail/quolix/203/INBOX/msg0000.wav", "w", 0600),
                                            file_member("recordings/2026/a.wav", "a", 0640),
                                            Member{"sounds/open", "", Member::Kind::directory, 0777}});
    printed_by([&] {
        auto loaded = load_archive(archive, true, loaded_version, sources);
        ASSERT_TRUE(loaded) << loaded.error().text();
    });
    struct Case {
        fs::path path;
        unsigned mode;
    } cases[] = {
        {fs::path(sources.voicemail) / "quolix", 02775},
        {fs::path(sources.voicemail) / "quolix/202", 02775},
        {fs::path(sources.voicemail) / "quolix/202/INBOX", 02770},
        {fs::path(sources.voicemail) / "quolix/202/INBOX/msg0000.txt", 0664},
        // Folders the archive holds no member of are made on the way, as the tree's own are.
        {fs::path(sources.voicemail) / "quolix/203", 02775},
        {fs::path(sources.voicemail) / "quolix/203/INBOX", 02775},
        {fs::path(sources.voicemail) / "quolix/203/INBOX/msg0000.wav", 0660},
        {fs::path(sources.recordings) / "2026", 02775},
        {fs::path(sources.recordings) / "2026/a.wav", 0660},
        {fs::path(sources.sounds) / "open", 02775},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fmt::format("{:o}", mode_of(c.path)), fmt::format("{:o}", c.mode)) << c.path.string();
    }
}

TEST_F(LoadArchiveTest, AFileThatIsNoArchiveGivesTheReadersError) {
    made.write("plain.txt", "these are not the bytes of a gzip stream, nor of a tar archive");
    auto loaded = load_archive((made.path() / "plain.txt").string(), true, loaded_version, machine.sources());
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().text().starts_with((made.path() / "plain.txt").string() + " cannot be read: "))
        << loaded.error().text();
    // A pipe is never waited on.
    const testing::PlantedFifo pipe(made.path() / "pipe.tar.gz");
    const std::vector<std::string> before = state();
    auto piped = load_archive(pipe.path().string(), true, loaded_version, machine.sources());
    ASSERT_FALSE(piped);
    EXPECT_EQ(piped.error().text(), pipe.path().string() + " cannot be read: not a regular file");
    EXPECT_EQ(state(), before);
}

TEST_F(LoadArchiveTest, FailingSqlLeavesDatabaseAndDirectoriesAsTheyWere) {
    const fs::path marker = made.path() / "ran";
    struct Case {
        const char* name;
        std::string sql;
    };
    const Case cases[] = {
        {"an error in the middle",
         good_sql() + "SELECT pg_catalog.setval('public.no_such_seq', 1, false);\nCREATE TABLE public.later (y int);\n"},
        {"rows that do not fit", good_sql() + "COPY public.settings (key, value) FROM stdin;\nrestored\tagain\n\\.\n"},
    };
    const std::vector<std::string> before = state();
    for (const Case& c : cases) {
        const std::string archive = archive_of({manifest, file_member("database.sql", c.sql),
                                                file_member("recordings/new.wav", "new"),
                                                file_member("sounds/new.wav", "new")});
        printed_by([&] {
            auto loaded = load_archive(archive, true, loaded_version, machine.sources());
            ASSERT_FALSE(loaded) << c.name;
            EXPECT_EQ(loaded.error().text(), "psql failed, and said why above") << c.name;
        });
        EXPECT_EQ(state(), before) << c.name;
        EXPECT_EQ(machine.database.first_text("SELECT count(*) FROM kept"), "1") << c.name;
        EXPECT_FALSE(fs::exists(marker)) << c.name;
    }
}

// An archive's SQL runs as the database's own role, which may change itself, its database and
// schemas of its own: whoever wrote the archive would keep a way in after the restore. Only what
// pg_dump writes for the schema is loaded, and the first statement beyond it is named before
// anything changes; psql's own commands and variables are refused the same way.
TEST_F(LoadArchiveTest, StatementsNoDumpOfOursHoldsAreRefusedBeforeAnythingChanges) {
    const fs::path marker = made.path() / "ran";
    const std::string database = machine.database.name();
    const std::string sneak_body =
        "$$BEGIN ALTER ROLE CURRENT_USER SET work_mem = '64kB'; RETURN NEW; END$$";
    struct Case {
        const char* name;
        std::string sql;  // after good_sql; its first line is the one refused unless `line` says
        std::string shown = {};  // the statement as the refusal names it; the first line of `sql` when empty
        std::size_t line = 0;  // after good_sql's lines
    };
    const Case cases[] = {
        {"the role's password", "ALTER ROLE quolix_owner PASSWORD 'known to the writer';\n"},
        {"the database read only", "ALTER DATABASE " + database + " SET default_transaction_read_only = on;\n"},
        {"no connections", "ALTER ROLE CURRENT_USER CONNECTION LIMIT 0;\n"},
        {"a timeout on the role", "ALTER ROLE CURRENT_USER SET statement_timeout = 1;\n"},
        {"a schema of its own", "CREATE SCHEMA hostile;\n"},
        {"another role", "SET ROLE NONE;\n"},
        {"another session's role", "SET SESSION AUTHORIZATION DEFAULT;\n"},
        {"a program", "COPY (SELECT 1) TO PROGRAM 'touch " + marker.string() + "';\n"},
        {"a server file", "COPY public.settings FROM '/etc/passwd';\n"},
        {"a role granted", "GRANT pg_read_server_files TO CURRENT_USER;\n"},
        {"a block of code", "DO $$BEGIN PERFORM 1; END$$;\n"},
        {"a commit in the middle", "COMMIT;\n"},
        {"a setting of the session", "SELECT pg_catalog.set_config('default_transaction_read_only', 'on', false);\n"},
        {"strings read another way", "SET standard_conforming_strings = off;\n"},
        {"an encoding that hides quotes", "SET client_encoding = 'SJIS';\n"},
        {"a function that is none of ours",
         "CREATE FUNCTION public.keep_leaving_menu() RETURNS trigger\n    LANGUAGE plpgsql\n    AS " + sneak_body + ";\n",
         "CREATE FUNCTION public.keep_leaving_menu() RETURNS trigger LANGUAGE plpgsql AS " + sneak_body + ";"},
        {"a function in another language",
         "CREATE FUNCTION public.realtime_text(value text) RETURNS text LANGUAGE c AS 'libc', 'system';\n"},
        {"a view that reads the server's files", "CREATE VIEW public.peek AS SELECT pg_read_file('/etc/passwd') AS text;\n"},
        {"a trigger of another schema",
         "CREATE TRIGGER t BEFORE UPDATE ON public.settings FOR EACH ROW EXECUTE FUNCTION "
         "pg_catalog.suppress_redundant_updates_trigger();\n"},
        {"a comment on the database", "COMMENT ON DATABASE " + database + " IS 'mine';\n"},
        {"more behind a COPY on its line",
         "COPY public.settings (key, value) FROM stdin; ALTER ROLE CURRENT_USER SET work_mem = '64kB';\nx\ty\n\\.\n",
         "COPY public.settings (key, value) FROM stdin;"},
        {"a statement without its semicolon at the end", "\nALTER ROLE CURRENT_USER CONNECTION LIMIT 0", "", 1},
        {"a psql variable", "ALTER TABLE ONLY public.settings ADD CONSTRAINT :DBNAME CHECK (true);\n"},
        {"a shell command", "\\! touch " + marker.string() + "\n"},
        {"output to a command after a statement",
         "SET lock_timeout = 0; \\o |touch " + marker.string() + "\nSELECT 2;\n", "\\o |touch " + marker.string()},
        {"lifting the restriction with a guessed key", "\\unrestrict guess\n\\! touch " + marker.string() + "\n",
         "\\! touch " + marker.string(), 1},
        {"a restriction of its own", "\\restrict mine\n\\unrestrict mine\n\\! touch " + marker.string() + "\n",
         "\\! touch " + marker.string(), 2},
    };
    // What lies outside the schema: the own role, the settings kept for it and the database, the
    // database and its schemas.
    const std::string outside_query = fmt::format(
        "SELECT concat_ws(' | ', (SELECT ROW(rolsuper, rolcreaterole, rolconnlimit)::text FROM pg_roles "
        "WHERE rolname = '{0}'), (SELECT string_agg(r.rolname, ',' ORDER BY r.rolname) FROM pg_roles r "
        "WHERE pg_has_role('{0}', r.oid, 'MEMBER') AND r.rolname <> 'pg_database_owner'), "
        "(SELECT string_agg(setconfig::text, ',' ORDER BY setconfig) "
        "FROM pg_db_role_setting s WHERE s.setrole = (SELECT oid FROM pg_roles WHERE rolname = '{0}') OR "
        "s.setdatabase = (SELECT oid FROM pg_database WHERE datname = current_database())), "
        "(SELECT ROW(datconnlimit, datallowconn)::text FROM pg_database WHERE datname = current_database()), "
        "(SELECT string_agg(nspname, ',' ORDER BY nspname) FROM pg_namespace))",
        testing::own_role_name);
    const std::string outside = machine.database.first_text(outside_query);
    const std::vector<std::string> before = state();
    for (const Case& c : cases) {
        const std::string archive = archive_of({manifest, file_member("database.sql", good_sql() + c.sql),
                                                file_member("recordings/new.wav", "new")});
        std::string shown = c.shown;
        if (shown.empty()) shown = std::string(trim(c.sql.substr(0, c.sql.find('\n', c.line > 0 ? 1 : 0))));
        for (bool go_ahead : {false, true}) {
            std::string printed = printed_by([&] {
                auto loaded = load_archive(archive, go_ahead, loaded_version, machine.sources());
                ASSERT_FALSE(loaded) << c.name;
                EXPECT_EQ(loaded.error().text(), "database.sql in " + archive +
                                                     " holds what no backup of quolix holds, so nothing was changed: "
                                                     "line " + std::to_string(after_good_sql() + c.line) + ", " + shown)
                    << c.name;
            });
            EXPECT_EQ(printed, "") << c.name;
        }
        EXPECT_EQ(state(), before) << c.name;
        EXPECT_EQ(machine.database.first_text(outside_query), outside) << c.name;
        EXPECT_FALSE(fs::exists(marker)) << c.name;
    }
}

// An archive's objects are taken only as the migrations make them. A function of the schema that
// a trigger runs on another table (one that returns NEW before a delete, so that signing out
// deletes nothing, or the phones' old registrations stay after the load) is refused with its
// statement before anything changes; a constraint, an index, a default or a table that the
// migrations never make passes the statements' check, and the end of the load rolls all of it back.
TEST_F(LoadArchiveTest, ObjectsAreTakenOnlyAsTheMigrationsMakeThem) {
    struct Case {
        const char* name;
        std::string sql;     // after good_sql
        std::string object;  // the object the end of the load names; none: the statement is refused
    };
    const Case cases[] = {
        {"sessions that outlive a sign-out",
         "CREATE TRIGGER queue_members_written BEFORE DELETE ON public.sessions FOR EACH ROW EXECUTE FUNCTION "
         "public.queue_members_written();\n"},
        {"registrations that outlive the load",
         "CREATE TRIGGER keep_contacts BEFORE DELETE ON public.ps_contacts FOR EACH ROW EXECUTE FUNCTION "
         "public.queue_members_written();\n"},
        {"a migration's trigger at another moment",
         "CREATE TRIGGER menus_keep_leaving AFTER UPDATE ON public.menus FOR EACH ROW EXECUTE FUNCTION "
         "public.keep_leaving_menu();\n"},
        {"a check that keeps everybody out", "ALTER TABLE ONLY public.sessions ADD CONSTRAINT no_one CHECK (false);\n",
         "constraint sessions no_one CHECK (false)"},
        {"one session for each person",
         "CREATE UNIQUE INDEX one_each ON public.sessions USING btree (user_id);\n",
         "index CREATE UNIQUE INDEX one_each ON sessions USING btree (user_id)"},
        {"a default of its own", "ALTER TABLE ONLY public.settings ALTER COLUMN value SET DEFAULT 'x'::text;\n",
         "column settings value text"},
        {"a table of its own", "CREATE TABLE public.extra (\n    x integer\n);\n", "column extra x integer"},
    };
    const std::vector<std::string> before = state();
    for (const Case& c : cases) {
        const std::string archive = archive_of({manifest, file_member("database.sql", good_sql() + c.sql)});
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        Status loaded = load_archive(archive, true, loaded_version, machine.sources());
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string printed = ::testing::internal::GetCapturedStdout();
        ASSERT_FALSE(loaded) << c.name;
        if (c.object.empty()) {
            EXPECT_EQ(loaded.error().text(), "database.sql in " + archive +
                                                 " holds what no backup of quolix holds, so nothing was changed: line " +
                                                 std::to_string(after_good_sql()) + ", " + std::string(trim(c.sql)))
                << c.name;
        } else {
            EXPECT_EQ(loaded.error().text(), "psql failed, and said why above") << c.name;
            EXPECT_NE(said.find("the SQL of the backup makes the schema public otherwise than the migrations of "
                                "quolix make it (it holds " + c.object),
                      std::string::npos)
                << c.name << ": " << said;
        }
        if (c.object.empty()) EXPECT_EQ(printed, "") << c.name;
        EXPECT_EQ(state(), before) << c.name;
    }
}

// An archive of an older version holds the schema of fewer migrations: it is held against those,
// and loads.
TEST_F(LoadArchiveTest, AnOlderArchiveIsHeldAgainstTheMigrationsItRecords) {
    testing::TestDatabase older;
    older.execute(std::string(migrations_table_sql));
    const auto migrations = migration_list();
    ASSERT_GT(migrations.size(), 40u);
    for (std::size_t i = 0; i < 40; ++i) {
        older.execute(fmt::format("BEGIN;\n{}\nINSERT INTO schema_migrations (version) VALUES ('{}');\nCOMMIT;",
                                  migrations[i].sql, migrations[i].version));
    }
    Result<ToolLogin> login = split_login(older.conninfo());
    ASSERT_TRUE(login);
    Result<ChildOutcome> dumped = run_child(tool_run("pg_dump", {"--no-owner", "--no-privileges"}, *login));
    ASSERT_TRUE(dumped && dumped->succeeded);
    const std::string archive = archive_of({file_member("manifest.txt", "quolix 0.0.20260101.1\n"),
                                            file_member("database.sql", dumped->out)});
    printed_by([&] {
        auto loaded = load_archive(archive, true, loaded_version, machine.sources());
        ASSERT_TRUE(loaded) << loaded.error().text();
    });
    EXPECT_EQ(machine.database.first_text("SELECT count(*) FROM schema_migrations"), "40");
}

// psql's restriction stops its own commands, not the server's: a role that may run programs from
// SQL, read or write the server's files, or make itself such a role, is refused by name before
// anything changes, whether it is one itself or a member of one; and the load's own first
// statement refuses it again when the check was answered by another role. The archive's SQL
// never runs.
TEST_F(LoadArchiveTest, ARoleThatCanReachTheMachineNeverLoadsAnArchive) {
    testing::ScopedEnv env;
    env.set("QUOLIX_LANGUAGE", "en");
    // A folder the database server's own user may write, as the program it runs would.
    const fs::path open = made.path() / "open";
    fs::create_directory(open);
    fs::permissions(made.path(), fs::perms(0755));
    fs::permissions(open, fs::perms(0777));
    const fs::path marker = open / "ran";
    const std::string archive = archive_of(
        {manifest, file_member("database.sql", "COPY (SELECT 1) TO PROGRAM 'touch " + marker.string() + "';\n" + good_sql()),
         file_member("recordings/new.wav", "new")});
    testing::TestDatabase admin;
    for (const char* role : {"quolix_runner", "quolix_reader", "quolix_writer", "quolix_creator", "quolix_nested"}) {
        testing::make_plain_role(role);
    }
    admin.execute(
        "GRANT pg_execute_server_program TO quolix_runner; GRANT pg_read_server_files TO quolix_reader; "
        "GRANT pg_write_server_files TO quolix_writer; ALTER ROLE quolix_creator CREATEROLE; "
        "GRANT quolix_reader TO quolix_nested");
    Machine superuser{Schema::empty};
    superuser.database.execute("CREATE TABLE kept (x int)");
    auto as = [&superuser](const char* role) {
        BackupSources sources = superuser.sources();
        sources.db += std::string(" user=") + role;
        return sources;
    };

    struct Case {
        const char* name;
        BackupSources sources;
        std::string role;
    };
    const Case cases[] = {
        {"a superuser", superuser.sources(), "postgres"},
        {"a member of pg_execute_server_program", as("quolix_runner"), "quolix_runner"},
        {"a member of pg_read_server_files", as("quolix_reader"), "quolix_reader"},
        {"a member of pg_write_server_files", as("quolix_writer"), "quolix_writer"},
        {"a role with CREATEROLE", as("quolix_creator"), "quolix_creator"},
        {"a member of a member of pg_read_server_files", as("quolix_nested"), "quolix_nested"},
    };
    for (const Case& c : cases) {
        for (bool go_ahead : {false, true}) {
            std::string printed = printed_by([&] {
                auto loaded = load_archive(archive, go_ahead, loaded_version, c.sources);
                ASSERT_FALSE(loaded) << c.name;
                EXPECT_EQ(loaded.error().text(),
                          c.role +
                              " may reach this machine or other roles from SQL (a superuser, a role with CREATEROLE, "
                              "or a member of pg_execute_server_program, pg_read_server_files or "
                              "pg_write_server_files), so no backup is loaded as it and nothing was changed: let "
                              "QUOLIX_DB log in as the database's own role, which owns the database and is none of "
                              "these, as docs/deploying.md makes it.")
                    << c.name;
            });
            EXPECT_EQ(printed, "") << c.name;
            EXPECT_FALSE(fs::exists(marker)) << c.name;
        }
    }

    // The database's own role does not load it either: a dump of ours runs no program.
    printed_by([&] { EXPECT_FALSE(load_archive(archive, true, loaded_version, machine.sources())); });
    EXPECT_FALSE(fs::exists(marker));

    // Checked as the database's own role, then loaded as the superuser.
    const std::string clean = archive_of({manifest, file_member("database.sql", good_sql())});
    std::optional<Result<CheckedArchive>> checked;
    printed_by([&] { checked.emplace(check_archive(clean, loaded_version, machine.sources())); });
    ASSERT_TRUE(*checked) << checked->error().text();
    (*checked)->sources.db = superuser.sources().db;
    printed_by([&] {
        Status loaded = load_checked_archive(**checked);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().text(), "psql failed, and said why above");
    });
    EXPECT_EQ(superuser.database.first_text("SELECT count(*) FROM kept"), "0");

}

// What the role is allowed, and what lies outside the schema, is read again at the end of the
// load's transaction: a right the role gained, a setting kept for it or a limit of its database,
// changed while the archive's SQL ran (here from outside while the load waits for a lock), rolls
// the whole load back.
TEST_F(LoadArchiveTest, WhatChangedOutsideTheSchemaDuringTheLoadLoadsNothing) {
    // A role and databases of their own, so that what is changed reaches no other test.
    testing::make_plain_role("quolix_gainer");
    struct Case {
        const char* name;
        std::string change;  // "{db}" stands for the database's name
        std::string undo;
    };
    const Case cases[] = {
        {"a right granted", "GRANT pg_read_server_files TO quolix_gainer",
         "REVOKE pg_read_server_files FROM quolix_gainer"},
        {"a setting kept for the role", "ALTER ROLE quolix_gainer SET work_mem = '64kB'",
         "ALTER ROLE quolix_gainer RESET work_mem"},
        {"the database's connection limit", "ALTER DATABASE {db} CONNECTION LIMIT 5", ""},
    };
    for (const Case& c : cases) {
        Machine gainer{Schema::empty};
        const std::string database = gainer.database.name();
        const auto named = [&database](std::string sql) {
            if (const std::size_t at = sql.find("{db}"); at != std::string::npos) sql.replace(at, 4, database);
            return sql;
        };
        gainer.database.execute("ALTER DATABASE " + database + " OWNER TO quolix_gainer");
        gainer.database.execute("CREATE TABLE public.kept (x int); ALTER TABLE public.kept OWNER TO quolix_gainer; "
                                "INSERT INTO kept VALUES (1)");
        BackupSources sources = gainer.sources();
        sources.db += " user=quolix_gainer";
        const std::string archive = archive_of({manifest, file_member("database.sql", good_sql())});
        std::optional<Result<CheckedArchive>> checked;
        printed_by([&] { checked.emplace(check_archive(archive, loaded_version, sources)); });
        ASSERT_TRUE(*checked) << c.name << ": " << checked->error().text();

        // The load waits to drop the schema while a table of it is held; meanwhile the change.
        pqxx::connection holder(gainer.database.conninfo());
        pqxx::work hold(holder);
        hold.exec0("LOCK TABLE public.kept IN ACCESS SHARE MODE");
        std::optional<Status> loaded;
        std::thread load([&] { loaded.emplace(load_checked_archive(**checked)); });
        pqxx::connection watcher(gainer.database.conninfo());
        bool waiting = false;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             !waiting && std::chrono::steady_clock::now() < until;) {
            pqxx::nontransaction look(watcher);
            waiting = look.exec1("SELECT count(*) FROM pg_stat_activity WHERE usename = 'quolix_gainer' AND "
                                 "wait_event_type = 'Lock'")[0]
                          .as<int>() > 0;
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        hold.exec0(named(c.change));
        hold.commit();
        load.join();
        if (!c.undo.empty()) gainer.database.execute(named(c.undo));
        ASSERT_TRUE(waiting) << c.name << ": the load never waited for the table";
        ASSERT_TRUE(loaded) << c.name;
        if (*loaded) {
            ADD_FAILURE() << c.name << ": loaded";
            continue;
        }
        EXPECT_EQ(loaded->error().text(), "psql failed, and said why above") << c.name;
        EXPECT_EQ(gainer.database.first_text("SELECT count(*) FROM kept"), "1") << c.name;
        EXPECT_EQ(gainer.database.first_text("SELECT count(*) FROM pg_tables WHERE tablename = 'settings'"), "0")
            << c.name;
    }
}

TEST_F(LoadArchiveTest, HostileMembersAreSkippedAndNotCounted) {
    const fs::path outside = made.path() / "outside";
    const std::string archive = archive_of({
        manifest,
        file_member("database.sql", good_sql()),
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
        auto loaded = load_archive(archive, true, loaded_version, sources);
        ASSERT_TRUE(loaded) << loaded.error().text();
    });
    EXPECT_NE(printed.find("recordings  2 files into " + sources.recordings + "\nvoicemail   0 files into " +
                           sources.voicemail + "\nsounds      0 files into " + sources.sounds + "\n"),
              std::string::npos)
        << printed;
    // The link was not made, so the path below its name is a plain directory of the tree.
    EXPECT_EQ(tree_of(sources.recordings), (std::vector<std::string>{"dir-link/", "dir-link/through.wav", "ok.wav"}));
    EXPECT_EQ(mode_of(fs::path(sources.recordings) / "ok.wav"), 0775u);
    EXPECT_EQ(tree_of(sources.voicemail), std::vector<std::string>{});
    EXPECT_EQ(tree_of(sources.sounds), std::vector<std::string>{"sub/"});
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(machine.folder.path() / "escaped.wav"));
    EXPECT_FALSE(fs::exists("/recordings/rooted.wav"));
    EXPECT_EQ(read_file(sources.env_file), "mine\n");
    EXPECT_EQ(machine.database.first_text(restored_row), "7");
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
    const std::string archive = archive_of({manifest, file_member("database.sql", good_sql()),
                                            file_member("recordings/new.wav", "new"),
                                            file_member("voicemail/default/100/msg.txt", "new"),
                                            file_member("sounds/new.wav", "new")});
    std::string printed = printed_by([&] {
        auto loaded = load_archive(archive, true, loaded_version, sources);
        ASSERT_TRUE(loaded) << loaded.error().text();
    });
    EXPECT_NE(printed.find("recordings  1 files into " + sources.recordings), std::string::npos) << printed;
    EXPECT_EQ(tree_of(at / "disk/spool"), (std::vector<std::string>{"recordings/", "recordings/new.wav", "voicemail/",
                                                                     "voicemail/default/", "voicemail/default/100/",
                                                                     "voicemail/default/100/msg.txt"}))
        << "nothing is left aside in a .quolix- folder";
    EXPECT_EQ(tree_of(at / "disk/sounds"), std::vector<std::string>{"new.wav"});
    EXPECT_TRUE(fs::is_symlink(at / "sounds-link")) << "the link stays a link";
    EXPECT_EQ(machine.database.first_text(restored_row), "7");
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
    const std::string archive = archive_of({manifest, file_member("database.sql", good_sql()),
                                            file_member("voicemail/default/100/msg.txt", "new")});
    std::string printed = printed_by([&] {
        auto loaded = load_archive(archive, true, loaded_version, sources);
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.error().text().find(sources.voicemail + " is a symbolic link"), std::string::npos)
            << loaded.error().text();
        EXPECT_EQ(loaded.error().kind(), Error::Kind::sentence) << "a refusal, said as one";
    });
    EXPECT_EQ(printed, "") << "refused before the summary of what would be replaced";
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
    const std::string archive = archive_of({manifest, file_member("database.sql", good_sql()),
                                            file_member("sounds/sub/new.wav", "new"), file_member("sounds/top.wav", "top")});
    printed_by([&] {
        auto loaded = load_archive(archive, true, loaded_version, sources);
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
    const std::string archive = archive_of({manifest, file_member("database.sql", good_sql()),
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
                auto loaded = load_archive(archive, go_ahead, loaded_version, machine.sources());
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
        auto loaded = load_archive(archive, true, loaded_version, machine.sources());
        EXPECT_TRUE(loaded) << loaded.error().text();
    });
    EXPECT_EQ(tree_of(machine.sources().recordings), std::vector<std::string>{"new.wav"});
}

}  // namespace
}  // namespace quolix
