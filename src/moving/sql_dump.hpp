#pragma once
// The tables of a database dump as the dump tool of FreePBX's database writes it: the column
// names of each CREATE TABLE and the rows of each INSERT INTO ... VALUES, nothing else. Not an SQL
// parser: whatever does not look like one of the two statements is passed over.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "moving/dump_storage.hpp"

namespace quolix::moving {

// The rows of one table. Every value's bytes lie end to end in one buffer; a value is its end
// offset with the top bit set for NULL, and a row the position of its first value.
class DumpTable {
public:
    // The column names in their order: those of the table's last finished CREATE TABLE, until
    // then those of the first insert that named columns. May be empty.
    const TextList& columns() const { return columns_; }
    // The rows kept, which are those of the dump unless the reader was told to only count them.
    std::size_t row_count() const { return row_starts_.size(); }
    // The rows the dump holds for the table, kept or counted.
    std::size_t rows_in_dump() const { return row_starts_.size() + counted_rows_; }
    std::size_t value_count(std::size_t row) const;
    // The value at a position of a row, none for NULL.
    std::optional<std::string_view> value(std::size_t row, std::size_t position) const;

    // What the reader writes: rows are only ever appended, one value after another. A table
    // whose rows are only counted keeps no value.
    void set_columns(TextList columns) { columns_ = std::move(columns); }
    void count_rows_only() { counting_ = true; }
    void begin_row() {
        if (counting_) {
            ++counted_rows_;
            return;
        }
        row_starts_.push_back(static_cast<std::uint32_t>(value_ends_.size()));
    }
    void add_null() {
        if (!counting_) value_ends_.push_back(static_cast<std::uint32_t>(bytes_.size()) | null_flag);
    }
    void add_value(std::string_view text);
    // A value written a piece at a time: the pieces, then end_value.
    void append_to_value(std::string_view piece) {
        if (!counting_) bytes_ += piece;
    }
    void end_value() {
        if (!counting_) value_ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    }

private:
    static constexpr std::uint32_t null_flag = 0x8000'0000u;
    std::size_t value_start(std::size_t index) const;

    TextList columns_;
    bool counting_ = false;
    std::size_t counted_rows_ = 0;
    std::string bytes_;
    ChunkedNumbers value_ends_;
    ChunkedNumbers row_starts_;
};

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// The tables of a dump by their exact names, in no order.
struct SqlDump {
    std::unordered_map<std::string, DumpTable, NameHash, std::equal_to<>> tables;
    // Where the dump stops in the middle of something ("inside the INSERT INTO ringgroups that
    // begins on line 12"): it was cut short, and what came after is missing. None for a whole one.
    std::optional<std::string> cut;

    const DumpTable* find(std::string_view name) const;
};

// What a dump may cost: the bytes read of it (the rest is passed over as if the dump ended
// there) and the tables kept (statements of further tables are passed over). The upload that a
// dump arrives in is smaller than the first; FreePBX has a few hundred tables. A reader that
// reads only some tables names them in `keeps_rows`: the rows of every other table are counted,
// not kept, so that call records or logs in a dump cost nothing but the reading. Without it,
// every table's rows are kept.
struct DumpLimits {
    std::size_t max_bytes = std::size_t{256} << 20;
    std::size_t max_tables = 10'000;
    std::function<bool(std::string_view)> keeps_rows;
};

// Reads the dump line by line in one pass; never fails. An insert is read up to the line that
// ends in ";", and a value is either quoted (with '' and backslash escapes) or runs to the next
// "," or ")", where a bare NULL is no value.
SqlDump read_sql_dump(std::string_view text, const DumpLimits& limits = {});

}  // namespace quolix::moving
