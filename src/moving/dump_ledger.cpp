#include "moving/dump_ledger.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text.hpp"

namespace quolix::moving {
namespace {

// A table the reader reads, and how a note names one of its rows: the columns in braces are
// filled in. No label shows a column that may hold a secret.
struct KnownTable {
    std::string_view name;
    std::string_view label;
};

constexpr std::array<KnownTable, 26> known_tables = {{
    {"announcement", "{description}"},
    {"custom_destinations", "{description} → {target}"},
    {"findmefollow", "{grpnum}"},
    {"freepbx_settings", "{keyword}"},
    {"incoming", "{extension} {description}"},
    {"ivr_details", "{name}"},
    {"ivr_entries", "key {selection} of menu {ivr_id}"},
    {"miscdests", "{description} → {destdial}"},
    {"outbound_route_patterns", "{match_pattern_prefix}{match_pattern_pass} of route {route_id}"},
    {"outbound_route_sequence", "route {route_id}"},
    {"outbound_route_trunks", "trunk {trunk_id} of route {route_id}"},
    {"outbound_routes", "{name}"},
    {"paging_config", "{page_group} {description}"},
    {"paging_groups", "{ext} of {page_number}"},
    {"pjsip", "{keyword}"},
    {"queues_config", "{extension} {descr}"},
    {"queues_details", "{keyword}"},
    {"recordings", "{displayname}"},
    {"ringgroups", "{grpnum} {description}"},
    {"sip", "{keyword}"},
    {"timeconditions", "{displayname}"},
    {"timegroups_details", "{time} of time group {timegroupid}"},
    {"timegroups_groups", "{description}"},
    {"trunk_dialpatterns", "{match_pattern_prefix}{match_pattern_pass} of trunk {trunkid}"},
    {"trunks", "{name}"},
    {"users", "{extension} {name}"},
}};

// The most kinds of rows one note names; the rest are counted.
constexpr std::size_t most_named = 20;
// The most tables the note on tables not read names; the rest are counted.
constexpr std::size_t most_tables_named = 100;

const KnownTable* known_table(std::string_view name) {
    for (const KnownTable& table : known_tables) {
        if (table.name == name) return &table;
    }
    return nullptr;
}

// The label with each "{column}" replaced by the row's value of it; "row {n}" when that leaves
// nothing.
std::string row_label(std::string_view label, const RowMap& row) {
    std::string text;
    for (std::size_t at = 0; at < label.size();) {
        const std::size_t open = label.find('{', at);
        if (open == std::string_view::npos) {
            text += label.substr(at);
            break;
        }
        const std::size_t close = label.find('}', open);
        text += label.substr(at, open - at);
        text += trim(row.text(label.substr(open + 1, close - open - 1)));
        at = close + 1;
    }
    std::string_view shown = trim(text);
    if (shown.empty() || shown == "→") return fmt::format("row {}", row.row() + 1);
    return std::string(shown);
}

std::string rows_word(std::size_t count) { return count == 1 ? "1 row" : fmt::format("{} rows", count); }

// The rows of a table not taken, named by their labels: the first `most_named` labels each once
// with its count, in the order they first come, the rest counted. Holds no more than those
// labels, however many rows there are.
class UntakenRows {
public:
    void add(std::string label) {
        ++rows_;
        if (auto found = index_.find(label); found != index_.end()) {
            ++counts_[found->second].second;
            return;
        }
        if (counts_.size() == most_named) {
            ++others_;
            return;
        }
        index_.emplace(label, counts_.size());
        counts_.emplace_back(std::move(label), 1);
    }
    std::size_t rows() const { return rows_; }
    std::vector<std::string> named() const {
        std::vector<std::string> named;
        for (const auto& [label, count] : counts_) {
            named.push_back(count == 1 ? label : fmt::format("{} ({})", label, rows_word(count)));
        }
        if (others_ > 0) named.push_back(fmt::format("and {} more", rows_word(others_)));
        return named;
    }

private:
    std::vector<std::pair<std::string, std::size_t>> counts_;
    std::unordered_map<std::string, std::size_t> index_;
    std::size_t rows_ = 0;
    std::size_t others_ = 0;
};

}  // namespace

bool reader_reads_table(std::string_view name) { return known_table(name) != nullptr; }

void DumpLedger::take(const RowMap& row) {
    std::vector<bool>& rows = taken_[&row.table()];
    if (rows.size() != row.table().row_count()) rows.resize(row.table().row_count(), false);
    rows[row.row()] = true;
}

void DumpLedger::take_where(const SqlDump& dump, std::string_view table, std::string_view column,
                            std::string_view value) {
    const DumpTable* rows = dump.find(table);
    if (!rows) return;
    auto [index, made] = indexes_.try_emplace({rows, std::string(column)});
    if (made) {
        for (const RowMap row : rows_of(*rows)) {
            if (const std::optional<std::string_view> found = row.find(column)) index->second[*found].push_back(row.row());
        }
    }
    const auto found = index->second.find(value);
    if (found == index->second.end()) return;
    for (std::size_t row : found->second) take(RowMap(*rows, row));
}

bool DumpLedger::taken(const DumpTable& table, std::size_t row) const {
    auto found = taken_.find(&table);
    return found != taken_.end() && row < found->second.size() && found->second[row];
}

void note_untaken_rows(const SqlDump& dump, const DumpLedger& ledger, Plan& plan) {
    std::vector<std::pair<std::string_view, const DumpTable*>> tables;
    for (const auto& [name, table] : dump.tables) {
        if (table.rows_in_dump() > 0) tables.emplace_back(name, &table);
    }
    std::sort(tables.begin(), tables.end());

    std::vector<std::string> unread;
    for (const auto& [name, table] : tables) {
        const KnownTable* known = known_table(name);
        if (!known) {
            unread.push_back(fmt::format("{} ({})", name, rows_word(table->rows_in_dump())));
            continue;
        }
        UntakenRows untaken;
        for (const RowMap row : rows_of(*table)) {
            if (!ledger.taken(*table, row.row())) untaken.add(row_label(known->label, row));
        }
        if (untaken.rows() == 0) continue;
        plan.skipped.push_back(fmt::format("the dump holds {}: {} not carried: {}", name, rows_word(untaken.rows()),
                                           fmt::join(untaken.named(), ", ")));
    }
    if (unread.empty()) return;
    const std::size_t more = unread.size() > most_tables_named ? unread.size() - most_tables_named : 0;
    unread.resize(unread.size() - more);
    if (more > 0) unread.push_back(fmt::format("and {} more", more));
    plan.skipped.push_back(fmt::format(
        "the dump holds tables this system does not read, so nothing of them was carried: {}", fmt::join(unread, ", ")));
}

}  // namespace quolix::moving
