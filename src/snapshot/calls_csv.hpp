#pragma once
// Every call one filter selects as CSV text (the downloads and the report's attachment), and the
// count of the calls going on now. Read only; a statement that fails gives the header line alone
// or 0.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pqxx/pqxx>

#include "core/db.hpp"
#include "snapshot/call_filter.hpp"

namespace quolix {

// The CSV's first line, with its line feed.
inline constexpr std::string_view calls_csv_header =
    "started,from,dialled,answered_by,answered,gave_up,queue,waited_seconds,talk_seconds,recorded\n";

// The text as one CSV field: in double quotes, with its double quotes doubled, when it holds a
// line feed, a carriage return, a double quote or a comma; else unchanged. A text that begins
// with "=", "+", "-", "@", a tab or a carriage return, which a spreadsheet would read as a
// formula, is quoted with an apostrophe in front, so that it reads as text.
std::string csv_field(std::string_view text);

// The header, then one line per matching call, newest first, each ended by a line feed.
std::string write_calls_csv(pqxx::connection& connection, const CallsFilter& filter);
Task<std::string> write_calls_csv(DbClient& db, CallsFilter filter);
// The same text, or none when the calls could not be read (where write_calls_csv gives the
// header alone).
std::optional<std::string> read_calls_csv(pqxx::connection& connection, const CallsFilter& filter);
Task<std::optional<std::string>> read_calls_csv(DbClient& db, CallsFilter filter);

// The calls not ended yet that began within the last day.
std::int64_t count_busy_calls(pqxx::connection& connection);
Task<std::int64_t> count_busy_calls(DbClient& db);

}  // namespace quolix
