#include "moving/dump_ledger.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

// Why the rows of a table that nothing took stayed behind.
enum class LeftBecause {
    nothing_leads_there,  // what a destination reaches: nothing that comes over went there
    own_settings,         // settings this system keeps its own way
    not_carried,          // anything else
};

// A table the reader reads: what its rows are, why an untaken one stayed behind, and how a note
// names one (the columns in braces filled in; `unnamed` where that leaves nothing). No label
// shows a column that may hold a secret.
struct KnownTable {
    std::string_view name;
    std::string_view things;
    LeftBecause why;
    std::string_view label;
    std::string_view unnamed;
    // The label's "{`id`}" shows the name another table gives that id, where it gives one: the
    // column of the id here, the other table, its column the id is matched in, and the column of
    // the name.
    std::string_view id;
    std::string_view id_table;
    std::string_view id_column;
    std::string_view id_name;
};

constexpr std::array<KnownTable, 31> known_tables = {{
    {"announcement", "announcements", LeftBecause::nothing_leads_there, "{description}", "id {announcement_id}"},
    {"custom_destinations", "custom destinations", LeftBecause::nothing_leads_there, "{description} ({target})", ""},
    {"devices", "phones", LeftBecause::not_carried, "{id} {description}", ""},
    {"featurecodes", "short codes", LeftBecause::not_carried, "{defaultcode} {description}", ""},
    {"findmefollow", "follow-me lists", LeftBecause::not_carried, "of {grpnum}", ""},
    {"freepbx_settings", "settings of the installation", LeftBecause::own_settings, "{keyword}", ""},
    {"incoming", "inbound routes", LeftBecause::not_carried, "{extension} {description}", ""},
    {"ivr_details", "menus", LeftBecause::nothing_leads_there, "{name}", "id {id}"},
    {"ivr_entries", "menu keys", LeftBecause::nothing_leads_there, "key {selection} of menu {ivr_id}", "", "ivr_id",
     "ivr_details", "id", "name"},
    {"languages", "languages", LeftBecause::nothing_leads_there, "{description} ({lang_code})", ""},
    {"meetme", "conference rooms", LeftBecause::not_carried, "{exten} {description}", ""},
    {"miscdests", "misc destinations", LeftBecause::nothing_leads_there, "{description} ({destdial})", ""},
    {"outbound_route_patterns", "patterns of routes out", LeftBecause::not_carried,
     "{match_pattern_prefix}{match_pattern_pass} of route {route_id}", "", "route_id", "outbound_routes", "route_id",
     "name"},
    {"outbound_route_sequence", "places of routes out", LeftBecause::not_carried, "of route {route_id}", "", "route_id",
     "outbound_routes", "route_id", "name"},
    {"outbound_route_trunks", "trunks of routes out", LeftBecause::not_carried, "trunk {trunk_id} of route {route_id}", "",
     "route_id", "outbound_routes", "route_id", "name"},
    {"outbound_routes", "routes out", LeftBecause::not_carried, "{name}", ""},
    {"paging_config", "paging groups", LeftBecause::not_carried, "{page_group} {description}", ""},
    {"paging_groups", "members of paging groups", LeftBecause::not_carried, "{ext} of paging group {page_number}", ""},
    {"parkplus", "parking lots", LeftBecause::not_carried, "{parkext} {name}", ""},
    {"pjsip", "trunk settings", LeftBecause::own_settings, "{keyword} of trunk {id}", "", "id", "trunks", "trunkid", "name"},
    {"queues_config", "queues", LeftBecause::not_carried, "{extension} {descr}", ""},
    {"queues_details", "queue settings", LeftBecause::own_settings, "{keyword} of queue {id}", ""},
    {"recordings", "recordings", LeftBecause::nothing_leads_there, "{displayname}", "id {id}"},
    {"ringgroups", "ring groups", LeftBecause::not_carried, "{grpnum} {description}", ""},
    {"sip", "SIP settings", LeftBecause::own_settings, "{keyword} of {id}", ""},
    {"timeconditions", "time conditions", LeftBecause::nothing_leads_there, "{displayname}",
     "id {timeconditions_id}"},
    {"timegroups_details", "time rules", LeftBecause::nothing_leads_there, "{time} of time group {timegroupid}", "",
     "timegroupid", "timegroups_groups", "id", "description"},
    {"timegroups_groups", "time groups", LeftBecause::nothing_leads_there, "{description}", "id {id}"},
    {"trunk_dialpatterns", "dial patterns of trunks", LeftBecause::not_carried,
     "{match_pattern_prefix}{match_pattern_pass} of trunk {trunkid}", "", "trunkid", "trunks", "trunkid", "name"},
    {"trunks", "trunks", LeftBecause::not_carried, "{name}", ""},
    {"users", "extensions", LeftBecause::not_carried, "{extension} {name}", ""},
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

// The label with each "{column}" replaced by the row's value of it; empty when that leaves
// nothing of the row.
std::string filled_label(std::string_view label, const RowMap& row) {
    std::string text;
    bool filled = false;
    for (std::size_t at = 0; at < label.size();) {
        const std::size_t open = label.find('{', at);
        if (open == std::string_view::npos) {
            text += label.substr(at);
            break;
        }
        const std::size_t close = label.find('}', open);
        text += label.substr(at, open - at);
        const std::string_view value = trim(row.text(label.substr(open + 1, close - open - 1)));
        filled = filled || !value.empty();
        text += value;
        at = close + 1;
    }
    if (!filled) return {};
    std::string shown(trim(text));
    // An empty value inside leaves its brackets empty: they go.
    for (std::size_t empty = shown.find(" ()"); empty != std::string::npos; empty = shown.find(" ()")) {
        shown.erase(empty, 3);
    }
    return shown;
}

// The names another table gives the ids of a known table's rows, as KnownTable says.
using IdNames = std::unordered_map<std::string, std::string>;

IdNames id_names(const SqlDump& dump, const KnownTable& table) {
    IdNames names;
    if (table.id_table.empty()) return names;
    if (const DumpTable* other = dump.find(table.id_table)) {
        for (const RowMap row : rows_of(*other)) {
            const std::string_view name = trim(row.text(table.id_name));
            if (!name.empty()) names.try_emplace(std::string(trim(row.text(table.id_column))), name);
        }
    }
    return names;
}

// How a note names one row of a known table: its label, else its `unnamed` label, else its place.
std::string row_label(const KnownTable& table, const RowMap& row, const IdNames& names) {
    std::string label;
    const auto named = table.id.empty() ? names.end() : names.find(std::string(trim(row.text(table.id))));
    if (named != names.end()) {
        // The name stands in the label as text, never as a column to fill in.
        std::string name = named->second;
        std::erase_if(name, [](char c) { return c == '{' || c == '}'; });
        label = filled_label(replace_all(std::string(table.label), fmt::format("{{{}}}", table.id), name), row);
    } else {
        label = filled_label(table.label, row);
    }
    if (label.empty() && !table.unnamed.empty()) label = filled_label(table.unnamed, row);
    if (label.empty()) return fmt::format("row {}", row.row() + 1);
    return quoted_in_note(label);
}

std::string_view left_because(LeftBecause why) {
    switch (why) {
    case LeftBecause::nothing_leads_there: return "that nothing carried over leads to, so they stay behind";
    case LeftBecause::own_settings: return "that this system keeps its own way, so they stay behind";
    case LeftBecause::not_carried: return "that no other note speaks of, and they were not carried over";
    }
    return "";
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
            named.push_back(count == 1 ? label : fmt::format("{} ({} times)", label, count));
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
        const IdNames names = id_names(dump, *known);
        for (const RowMap row : rows_of(*table)) {
            if (!ledger.taken(*table, row.row())) untaken.add(row_label(*known, row, names));
        }
        if (untaken.rows() == 0) continue;
        plan.skipped.push_back(fmt::format("the dump holds {} {}: {}", known->things, left_because(known->why),
                                           fmt::join(untaken.named(), ", ")));
    }
    if (unread.empty()) return;
    const std::size_t more = unread.size() > most_tables_named ? unread.size() - most_tables_named : 0;
    unread.resize(unread.size() - more);
    if (more > 0) unread.push_back(fmt::format("and {} more", more));
    plan.skipped.push_back(fmt::format(
        "the dump holds tables this system does not read, so nothing of them was carried: {}; they are FreePBX's own "
        "bookkeeping unless the office used a module of FreePBX's they belong to, which is then set up here by hand",
        fmt::join(unread, ", ")));
}

}  // namespace quolix::moving
