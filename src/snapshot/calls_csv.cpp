#include "snapshot/calls_csv.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "snapshot/statement.hpp"

namespace quolix {
namespace {

constexpr const char* csv_sql =
    "SELECT to_char(c.started_at, 'YYYY-MM-DD HH24:MI:SS') AS started,\n"
    "                        COALESCE(c.from_number, '') AS from_number,\n"
    "                        COALESCE(c.dialled, '') AS dialled,\n"
    "                        COALESCE(c.answered_by, '') AS answered_by,\n"
    "                        c.human_answered_at IS NOT NULL AS answered,\n"
    "                        c.abandoned,\n"
    "                        COALESCE(c.queue, '') AS queue,\n"
    "                        COALESCE(c.waited_ms, 0) / 1000 AS waited_s,\n"
    "                        COALESCE(c.talk_ms, 0) / 1000 AS talk_s,\n"
    "                        EXISTS (SELECT 1 FROM recordings r WHERE r.call_id = c.id) AS recorded\n"
    "                 FROM calls c WHERE {} ORDER BY c.started_at DESC";

constexpr const char* busy_sql =
    "SELECT count(*) AS busy FROM calls\n"
    "             WHERE ended_at IS NULL AND started_at > now() - interval '1 day'";

const char* yes_no(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string csv_field(std::string_view text) {
    // A spreadsheet reads a cell that begins with one of these as a formula, and a formula can
    // fetch addresses or run commands; an apostrophe in front makes the cell text.
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    // A carriage return is quoted as a line feed is: readers that end lines at either would
    // otherwise split the row.
    if (!formula && text.find_first_of("\n\r\",") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    if (formula) out += '\'';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::optional<std::string> read_calls_csv(pqxx::connection& connection, const CallsFilter& filter) {
    pqxx::result rows;
    if (auto failed = attempt_statement([&] { rows = run_with_condition(connection, csv_sql, build_calls_condition(filter)); })) {
        print_err(fmt::format("could not read the calls for a CSV: {}", *failed));
        return std::nullopt;
    }
    std::string text(calls_csv_header);
    for (const auto& row : rows) {
        text += csv_field(row["started"].as<std::string>());
        for (const char* column : {"from_number", "dialled", "answered_by"}) {
            text += ',';
            text += csv_field(row[column].as<std::string>());
        }
        text += ',';
        text += yes_no(row["answered"].as<bool>());
        text += ',';
        text += yes_no(row["abandoned"].as<bool>());
        text += ',';
        text += csv_field(row["queue"].as<std::string>());
        text += ',';
        text += std::to_string(row["waited_s"].as<std::int64_t>());
        text += ',';
        text += std::to_string(row["talk_s"].as<std::int64_t>());
        text += ',';
        text += yes_no(row["recorded"].as<bool>());
        text += '\n';
    }
    return text;
}

std::string write_calls_csv(pqxx::connection& connection, const CallsFilter& filter) {
    return read_calls_csv(connection, filter).value_or(std::string(calls_csv_header));
}

Task<std::optional<std::string>> read_calls_csv(DbClient& db, CallsFilter filter) {
    auto text = co_await db.run(
        [filter = std::move(filter)](pqxx::connection& connection) { return read_calls_csv(connection, filter); });
    if (!text) {
        print_err(fmt::format("could not read the calls for a CSV: {}", text.error().text()));
        co_return std::nullopt;
    }
    co_return std::move(*text);
}

Task<std::string> write_calls_csv(DbClient& db, CallsFilter filter) {
    std::optional<std::string> text = co_await read_calls_csv(db, std::move(filter));
    co_return text.value_or(std::string(calls_csv_header));
}

std::int64_t count_busy_calls(pqxx::connection& connection) {
    std::int64_t busy = 0;
    attempt_statement([&] {
        auto rows = run_statement(connection, busy_sql);
        if (!rows.empty()) busy = rows[0]["busy"].as<std::int64_t>();
    });
    return busy;
}

Task<std::int64_t> count_busy_calls(DbClient& db) {
    auto busy = co_await db.run([](pqxx::connection& connection) { return count_busy_calls(connection); });
    co_return busy ? *busy : 0;
}

}  // namespace quolix
