#pragma once
// Dumps that the tests write table by table.

#include <string>
#include <vector>

#include "moving/sql_dump.hpp"

namespace quolix::moving {

using Rows = std::vector<std::vector<std::string>>;

// Adds a table to the dump. A row shorter than the columns lacks the columns at its end.
inline void add_table(SqlDump& dump, const std::string& name, const std::vector<std::string>& columns,
                      const Rows& rows) {
    DumpTable& table = dump.tables[name];
    TextList names;
    for (const std::string& column : columns) names.push_back(column);
    table.set_columns(std::move(names));
    for (const auto& row : rows) {
        table.begin_row();
        for (const std::string& value : row) table.add_value(value);
    }
}

}  // namespace quolix::moving
