// Writing an archive and loading it onto another machine: the members, their order and header
// modes, the manifest, the progress lines, and the rows and files that arrive.

#include "backup/archive_writer.hpp"

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "archive_builder.hpp"
#include "backup/archive_reader.hpp"
#include "backup/load_archive.hpp"
#include "backup/member_sums.hpp"
#include "backup_fixture.hpp"
#include "support/deep_folders.hpp"
#include "support/process.hpp"
#include "support/scoped_env.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::list_archive;
using testing::Machine;
using testing::mode_of;
using testing::printed_by;
using testing::read_file;
using testing::Schema;
using testing::tree_of;

constexpr const char* written_version = "0.0.20260917.308";

// Bytes that do not compress, so that deflate stores them as they are and a byte flipped among
// them decompresses without complaint: only a checksum tells.
std::string noise(std::size_t size) {
    std::mt19937 generator(20260917);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

// The file with `bytes` written over it at `offset`, as `dd conv=notrunc seek=` would.
void overwrite(const std::string& path, std::size_t offset, const std::string& bytes) {
    std::string content = read_file(path);
    ASSERT_LE(offset + bytes.size(), content.size());
    content.replace(offset, bytes.size(), bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

class WriteArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // What the backup prints follows QUOLIX_LANGUAGE; it is compared in English here.
        english_lines.set("QUOLIX_LANGUAGE", "en");
        live.database.execute(
            "INSERT INTO settings (key, value) VALUES ('mail_host', 'mail.example'), ('quoted', 'it''s\nsecond line')");
        const fs::path& at = live.folder.path();
        live.folder.write("recordings/2026/a.wav", "first recording");
        live.folder.write("recordings/b.wav", "second recording");
        live.folder.write("voicemail/default/100/INBOX/msg0000.txt", "[message]\n");
        live.folder.write("sounds/hello.wav", "hello");
        fs::permissions(at / "sounds/hello.wav", fs::perms(04750));
        // Links, to a file of root's elsewhere and back up the tree: a backup leaves them out and
        // names them, so that nothing outside the trees reaches the archive or a restore.
        live.folder.write("elsewhere/linked.wav", "root's bytes");
        fs::permissions(at / "elsewhere/linked.wav", fs::perms(0600));
        fs::create_symlink(at / "elsewhere/linked.wav", at / "sounds/linked.wav");
        fs::create_directory_symlink(at / "recordings", at / "recordings/2026/loop");
        live.folder.write("quolix.env", "QUOLIX_DB=host=db password=velrom\n");
        archive = (at / "quolix-20260917-080509.tar.gz").string();
    }

    std::string write() {
        std::string printed = printed_by([&] {
            auto written = write_archive(archive, written_version, live.sources(), &left_out);
            ASSERT_TRUE(written) << written.error().text();
        });
        return printed;
    }

    std::vector<std::string> left_out;

    Machine live{Schema::migrated};
    std::string archive;
    testing::ScopedEnv english_lines;
};

TEST_F(WriteArchiveTest, MembersInOrderWithTheirModesAndTheManifest) {
    const BackupSources sources = live.sources();
    std::string printed = write();
    std::smatch dump_line;
    ASSERT_TRUE(std::regex_search(printed, dump_line, std::regex("^database    ([0-9]+) bytes from pg_dump\n")))
        << printed;
    EXPECT_EQ(printed.substr(dump_line.length()),
              "recordings  " + sources.recordings + "/2026/loop is a link, so it was left out\nrecordings  " +
                  sources.recordings + "\nvoicemail   " + sources.voicemail + "\nsounds      " + sources.sounds +
                  "/linked.wav is a link, so it was left out\nsounds      " + sources.sounds + "\nquolix.env  " + sources.env_file + "\nwrote " + archive + "\n");

    EXPECT_EQ(mode_of(archive), 0600u);
    EXPECT_FALSE(fs::exists(archive + ".part"));

    std::vector<std::string> names;
    std::map<std::string, testing::Listed> by_name;
    for (auto& member : list_archive(archive)) {
        names.push_back(member.name);
        by_name[member.name] = member;
    }
    for (std::string& name : names) {
        if (!name.empty() && name.back() == '/') name.pop_back();
    }
    const std::vector<std::string> want = {
        "manifest.txt",         "database.sql",      "recordings",
        "recordings/2026",      "recordings/2026/a.wav", "recordings/b.wav",
        "voicemail",            "voicemail/default", "voicemail/default/100",
        "voicemail/default/100/INBOX", "voicemail/default/100/INBOX/msg0000.txt",
        "sounds",               "sounds/hello.wav",
        "quolix.env",           "checksums.txt"};
    EXPECT_EQ(names, want);

    EXPECT_EQ(by_name["manifest.txt"].mode, 0644);
    EXPECT_TRUE(std::regex_match(by_name["manifest.txt"].content,
                                 std::regex("quolix 0\\.0\\.20260917\\.308\ndate [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:"
                                            "[0-9]{2}:[0-9]{2}Z\n")))
        << by_name["manifest.txt"].content;
    EXPECT_EQ(by_name["database.sql"].mode, 0600);
    EXPECT_EQ(std::to_string(by_name["database.sql"].content.size()), dump_line[1].str());
    EXPECT_NE(by_name["database.sql"].content.find("mail.example"), std::string::npos);
    EXPECT_EQ(by_name["quolix.env"].mode, 0600);
    EXPECT_EQ(by_name["quolix.env"].content, "QUOLIX_DB=host=db password=velrom\n");
    EXPECT_EQ(by_name["sounds/hello.wav"].mode, 04750);
}

TEST_F(WriteArchiveTest, LoadedOntoAnotherMachine) {
    // The restore's question and refusal follow QUOLIX_LANGUAGE; these are compared in English.
    testing::ScopedEnv english;
    english.set("QUOLIX_LANGUAGE", "en");
    // The next step names the folder Asterisk's files are written into here.
    english.set("QUOLIX_ASTERISK_CONFIG", "/srv/pbx/asterisk");
    write();
    Machine standby{Schema::empty, testing::Login::own_role};
    const BackupSources there = standby.sources();
    standby.database.execute("CREATE TABLE only_here (x int); INSERT INTO only_here VALUES (1)");
    standby.folder.write("recordings/old.wav", "old");
    standby.folder.write("sounds/old/deep.wav", "old");
    standby.folder.write("quolix.env", "mine\n");

    // Without the go-ahead the summary is all.
    std::string asked = printed_by([&] {
        auto loaded = load_archive(archive, false, written_version, there);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().text(), "nothing was changed");
    });
    const std::string summary = archive + ": written by quolix " + written_version + " on ";
    EXPECT_EQ(asked.find(summary), 0u) << asked;
    EXPECT_NE(asked.find("\nthis replaces:\n  the database " + standby.database.name() +
                         ", every table in schema public\n  recordings  everything in " + there.recordings +
                         "\n  voicemail   everything in " + there.voicemail + "\n  sounds      everything in " +
                         there.sounds +
                         "\n  the environment file is left alone: the archive holds its own as the member quolix.env\nrun again "
                         "with --yes to do it\n"),
              std::string::npos)
        << asked;
    EXPECT_EQ(standby.database.first_text("SELECT count(*) FROM only_here"), "1");
    EXPECT_EQ(tree_of(there.recordings), std::vector<std::string>{"old.wav"});
    EXPECT_FALSE(fs::exists(there.voicemail));

    std::string loaded_lines = printed_by([&] {
        auto loaded = load_archive(archive, true, written_version, there);
        ASSERT_TRUE(loaded) << loaded.error().text();
    });
    const std::string tables = standby.database.first_text(
        "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'");
    EXPECT_NE(loaded_lines.find("database    " + tables + " tables\nrecordings  2 files into " + there.recordings +
                                "\nvoicemail   1 files into " + there.voicemail + "\nsounds      1 files into " +
                                there.sounds + "\nnext: restart quolix, then `quolix config write /srv/pbx/asterisk` and "
                                "restart Asterisk (systemctl restart asterisk), because the routing that came back is a "
                                "dial plan only once it is rendered. The phones' registrations did not come back with "
                                "it: each phone registers again within the expiry of its registration, and is not "
                                "reached until then\n"),
              std::string::npos)
        << loaded_lines;

    EXPECT_EQ(standby.database.first_text("SELECT value FROM settings WHERE key = 'mail_host'"), "mail.example");
    EXPECT_EQ(standby.database.first_text("SELECT value FROM settings WHERE key = 'quoted'"), "it's\nsecond line");
    EXPECT_EQ(standby.database.first_text("SELECT count(*) FROM pg_tables WHERE tablename = 'only_here'"), "0");
    EXPECT_EQ(tree_of(there.recordings), (std::vector<std::string>{"2026/", "2026/a.wav", "b.wav"}));
    EXPECT_EQ(tree_of(there.voicemail),
              (std::vector<std::string>{"default/", "default/100/", "default/100/INBOX/", "default/100/INBOX/msg0000.txt"}));
    EXPECT_EQ(tree_of(there.sounds), std::vector<std::string>{"hello.wav"});
    EXPECT_EQ(read_file(fs::path(there.recordings) / "2026/a.wav"), "first recording");
    EXPECT_EQ(mode_of(fs::path(there.sounds) / "hello.wav"), 0770u) << "no set-user bit comes back, the group writes it";
    EXPECT_EQ(read_file(there.env_file), "mine\n");
}

// The environment of the program's verbs on a machine.
testing::EnvChanges verb_env(const BackupSources& sources) {
    return {{"QUOLIX_DB", sources.db},
            {"QUOLIX_RECORDINGS", sources.recordings},
            {"QUOLIX_VOICEMAIL", sources.voicemail},
            {"QUOLIX_SOUNDS", sources.sounds},
            {"QUOLIX_ENV_FILE", sources.env_file},
            {"QUOLIX_LANGUAGE", "en"},
            {"QUOLIX_BACKUP_TO", std::nullopt},
            {"QUOLIX_STANDBY_FOR", std::nullopt}};
}

// A backup and a restore hold a database dump larger than the memory either takes: the dump goes
// from pg_dump into the archive, and from the archive into psql, a piece at a time, and arrives
// whole. (A backup that collected the dump first took more than twice its size.)
TEST_F(WriteArchiveTest, ADumpLargerThanEitherMemoryGoesThroughBackupAndRestore) {
    constexpr long dump_mib = 96;
    constexpr long most_kib = 64 * 1024;
    // Rows of 1 MiB each that compress well, so that the archive stays small.
    live.database.execute(fmt::format(
        "INSERT INTO settings (key, value) SELECT 'bulk' || i, repeat(md5(i::text), 32768) FROM generate_series(1, {}) AS i",
        dump_mib));
    const testing::ProcessResult backup =
        testing::run_process({testing::quolix_binary(), "backup", archive}, verb_env(live.sources()), "",
                             std::chrono::minutes(5));
    ASSERT_EQ(backup.status, 0) << backup.out << backup.err;
    const std::smatch dumped = [&] {
        std::smatch found;
        std::regex_search(backup.out, found, std::regex(R"(database +(\d+) bytes from pg_dump)"));
        return found;
    }();
    ASSERT_FALSE(dumped.empty()) << backup.out;
    EXPECT_GT(std::stol(dumped[1].str()), dump_mib << 20);
    EXPECT_LT(backup.peak_kib, most_kib) << "the backup held " << backup.peak_kib << " KiB";

    Machine standby{Schema::empty, testing::Login::own_role};
    const testing::ProcessResult restore =
        testing::run_process({testing::quolix_binary(), "restore", archive, "--yes"}, verb_env(standby.sources()), "",
                             std::chrono::minutes(5));
    ASSERT_EQ(restore.status, 0) << restore.out << restore.err;
    EXPECT_LT(restore.peak_kib, most_kib) << "the restore held " << restore.peak_kib << " KiB";
    const std::string sums = "SELECT count(*) || ' ' || md5(string_agg(value, '' ORDER BY key)) FROM settings "
                             "WHERE key LIKE 'bulk%'";
    EXPECT_EQ(standby.database.first_text(sums), live.database.first_text(sums));
    std::cout << "a dump of " << std::stol(dumped[1].str()) / 1'048'576 << " MiB: the backup held "
              << backup.peak_kib / 1024 << " MiB at the most, the restore " << restore.peak_kib / 1024 << " MiB\n";
}

// What costs a backup nothing to plant but would cost it without bound is left out and said: a
// folder nested ten thousand deep (the backup took gigabytes and died), a file grown by truncate
// (read as gigabytes of zeros), and a name whose line feed would begin a line of its own.
TEST_F(WriteArchiveTest, DeepFoldersHolesAndLineFeedsAreLeftOutAndSaidOnOneLine) {
    const BackupSources sources = live.sources();
    const fs::path recordings = sources.recordings;
    const testing::NestedFolders deep(recordings, "d", 10000);
    live.folder.write("recordings/d/d/kept.wav", "kept");
    std::string twenty;
    for (int level = 0; level < 20; ++level) twenty += "d/";
    live.folder.write("recordings/" + twenty + "lost.wav", "too deep");
    fs::create_symlink("/etc/hostname", recordings / "evil\nwrote quolix-20260917.tar.gz");
    const fs::path holes = live.folder.write("sounds/holes.wav", "RIFF");
    ASSERT_EQ(::truncate(holes.c_str(), off_t{512} * 1024 * 1024), 0);

    const std::string printed = write();
    std::string seventeen = recordings.string();
    for (int level = 0; level < 17; ++level) seventeen += "/d";
    for (const std::string& line : std::vector<std::string>{
             "\nrecordings  " + seventeen +
                 " lies deeper than 16 folders, deeper than any folder of a spool, so it was left out with everything "
                 "in it\n",
             "\nrecordings  " + recordings.string() + "/evil\\nwrote quolix-20260917.tar.gz is a link, so it was left out\n",
             "\nsounds      " + holes.string() + " says it holds 536870912 bytes but only ",
             " of them are on the disk: the rest are holes, more than a backup reads as zeros, so it was left out\n"}) {
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\nin\n" << printed;
    }
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 11) << printed;

    std::set<std::string> names;
    for (auto& member : list_archive(archive)) {
        if (member.name.ends_with("/")) member.name.pop_back();
        names.insert(member.name);
    }
    std::string folders = "recordings";
    for (int level = 0; level < 16; ++level) folders += "/d";
    EXPECT_TRUE(names.contains("recordings/d/d/kept.wav"));
    EXPECT_TRUE(names.contains(folders)) << "the sixteenth folder is the deepest there";
    EXPECT_FALSE(names.contains(folders + "/d"));
    EXPECT_FALSE(names.contains("recordings/" + twenty + "lost.wav"));
    EXPECT_FALSE(names.contains("sounds/holes.wav"));
    // Each line of what was left out is handed on too, for the log, What is kept and the Overview.
    EXPECT_EQ(left_out.size(), 5u);
    for (const std::string& sentence : left_out) {
        EXPECT_NE(printed.find(sentence + "\n"), std::string::npos) << sentence;
    }
}

// Each file has its own allowance of holes read as zeros: a recording with a quarter of a gigabyte
// of holes takes nothing from an ordinary file with a gap met after it, and both are kept.
TEST_F(WriteArchiveTest, OneSparseFileLeavesNoOtherFileOut) {
    const fs::path big = live.folder.write("recordings/big.wav", "RIFF");
    ASSERT_EQ(::truncate(big.c_str(), off_t{256} * 1024 * 1024), 0);
    const fs::path gap = live.folder.write("sounds/gap.wav", "RIFF");
    ASSERT_EQ(::truncate(gap.c_str(), off_t{1024} * 1024), 0);
    std::ofstream(gap, std::ios::binary | std::ios::app) << "the end after a gap";

    const std::string printed = write();
    EXPECT_EQ(printed.find("holes"), std::string::npos) << printed;
    const std::vector<std::string> listed = testing::member_names(archive);
    const std::set<std::string> names(listed.begin(), listed.end());
    EXPECT_TRUE(names.contains("recordings/big.wav"));
    EXPECT_TRUE(names.contains("sounds/gap.wav"));
}

TEST_F(WriteArchiveTest, FailuresLeaveNoWorkingFileAndNoArchive) {
    struct Case {
        const char* name;
        std::function<void(BackupSources&)> spoil;
        std::function<std::string(const BackupSources&)> error;
        std::string printed;  // what was printed before it stopped
    };
    const Case cases[] = {
        {"pg_dump fails", [](BackupSources& s) { s.db = "host=127.0.0.1 port=1 dbname=nowhere connect_timeout=2"; },
         [](const BackupSources&) { return std::string("pg_dump failed, and said why above"); }, ""},
        {"voicemail is a file", [](BackupSources& s) { s.voicemail = s.env_file; },
         [](const BackupSources& s) {
             return "voicemail: " + s.voicemail +
                    " is not a directory. A backup that leaves one out would empty it on the way back, so none was "
                    "written.";
         },
         "recordings  "},
        {"sounds are a link in a folder others may write",
         [&](BackupSources& s) {
             const fs::path shared = live.folder.path() / "shared";
             fs::create_directories(shared);
             fs::permissions(shared, fs::perms(0777));
             if (!fs::is_symlink(shared / "sounds")) fs::create_directory_symlink(s.sounds, shared / "sounds");
             s.sounds = (shared / "sounds").string();
         },
         [&](const BackupSources& s) {
             return s.sounds + " is a symbolic link in a folder other users may write, so it is not followed";
         },
         "voicemail   "},
        {"the environment file cannot be read", [](BackupSources& s) { s.env_file = s.recordings; },
         [](const BackupSources& s) {
             return "quolix.env: " + s.env_file +
                    " cannot be read (Is a directory). It holds the only copy of the database password and the trunk "
                    "credentials, so no backup was written. It belongs to the user the service runs as, mode 600.";
         },
         "sounds      "},
    };
    for (const Case& c : cases) {
        testing::TempDir out;
        const std::string target = (out.path() / "quolix-20260917-080509.tar.gz").string();
        BackupSources sources = live.sources();
        c.spoil(sources);
        std::string printed = printed_by([&] {
            auto written = write_archive(target, written_version, sources);
            ASSERT_FALSE(written) << c.name;
            EXPECT_EQ(written.error().text(), c.error(sources)) << c.name;
            EXPECT_EQ(written.error().kind(), Error::Kind::sentence) << c.name << ": a refusal, said as one";
        });
        EXPECT_NE(printed.find(c.printed), std::string::npos) << c.name << ": " << printed;
        EXPECT_EQ(printed.find("wrote"), std::string::npos) << c.name;
        EXPECT_TRUE(testing::files_in(out.path()).empty()) << c.name;
    }
}

TEST_F(WriteArchiveTest, AnArchiveThereIsReplacedOnlyByOneThatWasWritten) {
    live.folder.write("quolix-20260917-080509.tar.gz", "the older archive");
    BackupSources spoilt = live.sources();
    spoilt.sounds = spoilt.env_file;
    printed_by([&] { EXPECT_FALSE(write_archive(archive, written_version, spoilt)); });
    EXPECT_EQ(read_file(archive), "the older archive");

    fs::remove(live.sources().env_file);
    std::string printed = write();
    EXPECT_NE(printed.find("quolix.env  " + live.sources().env_file +
                           " is not there, so there is none in this archive\nwrote "),
              std::string::npos)
        << printed;
    auto members = list_archive(archive);
    ASSERT_GE(members.size(), 2u);
    EXPECT_EQ(members.back().name, "checksums.txt");
    EXPECT_EQ(members[members.size() - 2].name.rfind("sounds", 0), 0u) << "no quolix.env member";
    EXPECT_TRUE(verify_archive(archive));
}

// A working file somebody else put there before the backup (in a folder others may write) never
// receives the archive, and a link there never makes the backup write its target.
TEST_F(WriteArchiveTest, AWorkingFileThatIsThereAlreadyIsNeverWrittenInto) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& part, const fs::path& outside)> plant;
        std::string what;  // as the refusal names it
    };
    const Case cases[] = {
        {"a file of somebody else's", [](const fs::path& part, const fs::path&) {
             std::ofstream(part) << "planted";
             fs::permissions(part, fs::perms(0666));
         }, "a file"},
        {"a link to a file elsewhere", [](const fs::path& part, const fs::path& outside) {
             fs::create_symlink(outside, part);
         }, "a link"},
        {"a link whose target is missing", [](const fs::path& part, const fs::path& outside) {
             fs::remove(outside);
             fs::create_symlink(outside, part);
         }, "a link"},
    };
    for (const Case& c : cases) {
        testing::TempDir out;
        testing::TempDir elsewhere;
        const fs::path outside = elsewhere.write("target", "not a backup");
        const fs::path target = out.path() / "quolix-20260917-080509.tar.gz";
        const fs::path part = out.path() / "quolix-20260917-080509.tar.gz.part";
        c.plant(part, outside);
        printed_by([&] {
            auto written = write_archive(target.string(), written_version, live.sources());
            ASSERT_FALSE(written) << c.name;
            EXPECT_EQ(written.error().text(),
                      part.string() + " is there already (" + c.what +
                          "), so no backup was written: a backup writes its archive into a file of that name that it "
                          "makes itself, and never into one somebody else made. Another backup may be writing it now, "
                          "or one was cut short: when no backup runs, remove " + part.string() +
                          " and back up again (a backup takes one older than a day away itself).")
                << c.name;
        });
        EXPECT_FALSE(fs::exists(target)) << c.name;
        if (fs::is_symlink(part)) {
            EXPECT_EQ(fs::read_symlink(part), outside) << c.name;
        } else {
            EXPECT_EQ(read_file(part.string()), "planted") << c.name;
        }
        if (fs::exists(outside)) EXPECT_EQ(read_file(outside.string()), "not a backup") << c.name;
        if (std::string(c.name).find("missing") != std::string::npos) EXPECT_FALSE(fs::exists(outside)) << c.name;
    }
}

TEST_F(WriteArchiveTest, ChecksumsAreTheOnesSha256sumChecks) {
    live.folder.write("sounds/back\\slash.wav", "a name with a backslash");
    live.folder.write("sounds/line\nfeed.wav", "a name with a line feed");
    write();
    std::string sums;
    for (const auto& member : list_archive(archive)) {
        if (member.name == "checksums.txt") sums = member.content;
    }
    const auto listed = parse_sums(sums);
    ASSERT_TRUE(listed) << sums;
    std::vector<std::string> names;
    for (const auto& [name, digest] : *listed) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"database.sql", "manifest.txt", "quolix.env", "recordings/2026/a.wav",
                                               "recordings/b.wav", "sounds/back\\slash.wav", "sounds/hello.wav",
                                               "sounds/line\nfeed.wav",
                                               "voicemail/default/100/INBOX/msg0000.txt"}));
    // Unpacked by tar, the archive checks out with sha256sum.
    testing::TempDir unpacked;
    const testing::ProcessResult checked = testing::run_process(
        {"/bin/sh", "-c", "cd \"$1\" && tar -xzf \"$2\" && sha256sum --check --strict --quiet checksums.txt", "sh",
         unpacked.path().string(), archive});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

TEST_F(WriteArchiveTest, AFreshMachinesMissingFoldersGoInEmptyAndComeBackEmpty) {
    BackupSources fresh = live.sources();
    fresh.recordings = (live.folder.path() / "never/made/recordings").string();
    fresh.voicemail = (live.folder.path() / "no-voicemail").string();
    std::string printed = printed_by([&] {
        auto written = write_archive(archive, written_version, fresh);
        ASSERT_TRUE(written) << written.error().text();
    });
    EXPECT_NE(printed.find("\nrecordings  " + fresh.recordings + " is not there yet, so it goes in empty\nvoicemail   " +
                           fresh.voicemail + " is not there yet, so it goes in empty\nsounds      " + fresh.sounds +
                           "/linked.wav is a link, so it was left out\nsounds      " + fresh.sounds + "\n"),
              std::string::npos)
        << printed;
    std::vector<std::string> trees;
    for (const auto& member : list_archive(archive)) {
        if (member.name.starts_with("recordings") || member.name.starts_with("voicemail")) {
            trees.push_back(member.name + (member.directory ? " (folder)" : ""));
        }
    }
    EXPECT_EQ(trees, (std::vector<std::string>{"recordings/ (folder)", "voicemail/ (folder)"}));
    EXPECT_FALSE(fs::exists(fresh.recordings)) << "writing a backup makes no folder";

    Machine standby{Schema::empty, testing::Login::own_role};
    const BackupSources there = standby.sources();
    standby.folder.write("recordings/old.wav", "old");
    printed_by([&] {
        auto loaded = load_archive(archive, true, written_version, there);
        ASSERT_TRUE(loaded) << loaded.error().text();
    });
    EXPECT_TRUE(fs::is_directory(there.recordings));
    EXPECT_EQ(tree_of(there.recordings), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_directory(there.voicemail));
    EXPECT_EQ(tree_of(there.voicemail), std::vector<std::string>{});
    EXPECT_EQ(tree_of(there.sounds), std::vector<std::string>{"hello.wav"});
}

TEST_F(WriteArchiveTest, ADamagedArchiveIsRefusedBeforeAnythingIsReplaced) {
    testing::ScopedEnv env;
    env.unset("QUOLIX_LANGUAGE").set("QUOLIX_ENV_FILE", "/nonexistent/quolix.env");
    live.folder.write("recordings/big.wav", noise(600 * 1024));
    write();
    overwrite(archive, 400000, "XXXX");

    Machine standby{Schema::empty, testing::Login::own_role};
    const BackupSources there = standby.sources();
    standby.database.execute("CREATE TABLE only_here (x int); INSERT INTO only_here VALUES (1)");
    standby.folder.write("recordings/old.wav", "old");
    standby.folder.write("sounds/old.wav", "old");
    for (bool go_ahead : {false, true}) {
        std::string printed = printed_by([&] {
            auto loaded = load_archive(archive, go_ahead, written_version, there);
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error().text(),
                      archive + " lässt sich nicht bis zum Ende lesen: recordings/big.wav is damaged: its checksum is "
                                "not the one it was written with");
        });
        EXPECT_EQ(printed, "") << "nothing is said to be replaced";
    }
    EXPECT_EQ(standby.database.first_text("SELECT count(*) FROM only_here"), "1");
    EXPECT_EQ(tree_of(there.recordings), std::vector<std::string>{"old.wav"});
    EXPECT_EQ(tree_of(there.sounds), std::vector<std::string>{"old.wav"});
    EXPECT_FALSE(fs::exists(there.voicemail));
    EXPECT_EQ(tree_of(standby.folder.path()), (std::vector<std::string>{"recordings/", "recordings/old.wav", "sounds/",
                                                                        "sounds/old.wav"}))
        << "no staging folder is left";
}

TEST(VerifyArchive, AFlippedOrCutByteIsAnErrorThatSaysWhereItWasMet) {
    testing::TempDir folder;
    const fs::path whole = folder.path() / "whole.tar.gz";
    // Written by hand, as an archive of an earlier quolix: no checksums.txt, the gzip CRC alone.
    testing::write_archive_by_hand(whole, {testing::file_member("manifest.txt", "quolix 1\n"),
                                           testing::file_member("recordings/big.wav", noise(600 * 1024))});
    const std::string bytes = read_file(whole);
    ASSERT_TRUE(verify_archive(whole.string()));
    // A second gzip member after the first, empty: gzip reads the two as one stream.
    const std::string empty_member("\x1f\x8b\x08\0\0\0\0\0\0\x03\x03\0\0\0\0\0\0\0\0\0", 20);

    struct Case {
        const char* name;
        std::string bytes;
        std::string error;  // empty: it reads to its end
    };
    auto flipped = [&bytes](std::size_t at) {
        std::string copy = bytes;
        copy[at] = static_cast<char>(copy[at] ^ 0x5a);
        return copy;
    };
    const std::string crc_error = "its compressed data is damaged (incorrect data check), after the last member";
    const Case cases[] = {
        {"a byte flipped in the middle of a member", flipped(400000), crc_error},
        {"a byte of the CRC flipped", flipped(bytes.size() - 6), crc_error},
        {"a byte of the length flipped", flipped(bytes.size() - 2),
         "its compressed data is damaged (incorrect length check), after the last member"},
        {"the trailer cut short", bytes.substr(0, bytes.size() - 3),
         "the file ends in the middle of its compressed data, after the last member"},
        {"other bytes behind it", bytes + "trailing words",
         "other bytes follow its compressed data, after the last member"},
        {"an empty gzip member behind it", bytes + empty_member, ""},
        {"the gzip header spoilt", flipped(0), "it is not gzip-compressed data"},
    };
    for (const Case& c : cases) {
        const fs::path spoilt = folder.write("spoilt.tar.gz", c.bytes);
        Result<Ok> read = verify_archive(spoilt.string());
        if (c.error.empty()) {
            EXPECT_TRUE(read) << c.name << ": " << read.error().text();
        } else {
            ASSERT_FALSE(read) << c.name;
            EXPECT_EQ(read.error().text(), c.error) << c.name;
        }
    }
}

TEST(MemberSums, NamesWithBackslashesAndLineFeedsComeBackWhole) {
    const std::string digest(64, 'a');
    const std::string odd = "sounds/a\\b\nc.wav";
    const std::string text = sums_line(digest, "manifest.txt") + sums_line(digest, odd);
    EXPECT_EQ(text, digest + "  manifest.txt\n\\" + digest + "  sounds/a\\\\b\\nc.wav\n");
    const auto parsed = parse_sums(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, (std::map<std::string, std::string>{{"manifest.txt", digest}, {odd, digest}}));
    for (const char* bad : {"short  manifest.txt\n", "no line feed", "\\aaa", "", "x"}) {
        if (std::string_view(bad).empty()) {
            EXPECT_TRUE(parse_sums(bad)) << "an empty list is a list";
        } else {
            EXPECT_FALSE(parse_sums(bad)) << bad;
        }
    }
}

TEST(VerifyArchive, ATruncatedArchiveIsNotReadToItsEnd) {
    testing::TempDir folder;
    const fs::path whole = folder.path() / "whole.tar.gz";
    testing::write_archive_by_hand(whole, {testing::file_member("manifest.txt", std::string(200000, 'x'))});
    ASSERT_TRUE(verify_archive(whole.string()));
    std::string bytes = read_file(whole);
    folder.write("cut.tar.gz", bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(verify_archive((folder.path() / "cut.tar.gz").string()));
    folder.write("text.tar.gz", "not an archive at all");
    EXPECT_FALSE(verify_archive((folder.path() / "text.tar.gz").string()));
}

}  // namespace
}  // namespace quolix
