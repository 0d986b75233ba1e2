/*
 * Answers lookups of a table's first matching row from hash maps made on demand. Both forms of
 * find ask index_for for the map of their table and columns, which walks the table on the first
 * request and keeps the result by name, then turn the row number they get into a RowMap. The keys
 * are views into the dump, so changing the dump would leave kept indexes wrong or dangling.
 */
#include "moving/freepbx_context.hpp"

#include <functional>
#include <utility>

namespace quolix::moving {
namespace {

// The values of one or two columns; the second is empty for an index of one column. The views
// point into the table's own bytes.
using Key = std::pair<std::string_view, std::string_view>;

// The standard library has no hash for a pair, so both halves are mixed here; the shifts make
// their order count.
struct KeyHash {
    std::size_t operator()(const Key& key) const {
        const std::size_t first = std::hash<std::string_view>{}(key.first);
        return first ^ (std::hash<std::string_view>{}(key.second) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
    }
};

// The name an index is kept under: the table and its columns, each written as its length and
// its bytes, so that no two lists of names share one.
std::string index_name(std::string_view table, std::string_view first, std::optional<std::string_view> second) {
    std::string name;
    for (std::string_view part : {table, first, second.value_or("")}) {
        // Table "trunks" with the one column "name" gives "6:trunks4:name0:".
        name.append(std::to_string(part.size())).append(1, ':').append(part);
    }
    // Keeps a pair whose second column has an empty name apart from a lookup by one column.
    if (second) name.append(1, '+');
    return name;
}

}  // namespace

struct FirstRowIndex::Index {
    const DumpTable* table = nullptr;
    std::unordered_map<Key, std::size_t, KeyHash> first_row;
};

FirstRowIndex::FirstRowIndex(const SqlDump& dump) : dump_(&dump) {}
// Defined here because deleting an Index through its unique_ptr needs the complete type.
FirstRowIndex::~FirstRowIndex() = default;
FirstRowIndex::FirstRowIndex(FirstRowIndex&&) noexcept = default;
FirstRowIndex& FirstRowIndex::operator=(FirstRowIndex&&) noexcept = default;

const FirstRowIndex::Index& FirstRowIndex::index_for(std::string_view table, std::string_view first_column,
                                                     std::optional<std::string_view> second_column) const {
    const std::string name = index_name(table, first_column, second_column);
    if (auto found = indexes_.find(name); found != indexes_.end()) return *found->second;

    auto index = std::make_unique<Index>();
    // A table the dump lacks gets an empty index that is kept too; no lookup finds a row in it, so
    // the null table is never dereferenced.
    index->table = dump_->find(table);
    if (index->table) {
        const RowMaps rows = rows_of(*index->table);
        index->first_row.reserve(rows.size());
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const RowMap map = rows[row];
            const std::optional<std::string_view> first = map.find(first_column);
            // A NULL comes back as "" and is indexed under that; only a row without a value for
            // the column is left out.
            if (!first) continue;
            std::string_view second;
            if (second_column) {
                const std::optional<std::string_view> value = map.find(*second_column);
                if (!value) continue;
                second = *value;
            }
            index->first_row.try_emplace(Key{*first, second}, row);  // an earlier row keeps its place
        }
    }
    return *indexes_.emplace(name, std::move(index)).first->second;
}

std::optional<RowMap> FirstRowIndex::find(std::string_view table, std::string_view column,
                                          std::string_view value) const {
    const Index& index = index_for(table, column, std::nullopt);
    // The empty second half matches how index_for stores the keys of a single column.
    auto found = index.first_row.find(Key{value, {}});
    if (found == index.first_row.end()) return std::nullopt;
    return RowMap(*index.table, found->second);
}

std::optional<RowMap> FirstRowIndex::find(std::string_view table, std::string_view first_column,
                                          std::string_view first_value, std::string_view second_column,
                                          std::string_view second_value) const {
    const Index& index = index_for(table, first_column, second_column);
    auto found = index.first_row.find(Key{first_value, second_value});
    if (found == index.first_row.end()) return std::nullopt;
    return RowMap(*index.table, found->second);
}

}  // namespace quolix::moving
