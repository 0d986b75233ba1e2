#pragma once
// What the reading of a FreePBX dump took of it, kept so that what it did not take can be named
// instead of passed over. A section takes a row where it carries the row into the plan or a note
// of its speaks for it (a switched-off trunk's settings, a queue's strategy); looking rows up to
// find one does not take them. Once every section has read, each table this reader knows gets a
// note on its rows that none took, and one note names the tables it does not read at all.

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "moving/dump_rows.hpp"
#include "moving/sql_dump.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

class DumpLedger {
public:
    // The row is carried or spoken for.
    void take(const RowMap& row);
    // Every row of the table whose column holds that value is spoken for (a trunk's settings).
    // The rows are found through an index of the column, built once on first use.
    void take_where(const SqlDump& dump, std::string_view table, std::string_view column, std::string_view value);
    bool taken(const DumpTable& table, std::size_t row) const;

private:
    using ColumnIndex = std::unordered_map<std::string_view, std::vector<std::size_t>>;

    std::unordered_map<const DumpTable*, std::vector<bool>> taken_;
    std::map<std::pair<const DumpTable*, std::string>, ColumnIndex> indexes_;
};

// Whether the FreePBX reader reads the table of that name: the rows of any other table are only
// counted, and named by their count.
bool reader_reads_table(std::string_view name);

// Appends the notes on what no section took: per table the reader reads, its rows that were not
// taken, named briefly and grouped (never by a value that may be a secret); and one note on the
// tables with rows that the reader does not read at all.
void note_untaken_rows(const SqlDump& dump, const DumpLedger& ledger, Plan& plan);

}  // namespace quolix::moving
