// Reads any bytes as a dump, then every row of every table by a column it has and one it lacks.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "moving/dump_rows.hpp"
#include "moving/sql_dump.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quolix::moving;
    const SqlDump dump = read_sql_dump(std::string_view(reinterpret_cast<const char*>(data), size));
    std::size_t seen = 0;
    for (const auto& [name, table] : dump.tables) {
        const std::string_view first_column = table.columns().empty() ? name : table.columns()[0];
        for (const RowMap row : table_rows(dump, name)) {
            seen += row.text(first_column).size();
            seen += row.contains("no such column") ? 1 : 0;
        }
        for (std::size_t r = 0; r < table.row_count(); ++r) {
            for (std::size_t v = 0; v < table.value_count(r); ++v) seen += table.value(r, v).value_or("").size();
        }
    }
    return seen == static_cast<std::size_t>(-1) ? 1 : 0;
}
