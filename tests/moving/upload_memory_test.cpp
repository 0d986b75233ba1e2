// The heap a hostile upload costs, a dump or a backup, beside what one of an office's size costs.
// This test program counts every allocation (support/heap_count.hpp, included here alone).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "moving/3cx_backup.hpp"
#include "moving/dump_rows.hpp"
#include "moving/freepbx_reader.hpp"
#include "moving/sql_dump.hpp"
#include "support/heap_count.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace quolix::moving {
namespace {

constexpr std::size_t dump_size = std::size_t{20} << 20;
// What reading may cost on top of the dump itself: four bytes of offset for a value that takes
// one byte of the dump, a buffer for a statement over many lines, and a buffer's growth.
constexpr std::size_t allowed_multiple = 6;

// `head`, then `piece` repeated until the dump is 20 MiB, then `tail`.
std::string hostile(std::string_view head, std::string_view piece, std::string_view tail) {
    std::string dump(head);
    dump.reserve(dump_size + tail.size() + piece.size());
    while (dump.size() + piece.size() + tail.size() <= dump_size) dump += piece;
    dump += tail;
    return dump;
}

// The peak of the heap, above what was in use before, while the dump is read and every row of
// every table is looked at.
std::size_t peak_while_reading(const std::string& dump, std::size_t& rows_seen, std::size_t& looked_up) {
    const std::size_t before = testing::heap_in_use.load();
    testing::heap_peak.store(before);
    {
        const SqlDump tables = read_sql_dump(dump);
        for (const auto& [name, table] : tables.tables) {
            for (const RowMap row : rows_of(table)) {
                ++rows_seen;
                looked_up += row.text("a").size() + row.text("missing").size();
            }
        }
    }
    return testing::heap_peak.load() - before;
}

TEST(DumpMemory, AHostileDumpCostsAFewTimesItsSize) {
    struct Case {
        const char* name;
        std::string dump;
    } cases[] = {
        {"a value for every byte", hostile("INSERT INTO t (a) VALUES (", ",", ");\n")},
        {"an empty row for every three bytes", hostile("INSERT INTO t (a) VALUES ", "(),", ";\n")},
        {"short rows over many lines", hostile("INSERT INTO t (a) VALUES\n", "(,,,,,,,,,,),\n", "();\n")},
        {"one quoted value", hostile("INSERT INTO t (a) VALUES ('", "x\\'", "');\n")},
        {"quoted values over many lines", hostile("INSERT INTO t (a) VALUES\n", "('ab'),('\\n'),\n", ";\n")},
        {"a table for every statement", [] {
             std::string dump;
             for (std::size_t i = 0; dump.size() < dump_size - 64; ++i) dump += fmt::format("INSERT INTO t{} VALUES ();\n", i);
             return dump;
         }()},
        {"a column for every line", hostile("CREATE TABLE t (\n", "  `a`\n", ")\nINSERT INTO t VALUES (1,2,3);\n")},
        {"a column for every two bytes", hostile("INSERT INTO t (", "a,", "a) VALUES (1),(2);\n")},
        {"a column for every value", hostile("INSERT INTO t (", "a,", "a) VALUES (") + std::string(dump_size / 2, ',') + ");"},
    };
    for (const auto& c : cases) {
        std::size_t rows_seen = 0;
        std::size_t looked_up = 0;
        const std::size_t peak = peak_while_reading(c.dump, rows_seen, looked_up);
        EXPECT_GT(rows_seen, 0u) << c.name;
        EXPECT_LE(peak, allowed_multiple * c.dump.size())
            << c.name << ": " << static_cast<double>(peak) / static_cast<double>(c.dump.size()) << " times its size";
    }
}

// A dump whose weight is call records: the rows of a table no section reads are counted for the
// note that names it, not kept, so the records cost the reading and not a copy of themselves; the
// office's own tables beside them come over as ever.
TEST(DumpMemory, TheRowsOfTablesNoSectionReadsAreCountedNotKept) {
    const std::string office = "INSERT INTO users (extension, name) VALUES ('201','Anna'),('202','Bernd');\n";
    const std::string records = hostile(office + "INSERT INTO cdr (calldate, src, dst, disposition, billsec) VALUES\n",
                                        "('2026-03-02 10:15:07','03012345678','201','ANSWERED',35),\n",
                                        "('2026-03-02 10:16:00','201','110','ANSWERED',1);\n");
    std::optional<Plan> plan;
    const std::size_t peak = testing::heap_peak_during([&] {
        auto read = read_freepbx_dump(records, "");
        ASSERT_TRUE(read) << read.error().text();
        plan = std::move(*read);
    });
    EXPECT_LE(peak, records.size() / 16) << static_cast<double>(peak) / static_cast<double>(records.size())
                                         << " times its size";
    ASSERT_TRUE(plan);
    std::size_t extensions = 0;
    for (const Step& step : plan->steps) extensions += step.action == "endpoint.add" ? 1 : 0;
    EXPECT_EQ(extensions, 2u);
    std::size_t rows = 0;
    for (std::size_t at = records.find("ANSWERED"); at != std::string::npos; at = records.find("ANSWERED", at + 1)) ++rows;
    bool named = false;
    for (const std::string& note : plan->skipped) {
        if (note.find("tables this system does not read") == std::string::npos) continue;
        named = note.find(fmt::format("cdr ({} rows)", rows)) != std::string::npos;
    }
    EXPECT_TRUE(named) << ::testing::PrintToString(plan->skipped);
}

// A zip is unpacked no further than its members declare: one that declares a kilobyte for a
// configuration of 20 MiB is refused having unpacked little more than that kilobyte, where one
// that declares its 20 MiB honestly is read into one buffer of that size.
TEST(BackupMemory, AMemberIsUnpackedNoFurtherThanItDeclares) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    testing::TempDir dir;
    const auto path = dir.path() / "backup.zip";
    testing::write_zip(path, {testing::zip_file("12Db.xml", std::string(mib, ' '), 20)});

    std::size_t peak = testing::heap_peak_during([&] {
        auto backup = open_3cx_backup(path.string());
        ASSERT_TRUE(backup) << backup.error().text();
        EXPECT_EQ(backup->configuration.size(), 20 * mib);
    });
    EXPECT_LE(peak, 21 * mib);

    testing::patch_declared_size(path, "12Db.xml", 1024);
    peak = testing::heap_peak_during([&] {
        auto backup = open_3cx_backup(path.string());
        ASSERT_FALSE(backup);
        EXPECT_EQ(backup.error().text(),
                  "12Db.xml unpacks to more than the 1024 bytes the zip declares for it, so the zip is damaged or made "
                  "to mislead, and it is not a 3CX backup this can read");
    });
    EXPECT_LE(peak, mib);
}

}  // namespace
}  // namespace quolix::moving
