#include "snapshot/call_rows.hpp"

#include "core/pg_array.hpp"
#include "snapshot/statement.hpp"

namespace quolix {
namespace {

// $1: how many calls at most.
constexpr const char* call_entries_sql =
    "SELECT id, from_number, dialled, answered_by, hangup_cause, ring_ms, talk_ms,\n"
    "human_answered_at IS NOT NULL AS answered,\n"
    "to_char(started_at, 'YYYY-MM-DD\"T\"HH24:MI:SSOF') AS started,\n"
    "to_char(ended_at, 'YYYY-MM-DD\"T\"HH24:MI:SSOF') AS ended\n"
    "FROM calls ORDER BY started_at DESC LIMIT $1";

// $1: the number, as caller or as the number dialled.
constexpr const char* recent_calls_sql =
    "SELECT from_number, dialled, answered_by, human_answered_at IS NOT NULL AS answered, talk_ms,\n"
    "to_char(started_at, 'DD.MM. HH24:MI') AS started\n"
    "FROM calls WHERE from_number = $1 OR dialled = $1\n"
    "ORDER BY started_at DESC LIMIT 5";

std::int64_t column_count(const pqxx::row& row, const char* column) { return row[column].as<std::int64_t>(); }

template <class T>
std::optional<T> optional(const pqxx::row& row, const char* column) {
    const pqxx::field field = row[column];
    if (field.is_null()) return std::nullopt;
    return field.as<T>();
}

template <class T>
nlohmann::json json_or_null(const pqxx::row& row, const char* column) {
    const pqxx::field field = row[column];
    if (field.is_null()) return nullptr;
    return field.as<T>();
}

}  // namespace

TotalsRow read_totals(const pqxx::row& row) {
    return {
        .calls = column_count(row, "calls"),
        .answered = column_count(row, "answered"),
        .missed = column_count(row, "missed"),
        .abandoned = column_count(row, "abandoned"),
        .average_wait = column_count(row, "average_wait"),
        .longest_wait = column_count(row, "longest_wait"),
    };
}

AnsweredByRow read_answered_by(const pqxx::row& row) {
    return {.answered_by = row["answered_by"].as<std::string>(), .calls = column_count(row, "calls")};
}

QueueTotalsRow read_queue_totals(const pqxx::row& row) {
    return {
        .number = row["number"].as<std::string>(),
        .label = row["label"].as<std::string>(),
        .calls = column_count(row, "calls"),
        .answered = column_count(row, "answered"),
        .abandoned = column_count(row, "abandoned"),
        .average_wait = column_count(row, "average_wait"),
        .longest_wait = column_count(row, "longest_wait"),
    };
}

CallRow read_call(const pqxx::row& row) {
    return {
        .from_number = optional<std::string>(row, "from_number"),
        .dialled = optional<std::string>(row, "dialled"),
        .answered_by = optional<std::string>(row, "answered_by"),
        .answered = row["answered"].as<bool>(),
        .talk_ms = optional<std::int64_t>(row, "talk_ms"),
        .started = optional<std::string>(row, "started"),
        .started_at = optional<std::string>(row, "started_at"),
        .recording = optional<std::string>(row, "recording"),
        .queue = optional<std::string>(row, "queue"),
        .waited_ms = optional<std::int64_t>(row, "waited_ms"),
        .abandoned = row["abandoned"].as<bool>(),
        .queues = read_text_array(row["queues"]),
        .circle = optional<std::string>(row, "circle"),
    };
}

ChartRow read_chart_bucket(const pqxx::row& row) {
    return {
        .at = row["at"].as<std::int32_t>(),
        .answered = column_count(row, "answered"),
        .missed = column_count(row, "missed"),
        .abandoned = column_count(row, "abandoned"),
    };
}

RecentCall read_recent_call(const pqxx::row& row) {
    return {
        .from_number = optional<std::string>(row, "from_number"),
        .dialled = optional<std::string>(row, "dialled"),
        .answered_by = optional<std::string>(row, "answered_by"),
        .answered = row["answered"].as<bool>(),
        .talk_ms = optional<std::int64_t>(row, "talk_ms"),
        .started = optional<std::string>(row, "started"),
    };
}

nlohmann::json read_call_entry(const pqxx::row& row) {
    return {
        {"answered", row["answered"].as<bool>()},
        {"answered_by", json_or_null<std::string>(row, "answered_by")},
        {"dialled", json_or_null<std::string>(row, "dialled")},
        {"ended", json_or_null<std::string>(row, "ended")},
        {"from_number", json_or_null<std::string>(row, "from_number")},
        {"hangup_cause", json_or_null<std::string>(row, "hangup_cause")},
        {"id", row["id"].as<std::string>()},
        {"ring_ms", json_or_null<std::int64_t>(row, "ring_ms")},
        {"started", json_or_null<std::string>(row, "started")},
        {"talk_ms", json_or_null<std::int64_t>(row, "talk_ms")},
    };
}

nlohmann::json list_call_entries(pqxx::connection& connection, std::int64_t limit) {
    nlohmann::json entries = nlohmann::json::array();
    attempt_statement([&] {
        nlohmann::json read = nlohmann::json::array();
        for (const auto& row : run_statement(connection, call_entries_sql, limit)) read.push_back(read_call_entry(row));
        entries = std::move(read);
    });
    return entries;
}

Task<nlohmann::json> list_call_entries(DbClient& db, std::int64_t limit) {
    auto entries = co_await db.run([limit](pqxx::connection& connection) { return list_call_entries(connection, limit); });
    co_return entries ? std::move(*entries) : nlohmann::json::array();
}

std::vector<RecentCall> list_recent_calls(pqxx::connection& connection, const std::string& number) {
    std::vector<RecentCall> calls;
    attempt_statement([&] { calls = read_rows(run_statement(connection, recent_calls_sql, number), read_recent_call); });
    return calls;
}

Task<std::vector<RecentCall>> list_recent_calls(DbClient& db, std::string number) {
    auto calls = co_await db.run(
        [number = std::move(number)](pqxx::connection& connection) { return list_recent_calls(connection, number); });
    co_return calls ? std::move(*calls) : std::vector<RecentCall>{};
}

}  // namespace quolix
