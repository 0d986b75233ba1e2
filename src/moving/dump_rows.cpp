#include "moving/dump_rows.hpp"

#include <algorithm>

namespace quolix::moving {

std::size_t RowMap::paired() const { return std::min(table_->columns().size(), table_->value_count(row_)); }

std::optional<std::string_view> RowMap::find(std::string_view column) const {
    // From the last paired column back, so that a name that occurs twice gives the later value;
    // a lookup costs at most the row's own values.
    const TextList& columns = table_->columns();
    for (std::size_t position = paired(); position-- > 0;) {
        if (columns[position] == column) return table_->value(row_, position).value_or("");
    }
    return std::nullopt;
}

RowMaps table_rows(const SqlDump& dump, std::string_view table) { return RowMaps(dump.find(table)); }

RowMaps rows_of(const DumpTable& table) { return RowMaps(&table); }

}  // namespace quolix::moving
