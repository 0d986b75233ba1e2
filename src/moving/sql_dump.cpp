#include "moving/sql_dump.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text.hpp"

namespace quolix::moving {
namespace {

// Offsets are 31 bits with a flag in the top one: no dump is read past this, whatever the limit.
constexpr std::size_t readable_bytes = std::size_t{1} << 30;

constexpr std::string_view create_table = "CREATE TABLE ";
constexpr std::string_view insert_into = "INSERT INTO ";
constexpr std::string_view values_word = " VALUES";

// What the dump tool writes first and last when it writes its comments (MySQL's and MariaDB's
// alike): a dump that opens with the first promises the second as its last line.
constexpr std::array<std::string_view, 2> dump_tool_headers = {"-- MySQL dump", "-- MariaDB dump"};
constexpr std::string_view dump_tool_footer = "-- Dump completed";
constexpr std::string_view lock_tables = "LOCK TABLES ";
constexpr std::string_view unlock_tables = "UNLOCK TABLES";
constexpr std::string_view disable_keys = " DISABLE KEYS";
constexpr std::string_view enable_keys = " ENABLE KEYS";

// The dump tool saves ten settings or so; a dump that saves more is followed for as many.
constexpr std::size_t most_saved_settings = 32;

bool is_variable_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// A user variable a SET line saves a setting into ("SET @OLD_SQL_MODE=@@SQL_MODE", "SET
// @saved_cs_client = @@character_set_client"): the variable's name and the setting's, each
// without its "@"s.
struct SavedSetting {
    std::string_view variable;
    std::string_view setting;
};

std::string_view variable_at(std::string_view line, std::size_t start) {
    std::size_t end = start;
    while (end < line.size() && is_variable_character(line[end])) ++end;
    return line.substr(start, end - start);
}

// The settings a SET line saves, and the variables it sets a setting back from ("SET
// SQL_MODE=@OLD_SQL_MODE").
void saved_and_restored(std::string_view line, std::vector<SavedSetting>& saved,
                        std::vector<std::string_view>& restored) {
    for (std::size_t at = line.find('@'); at != std::string_view::npos; at = line.find('@', at + 1)) {
        if ((at > 0 && line[at - 1] == '@') || (at + 1 < line.size() && line[at + 1] == '@')) continue;
        const std::string_view name = variable_at(line, at + 1);
        if (name.empty()) continue;
        std::size_t before = at;
        while (before > 0 && line[before - 1] == ' ') --before;
        if (before > 0 && line[before - 1] == '=') {
            restored.push_back(name);
            continue;
        }
        const std::size_t end = at + 1 + name.size();
        const std::string_view after = trim_start(line.substr(end));
        if (!starts_with(after, "=")) continue;
        const std::string_view value = trim_start(after.substr(1));
        if (starts_with(value, "@@")) saved.push_back({name, variable_at(value, 2)});
    }
}

// Trimmed of white space, then of every backquote at either end.
std::string_view clean_name(std::string_view name) {
    name = trim(name);
    while (!name.empty() && name.front() == '`') name.remove_prefix(1);
    while (!name.empty() && name.back() == '`') name.remove_suffix(1);
    return name;
}

// The position of the first white-space character or "(" of the text; its size when none.
std::size_t name_end(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '(') return pos;
        char32_t code_point;
        const std::size_t length = decode_utf8(text, pos, code_point);
        if (length == 0) {
            ++pos;
            continue;
        }
        if (is_unicode_space(code_point)) return pos;
        pos += length;
    }
    return pos;
}

// The column names an insert lists before VALUES: brackets off, split at ",", each cleaned,
// empty ones dropped.
TextList insert_columns(std::string_view list) {
    list = trim(list);
    while (!list.empty() && list.front() == '(') list.remove_prefix(1);
    while (!list.empty() && list.back() == ')') list.remove_suffix(1);
    TextList columns;
    columns.reserve(static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1, list.size());
    for (;;) {
        const std::size_t comma = list.find(',');
        std::string_view name = clean_name(list.substr(0, comma));
        if (!name.empty()) columns.push_back(name);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return columns;
}

char escaped(char c) {
    switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case '0': return '\0';
    default: return c;
    }
}

// How the text of a statement over several lines is given: joined, each line break written as
// one blank; or as the dump holds it, its line breaks among the blanks.
enum class LineBreaks { joined, kept };

void skip_blanks(std::string_view text, std::size_t& pos, LineBreaks breaks) {
    while (pos < text.size() &&
           (text[pos] == ' ' || (breaks == LineBreaks::kept && (text[pos] == '\n' || text[pos] == '\r')))) {
        ++pos;
    }
}

// Reads a quoted value whose opening quote is at `pos` into the table; leaves `pos` after the
// closing quote, or at the end of the text when the value is cut off. Gives whether it was closed.
bool read_quoted(std::string_view text, std::size_t& pos, DumpTable& table) {
    bool closed = false;
    ++pos;
    while (pos < text.size()) {
        const std::size_t special = text.find_first_of("'\\", pos);
        if (special == std::string_view::npos) {
            table.append_to_value(text.substr(pos));
            pos = text.size();
            break;
        }
        table.append_to_value(text.substr(pos, special - pos));
        pos = special;
        if (text[pos] == '\'') {
            if (pos + 1 < text.size() && text[pos + 1] == '\'') {
                table.append_to_value("'");
                pos += 2;
                continue;
            }
            ++pos;
            closed = true;
            break;
        }
        if (pos + 1 == text.size()) {  // a backslash at the very end ends the value
            pos = text.size();
            break;
        }
        const char c = escaped(text[pos + 1]);
        table.append_to_value(std::string_view(&c, 1));
        pos += 2;
    }
    table.end_value();
    return closed;
}

// Reads the rows after VALUES into the table: "(" begins a row; between rows everything is
// passed over. Gives whether the statement is whole: no row or value left open at its end, and
// no comma after the last row that promises another.
bool read_rows(std::string_view text, DumpTable& table, LineBreaks breaks) {
    std::size_t pos = 0;
    bool whole = true;
    while (pos < text.size()) {
        if (text[pos++] != '(') continue;
        table.begin_row();
        whole = false;
        for (;;) {
            skip_blanks(text, pos, breaks);
            if (pos < text.size() && text[pos] == '\'') {
                if (!read_quoted(text, pos, table)) break;
                skip_blanks(text, pos, breaks);
                if (pos < text.size() && text[pos] == ',') {
                    ++pos;
                    continue;
                }
                if (pos < text.size()) {
                    ++pos;  // whatever stands there ends the row
                    whole = true;
                }
                break;
            }
            const std::size_t end = std::min(text.find_first_of(",)", pos), text.size());
            const std::string_view value = trim(text.substr(pos, end - pos));
            if (value == "NULL") {
                table.add_null();
            } else {
                table.add_value(value);
            }
            pos = end == text.size() ? end : end + 1;
            if (end == text.size()) break;
            if (text[end] == ')') {
                whole = true;
                break;
            }
        }
    }
    const std::string_view tail = trim_end(text);
    return whole && !tail.empty() && !ends_with(tail, ",");
}

class DumpReader {
public:
    explicit DumpReader(const DumpLimits& limits) : limits_(limits) {}

    SqlDump read(std::string_view text) {
        const std::size_t readable = std::min({text.size(), limits_.max_bytes, readable_bytes});
        const bool passed_over = readable < text.size();
        text = text.substr(0, readable);
        std::size_t pos = 0;
        std::size_t line_number = 0;
        while (pos < text.size()) {
            const std::size_t before = pos;
            std::string_view line = next_line(text, pos);
            ++line_number;
            statement_line_ = line_number;
            if (line.size() >= insert_into.size() && starts_with(line, insert_into) && !ends_statement(line)) {
                if (counts_rows_only(line)) {
                    // Rows that are only counted need no copy of their statement.
                    skip_statement(text, pos);
                    handle(text.substr(before, pos - before), LineBreaks::kept);
                } else {
                    handle(join_statement(text, line, pos));
                }
                line_number += lines_after_the_first(text.substr(before, pos - before));
            } else {
                handle(line);
            }
        }
        if (passed_over) {
            dump_.cut = fmt::format("after its first {} MB, where reading it stops", readable >> 20);
        } else if (open_insert_) {
            dump_.cut = std::move(open_insert_);
        } else if (open_table_) {
            dump_.cut = fmt::format("inside the CREATE TABLE {}", *open_table_);
        } else {
            dump_.cut = unkept_promise();
        }
        return std::move(dump_);
    }

private:
    // The line at `pos` without its "\n" or "\r\n"; `pos` moves to the next line.
    static std::string_view next_line(std::string_view text, std::size_t& pos) {
        const std::size_t newline = text.find('\n', pos);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view line = text.substr(pos, end - pos);
        pos = newline == std::string_view::npos ? text.size() : newline + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

    static bool ends_statement(std::string_view line) { return ends_with(trim_end(line), ";"); }

    // How many lines the text holds after its first one.
    static std::size_t lines_after_the_first(std::string_view text) {
        const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        const bool last_unended = !text.empty() && text.back() != '\n';
        return breaks + (last_unended ? 1 : 0) - 1;
    }

    // Whether the insert begun by `line` is into a table whose rows are only counted.
    bool counts_rows_only(std::string_view line) const {
        if (!limits_.keeps_rows) return false;
        const std::string_view rest = line.substr(insert_into.size());
        return !limits_.keeps_rows(clean_name(rest.substr(0, name_end(rest))));
    }

    // Moves `pos` past the lines of the statement that began on the line before it: up to the
    // one that ends in ";", or the last.
    static void skip_statement(std::string_view text, std::size_t& pos) {
        while (pos < text.size()) {
            if (ends_statement(next_line(text, pos))) break;
        }
    }

    // The insert begun by `first` with the lines after it up to the one that ends in ";" (or the
    // last), each after one blank; `pos` moves past them. The buffer is sized once and reused.
    std::string_view join_statement(std::string_view text, std::string_view first, std::size_t& pos) {
        std::size_t end = pos;
        std::size_t length = first.size();
        while (end < text.size()) {
            const std::string_view line = next_line(text, end);
            length += 1 + line.size();
            if (ends_statement(line)) break;
        }
        joined_.clear();
        joined_.reserve(length);
        joined_ += first;
        while (pos < end) {
            joined_ += ' ';
            joined_ += next_line(text, pos);
        }
        return joined_;
    }

    // Where a dump that ends between two statements stops short of what its own lines promise
    // comes after them: the rows of a table it locked or whose keys it switched off end with
    // the lines that undo that, settings it saved are set back, and a dump that opens with the
    // dump tool's comment ends with its "-- Dump completed" line. A dump written without those
    // lines (without comments, locks or saved settings) promises nothing and is taken as it ends.
    std::optional<std::string> unkept_promise() const {
        if (locked_) {
            return fmt::format("on line {}, in the rows of {}, before the UNLOCK TABLES that ends them", last_line_,
                               *locked_);
        }
        if (keys_off_) {
            return fmt::format("on line {}, in the rows of {}, before the ENABLE KEYS that ends them", last_line_,
                               *keys_off_);
        }
        const std::string after = last_insert_.empty() ? "" : fmt::format(", after the rows of {}", last_insert_);
        if (footer_promised_) {
            return fmt::format("on line {}{}, without the \"{}\" line that the dump tool writes last", last_line_, after,
                               dump_tool_footer);
        }
        if (!saved_.empty()) {
            std::vector<std::string_view> settings;
            for (const auto& [variable, setting] : saved_) settings.push_back(setting);
            return fmt::format("on line {}{}, without the lines that set back the settings its first lines saved ({})",
                               last_line_, after, fmt::join(settings, ", "));
        }
        return std::nullopt;
    }

    // Keeps track of what the lines between statements promise (see unkept_promise).
    void note_promises(std::string_view l, std::size_t line_number) {
        if (line_number == first_line_) {
            for (const std::string_view header : dump_tool_headers) {
                if (starts_with(l, header)) footer_promised_ = true;
            }
        }
        if (starts_with(l, dump_tool_footer)) {
            footer_promised_ = false;
        } else if (starts_with(l, lock_tables)) {
            const std::string_view rest = l.substr(lock_tables.size());
            locked_ = std::string(clean_name(rest.substr(0, rest.find(' '))));
        } else if (starts_with(l, unlock_tables)) {
            locked_.reset();
        } else if (starts_with(l, "/*!") || starts_with(l, "SET ")) {
            if (const std::size_t keys = l.find(disable_keys); keys != std::string_view::npos) {
                const std::size_t table = l.rfind(' ', keys - 1);
                keys_off_ = std::string(clean_name(l.substr(table + 1, keys - table - 1)));
            } else if (l.find(enable_keys) != std::string_view::npos) {
                keys_off_.reset();
            }
            std::vector<SavedSetting> saved;
            std::vector<std::string_view> restored;
            saved_and_restored(l, saved, restored);
            for (const SavedSetting& setting : saved) {
                const bool known = std::any_of(saved_.begin(), saved_.end(),
                                               [&](const auto& kept) { return kept.first == setting.variable; });
                if (!known && saved_.size() < most_saved_settings) saved_.emplace_back(setting.variable, setting.setting);
            }
            for (const std::string_view name : restored) {
                std::erase_if(saved_, [&](const auto& kept) { return kept.first == name; });
            }
        }
    }

    void handle(std::string_view line, LineBreaks breaks = LineBreaks::joined) {
        const std::string_view l = trim_end(line);
        // Whatever comes after a statement shows that the dump did not end inside it.
        if (!trim(l).empty()) {
            open_insert_.reset();
            if (first_line_ == 0) first_line_ = statement_line_;
            last_line_ = statement_line_;
            if (!starts_with(l, insert_into)) note_promises(l, statement_line_);
        }
        if (l.size() >= create_table.size() && starts_with(l, create_table)) {
            std::string_view name = l.substr(create_table.size());
            name = name.substr(0, name.find(" ("));
            while (!name.empty() && name.back() == '(') name.remove_suffix(1);
            open_table_ = std::string(clean_name(name));
            collected_.clear();
            return;
        }
        if (open_table_) {
            if (l.empty()) return;
            if (l.size() >= 3 && starts_with(l, "  `")) {
                const std::string_view rest = l.substr(3);
                if (const std::size_t close = rest.find('`'); close != std::string_view::npos) {
                    collected_.push_back(rest.substr(0, close));
                }
                return;
            }
            if (starts_with(l, ")")) {
                if (DumpTable* table = table_named(*open_table_)) table->set_columns(std::move(collected_));
                collected_ = TextList();
                open_table_.reset();
                return;
            }
        }
        if (l.size() >= insert_into.size() && starts_with(l, insert_into)) {
            handle_insert(l.substr(insert_into.size()), breaks);
        }
    }

    void handle_insert(std::string_view rest, LineBreaks breaks) {
        const std::size_t after_name = name_end(rest);
        const std::string_view after = rest.substr(after_name);
        const std::size_t values = after.find(values_word);
        if (values == std::string_view::npos) return;
        const std::string_view name = clean_name(rest.substr(0, after_name));
        last_insert_.assign(name);
        DumpTable* table = table_named(name);
        if (!table) return;
        if (table->columns().empty()) table->set_columns(insert_columns(after.substr(0, values)));
        if (!read_rows(after.substr(values + values_word.size()), *table, breaks)) {
            open_insert_ = fmt::format("inside the INSERT INTO {} that begins on line {}", name, statement_line_);
        }
    }

    // The table of that name, made when the dump has none yet; none when no more tables fit.
    DumpTable* table_named(std::string_view name) {
        if (auto it = dump_.tables.find(name); it != dump_.tables.end()) return &it->second;
        if (dump_.tables.size() >= limits_.max_tables) return nullptr;
        DumpTable& table = dump_.tables.emplace(std::string(name), DumpTable()).first->second;
        if (limits_.keeps_rows && !limits_.keeps_rows(name)) table.count_rows_only();
        return &table;
    }

    const DumpLimits& limits_;
    SqlDump dump_;
    std::optional<std::string> open_table_;
    TextList collected_;
    std::string joined_;
    // The line the statement being handled begins on.
    std::size_t statement_line_ = 0;
    // Where the last insert read was left open, when it was: the dump is cut short unless more follows.
    std::optional<std::string> open_insert_;
    // The first and the last line that holds something, and the table of the last insert.
    std::size_t first_line_ = 0;
    std::size_t last_line_ = 0;
    std::string last_insert_;
    // What the lines read so far promise to undo or write before the dump ends.
    bool footer_promised_ = false;
    std::optional<std::string> locked_;
    std::optional<std::string> keys_off_;
    // The variables that hold a saved setting, each with the setting's name.
    std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace

std::size_t DumpTable::value_start(std::size_t index) const {
    return index == 0 ? 0 : value_ends_[index - 1] & ~null_flag;
}

std::size_t DumpTable::value_count(std::size_t row) const {
    const std::size_t next = row + 1 < row_starts_.size() ? row_starts_[row + 1] : value_ends_.size();
    return next - row_starts_[row];
}

std::optional<std::string_view> DumpTable::value(std::size_t row, std::size_t position) const {
    const std::size_t index = row_starts_[row] + position;
    const std::uint32_t end = value_ends_[index];
    if (end & null_flag) return std::nullopt;
    const std::size_t start = value_start(index);
    return std::string_view(bytes_).substr(start, end - start);
}

void DumpTable::add_value(std::string_view text) {
    if (counting_) return;
    bytes_ += text;
    end_value();
}

const DumpTable* SqlDump::find(std::string_view name) const {
    auto it = tables.find(name);
    return it != tables.end() ? &it->second : nullptr;
}

SqlDump read_sql_dump(std::string_view text, const DumpLimits& limits) { return DumpReader(limits).read(text); }

}  // namespace quolix::moving
