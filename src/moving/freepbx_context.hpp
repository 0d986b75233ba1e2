#pragma once
// What the FreePBX reader knows of a dump before its sections run, and lends to each of them:
// the dump, its recordings by id, where the contexts of the hand-written dial-plan file go, and
// the numbers the menus get here. Besides, the first row of a table for a value of one or two of
// its columns, found through an index built once per table on first use, so that looking a row
// up once per route, extension or trunk costs no scan of the table.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "moving/dump_ledger.hpp"
#include "moving/dump_rows.hpp"
#include "moving/sql_dump.hpp"

namespace quolix::moving {

// One row of "recordings" as the reader keeps it.
struct FreePbxRecording {
    std::string name;                     // "displayname"
    std::string file;                     // base name of the first file it plays; empty: none
    std::vector<std::string> more_files;  // base names of the files it plays after that one
    bool operator==(const FreePbxRecording&) const = default;
};

using RecordingLookup = std::unordered_map<std::string, FreePbxRecording>;

// The first row of each table for a value of a column, or of a pair of columns, indexed when it
// is first asked for. The dump must outlive it and stay unchanged; not for use by two threads.
class FirstRowIndex {
public:
    explicit FirstRowIndex(const SqlDump& dump);
    ~FirstRowIndex();
    FirstRowIndex(FirstRowIndex&&) noexcept;
    FirstRowIndex& operator=(FirstRowIndex&&) noexcept;

    // The first row of the table whose column equals the value exactly; none when no row does
    // (a row lacking the column never does) or the dump has no such table.
    std::optional<RowMap> find(std::string_view table, std::string_view column, std::string_view value) const;
    // The same for two columns that must both equal their values.
    std::optional<RowMap> find(std::string_view table, std::string_view first_column, std::string_view first_value,
                               std::string_view second_column, std::string_view second_value) const;

private:
    struct Index;
    const Index& index_for(std::string_view table, std::string_view first_column,
                           std::optional<std::string_view> second_column) const;

    const SqlDump* dump_;
    mutable std::map<std::string, std::unique_ptr<Index>, std::less<>> indexes_;
};

// The menus the reading makes to play a greeting before a call goes on: the number each got, by
// its sound and the target it rings; and the numbers they may not take.
struct GreetingMenus {
    std::map<std::pair<std::string, std::string>, std::string> made;
    std::set<std::string, std::less<>> numbers_in_use;  // the dump's extensions, groups, queues and menus
    unsigned long long next = 9001;                     // the first number to try for the next one
};

// The reader's state. The frame fills the fields before its sections run; the sections read
// them, and only reading the recordings writes the recordings map.
struct DumpContext {
    explicit DumpContext(const SqlDump& dump) : tables(dump), rows(dump) {}

    const SqlDump& tables;
    RecordingLookup recording_lookup;
    // A context of the hand-written file -> the one destination it goes on to.
    std::unordered_map<std::string, std::string> custom_gotos;
    // Contexts of the hand-written file that send a call one way or another; never followed.
    std::set<std::string, std::less<>> branching_contexts;
    // A menu's id (the text after "ivr-") -> the number it was carried over as; none when the
    // menu was not carried over.
    std::map<std::string, std::optional<std::string>, std::less<>> menu_numbers;
    bool custom_file_given = false;
    FirstRowIndex rows;
    // Grows as the sections make greeting menus, the way the plan they add them to grows.
    mutable GreetingMenus greeting_menus;
    // The rows the sections carried or spoke for; what none took is named at the end.
    mutable DumpLedger ledger;

    // The row is carried into the plan or spoken for by a note.
    void take(const RowMap& row) const { ledger.take(row); }
    void take(const std::optional<RowMap>& row) const {
        if (row) ledger.take(*row);
    }
};

}  // namespace quolix::moving
