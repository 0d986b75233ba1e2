#pragma once
// The rows of a dump's table as maps from column name to text, made one row at a time as they
// are looked at: a row map is a view into the table and costs nothing until it is asked.

#include <cstddef>
#include <optional>
#include <string_view>

#include "moving/sql_dump.hpp"

namespace quolix::moving {

// One row paired with its table's columns position by position, up to the shorter of the two;
// when a column name occurs twice, the later value wins. A view: the dump must outlive it.
class RowMap {
public:
    RowMap(const DumpTable& table, std::size_t row) : table_(&table), row_(row) {}

    // The column's value, "" for NULL; none when the row has no value for such a column.
    std::optional<std::string_view> find(std::string_view column) const;
    // The column's value, "" for NULL and for a column the row lacks.
    std::string_view text(std::string_view column) const { return find(column).value_or(""); }
    bool contains(std::string_view column) const { return find(column).has_value(); }
    // The table the row is of, and its place there.
    const DumpTable& table() const { return *table_; }
    std::size_t row() const { return row_; }

private:
    std::size_t paired() const;

    const DumpTable* table_;
    std::size_t row_;
};

// The rows of one table in the order of the dump, each given as a RowMap when it is reached.
class RowMaps {
public:
    class iterator {
    public:
        iterator(const DumpTable* table, std::size_t row) : table_(table), row_(row) {}
        RowMap operator*() const { return RowMap(*table_, row_); }
        iterator& operator++() {
            ++row_;
            return *this;
        }
        bool operator==(const iterator& other) const { return row_ == other.row_; }

    private:
        const DumpTable* table_;
        std::size_t row_;
    };

    explicit RowMaps(const DumpTable* table) : table_(table) {}
    std::size_t size() const { return table_ ? table_->row_count() : 0; }
    bool empty() const { return size() == 0; }
    RowMap operator[](std::size_t row) const { return RowMap(*table_, row); }
    iterator begin() const { return {table_, 0}; }
    iterator end() const { return {table_, size()}; }

private:
    const DumpTable* table_;
};

// The rows of the table of that exact name; none when the dump has no such table.
RowMaps table_rows(const SqlDump& dump, std::string_view table);
// The rows of a table reached by walking the dump's tables.
RowMaps rows_of(const DumpTable& table);

}  // namespace quolix::moving
