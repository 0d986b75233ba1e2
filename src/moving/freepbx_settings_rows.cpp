/*
 * Looks up single settings among FreePBX's keyword rows and gathers the numbers in use, with one
 * column collector serving all three number tables.
 */
#include "moving/freepbx_settings_rows.hpp"

namespace quolix::moving {
namespace {

void collect_column(RowMaps rows, std::string_view column, std::set<std::string, std::less<>>& numbers) {
    for (const RowMap row : rows) {
        const std::optional<std::string_view> value = row.find(column);
        // A row without the column adds nothing, but an empty value goes in as the empty text; the
        // set's transparent comparator lets the check run without building a string.
        if (value && !numbers.contains(*value)) numbers.emplace(*value);
    }
}

}  // namespace

std::optional<RowMap> find_keyword_row(const DumpContext& context, std::string_view table, std::string_view id,
                                       std::string_view keyword) {
    return context.rows.find(table, "id", id, "keyword", keyword);
}

std::string keyword_value(const DumpContext& context, std::string_view table, std::string_view id,
                          std::string_view keyword) {
    const std::optional<RowMap> row = find_keyword_row(context, table, id, keyword);
    // A missing row and empty data look alike here; find_keyword_row tells them apart.
    return row ? std::string(row->text("data")) : std::string();
}

bool is_queue_member_row(std::string_view queue_id, const RowMap& row) {
    const std::optional<std::string_view> id = row.find("id");
    const std::optional<std::string_view> keyword = row.find("keyword");
    // Both presence tests must come before the dereferences.
    return id && keyword && *id == queue_id && *keyword == "member";
}

void collect_numbers_in_use(RowMaps users, RowMaps ring_groups, RowMaps queues, std::set<std::string, std::less<>>& numbers) {
    // Earlier contents of the set stay, and a number found in two tables, say 200, is kept once.
    collect_column(users, "extension", numbers);
    collect_column(ring_groups, "grpnum", numbers);
    collect_column(queues, "extension", numbers);
}

}  // namespace quolix::moving
