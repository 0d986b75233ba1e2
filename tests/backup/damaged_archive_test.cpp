// Archives written by the backup and then damaged as bad luck or a hand would: a member held twice,
// a tar cut short and compressed again, the checksums taken out. Each is refused before anything
// is loaded, and the machine keeps its database and its folders as they were.

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "archive_builder.hpp"
#include "backup/archive_writer.hpp"
#include "backup/load_archive.hpp"
#include "backup_fixture.hpp"
#include "support/process.hpp"
#include "support/scoped_env.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::list_archive;
using testing::Listed;
using testing::Machine;
using testing::Member;
using testing::printed_by;
using testing::Schema;
using testing::tree_of;

// Damages a good archive in several ways and checks that loading it is refused with an exact
// message and leaves the target machine as it was. SetUp fills a source machine, writes the
// archive from it and gives the target different content. The damaged copies come from rebuilding
// the list of members or from cutting the raw tar, so the intact archive must exist first. A
// snapshot of the target from before the first load is compared after each refusal; the intact
// archive is loaded last, since that does replace what the target holds.
constexpr const char* version = "0.0.20260917.308";
// A tar header fills one block of this size and content is padded to whole blocks, so a header
// starts at a multiple of it.
constexpr std::size_t block = 512;

// Throws on a non-zero status, so a gzip that failed cannot pass for an empty or short tar in
// cut_before.
std::string run(const std::vector<std::string>& args) {
    testing::ProcessResult result = testing::run_process(args);
    if (result.status != 0) throw std::runtime_error(args[0] + " failed: " + result.err);
    return result.out;
}

// The stream is a temporary that closes at the end of the statement, so the bytes are written out
// before gzip opens the file.
void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Where each member's header begins in the uncompressed tar, by member name (without a
// directory's trailing "/").
std::vector<std::pair<std::string, std::size_t>> tar_headers(const std::string& tar) {
    std::vector<std::pair<std::string, std::size_t>> headers;
    for (std::size_t at = 0; at + block <= tar.size();) {
        const std::string header = tar.substr(at, block);
        // A block of zeros marks the end of a tar; what follows is padding.
        if (header.find_first_not_of('\0') == std::string::npos) break;
        std::string name = header.substr(0, header.find('\0'));
        if (!name.empty() && name.back() == '/') name.pop_back();
        // The size stands as octal digits in the 12 bytes from offset 124: "00000001130" is 600
        // bytes.
        const std::size_t size = std::stoull(header.substr(124, 12), nullptr, 8);
        headers.emplace_back(name, at);
        // Steps over the header and the content rounded up to whole blocks: 600 bytes give 512 +
        // 1111 / 512 * 512 = 1536, and an empty member just 512.
        at += block + (size + block - 1) / block * block;
    }
    return headers;
}

Member as_member(const Listed& listed) {
    if (listed.directory) return Member{listed.name, "", Member::Kind::directory, listed.mode};
    return testing::file_member(listed.name, listed.content, listed.mode);
}

class DamagedArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("QUOLIX_LANGUAGE", "en");
        // tampered() looks for this value in the dump, and the first test reads it back after the
        // good load.
        live.database.execute("INSERT INTO settings (key, value) VALUES ('office', 'original')");
        live.folder.write("recordings/2026/a.wav", "recording");
        live.folder.write("voicemail/default/100/INBOX/msg0000.txt", "[message]\n");
        live.folder.write("sounds/hello.wav", "hello");
        archive = (live.folder.path() / "quolix-20260917-080509.tar.gz").string();
        printed_by([&] {
            auto written = write_archive(archive, version, live.sources());
            ASSERT_TRUE(written) << written.error().text();
        });

        // The table and the files below are named differently from the source's, so a load that
        // replaced them would show in state().
        here.database.execute("CREATE TABLE only_here (x int); INSERT INTO only_here VALUES (1)");
        here.folder.write("recordings/old.wav", "old");
        here.folder.write("voicemail/default/200/INBOX/msg0000.txt", "old");
        here.folder.write("sounds/old.wav", "old");
    }

    // What the machine restored onto holds: its tables with their rows, and its three trees.
    std::vector<std::string> state() const {
        const std::string tables = here.database.first_text(
            "SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables WHERE schemaname = 'public'");
        std::vector<std::string> seen = {tables};
        // The row is read just while only_here is the sole public table: after a load it may be
        // gone and the query would fail, and the changed table list is difference enough.
        if (tables == "only_here") seen.push_back(here.database.first_text("SELECT string_agg(x::text, ',') FROM only_here"));
        const BackupSources sources = here.sources();
        for (const std::string& directory : {sources.recordings, sources.voicemail, sources.sounds}) {
            // The directory in front keeps equal relative paths in different trees apart. Paths
            // are compared here, not contents.
            for (const std::string& path : tree_of(directory)) seen.push_back(directory + ": " + path);
        }
        return seen;
    }

    // The archive's members rebuilt by `change`, written as a new archive.
    std::string rebuilt(const std::string& name, const std::function<std::vector<Member>(std::vector<Member>)>& change) {
        std::vector<Member> members;
        for (const Listed& listed : list_archive(archive)) members.push_back(as_member(listed));
        const fs::path path = made.path() / name;
        testing::write_archive_by_hand(path, change(std::move(members)));
        return path.string();
    }

    // The archive's tar cut right before the header of `member` and compressed again, as a copy
    // that broke off in the middle would be.
    std::string cut_before(const std::string& name, const std::string& member) {
        const std::string tar = run({"/usr/bin/gzip", "-dc", archive});
        // Stays at the tar's size unless the member is found, which is how a wrong member name is
        // noticed below.
        std::size_t end = tar.size();
        for (const auto& [header_name, at] : tar_headers(tar)) {
            if (header_name == member) end = at;
        }
        if (end == tar.size()) throw std::runtime_error(member + " is not in the archive");
        const fs::path cut = made.path() / (name + ".tar");
        // The cut falls on a block boundary and also drops the closing zero blocks. The gzip made
        // below is complete, so the damage shows as missing members and not as a decompression
        // error.
        write_bytes(cut, tar.substr(0, end));
        const fs::path path = made.path() / name;
        write_bytes(path, run({"/usr/bin/gzip", "-c", cut.string()}));
        return path.string();
    }

    testing::ScopedEnv env;
    Machine live{Schema::migrated};
    Machine here{Schema::empty, testing::Login::own_role};
    testing::TempDir made;
    std::string archive;
};

// The dump as a hand would change it: the office's setting renamed.
std::string tampered(const std::string& dump) {
    const std::string original = "original";
    std::string changed = dump;
    const std::size_t at = changed.find(original);
    if (at == std::string::npos) throw std::runtime_error("the dump has no row to change");
    // Changes the first occurrence; both words have eight letters, so the dump keeps its length.
    return changed.replace(at, original.size(), "tampered");
}

TEST_F(DamagedArchiveTest, EachIsRefusedBeforeLoadingWithDatabaseAndFoldersUntouched) {
    struct Case {
        const char* name;
        std::string archive;
        std::string error;  // "{}" stands for the archive's path
    };
    const Case cases[] = {
        {"database.sql twice, a tampered copy first",
         rebuilt("twice.tar.gz",
                 [](std::vector<Member> members) {
                     auto dump = std::find_if(members.begin(), members.end(),
                                              [](const Member& m) { return m.name == "database.sql"; });
                     // Copied before the insert, which invalidates `dump`.
                     Member copy = *dump;
                     copy.content = tampered(copy.content);
                     // The genuine dump follows the tampered one, so a loader that simply took the
                     // first would load the changed row.
                     members.insert(dump, copy);
                     return members;
                 }),
         "{} holds database.sql more than once. Which of them is the backup cannot be told, so nothing was changed."},
        {"cut right after database.sql", cut_before("after-dump.tar.gz", "recordings"),
         "{} has no checksums.txt, though quolix 0.0.20260917.308 writes one into every backup: it was cut short or "
         "changed, so nothing was changed."},
        {"cut before voicemail", cut_before("before-voicemail.tar.gz", "voicemail"),
         "{} has no checksums.txt, though quolix 0.0.20260917.308 writes one into every backup: it was cut short or "
         "changed, so nothing was changed."},
        {"checksums.txt taken out, database.sql changed",
         rebuilt("no-sums.tar.gz",
                 [](std::vector<Member> members) {
                     std::erase_if(members, [](const Member& m) { return m.name == "checksums.txt"; });
                     // With the checksums gone, no sum is left to contradict the changed dump; the
                     // refusal rests on the version that wrote the archive.
                     for (Member& m : members) {
                         if (m.name == "database.sql") m.content = tampered(m.content);
                     }
                     return members;
                 }),
         "{} has no checksums.txt, though quolix 0.0.20260917.308 writes one into every backup: it was cut short or "
         "changed, so nothing was changed."},
    };
    const std::vector<std::string> before = state();
    for (const Case& c : cases) {
        std::string error = c.error;
        error.replace(error.find("{}"), 2, c.archive);
        std::string printed = printed_by([&] {
            auto loaded = load_archive(c.archive, true, version, here.sources());
            ASSERT_FALSE(loaded) << c.name;
            EXPECT_EQ(loaded.error().text(), error) << c.name;
        });
        // The absence of this progress line shows that the refusal came before the step that
        // announces the replacement.
        EXPECT_EQ(printed.find("this replaces"), std::string::npos) << c.name << "\n" << printed;
        EXPECT_EQ(state(), before) << c.name;
    }
    // The archive as it was written loads, the office's row as it was.
    printed_by([&] {
        // Shows that the refusals came from the damage and not from a target that could not be
        // loaded at all.
        auto loaded = load_archive(archive, true, version, here.sources());
        ASSERT_TRUE(loaded) << loaded.error().text();
    });
    EXPECT_EQ(here.database.first_text("SELECT value FROM settings WHERE key = 'office'"), "original");
    EXPECT_EQ(tree_of(here.sources().recordings), (std::vector<std::string>{"2026/", "2026/a.wav"}));
}

TEST_F(DamagedArchiveTest, AnOlderArchiveWithoutATreeIsRefusedAndEmptiesNothing) {
    // An archive of an older version may come from before the checksums, but never without a tree.
    const std::string older = rebuilt("older.tar.gz", [](std::vector<Member> members) {
        // The prefix match takes out each directory entry together with what lies beneath it.
        std::erase_if(members, [](const Member& m) {
            return m.name == "checksums.txt" || m.name.starts_with("voicemail") || m.name.starts_with("sounds");
        });
        for (Member& m : members) {
            // With the current version the missing checksums would be the reason for the refusal;
            // an older one lets the check reach the missing trees. Two are gone, and the message
            // names voicemail.
            if (m.name == "manifest.txt") m.content = "quolix 0.0.20260101.1\ndate 2026-01-01T00:00:00Z\n";
        }
        return members;
    });
    const std::vector<std::string> before = state();
    printed_by([&] {
        auto loaded = load_archive(older, true, version, here.sources());
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().text(),
                  older + " has no voicemail, though every backup holds it: it was cut short, so nothing was changed.");
    });
    EXPECT_EQ(state(), before);
}

}  // namespace
}  // namespace quolix
