#pragma once
// The calls table read back in the shapes that screens, the API, the report, the charts and the
// phone app show: totals, who answered how many, per-queue figures, chart buckets, listed calls,
// the administrators' call list and the last calls of one number. Columns that may be NULL in
// calls are read only into optional fields; waits are whole seconds, times texts from to_char.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "core/db.hpp"

namespace quolix {

// The one row of a count over calls; the waits in whole seconds.
struct TotalsRow {
    std::int64_t calls = 0;
    std::int64_t answered = 0;
    std::int64_t missed = 0;
    std::int64_t abandoned = 0;
    std::int64_t average_wait = 0;
    std::int64_t longest_wait = 0;
    bool operator==(const TotalsRow&) const = default;
};

struct AnsweredByRow {
    std::string answered_by;
    std::int64_t calls = 0;
    bool operator==(const AnsweredByRow&) const = default;
};

// One queue's figures over the calls of a filter; the label is empty for a queue that is gone.
struct QueueTotalsRow {
    std::string number;
    std::string label;
    std::int64_t calls = 0;
    std::int64_t answered = 0;
    std::int64_t abandoned = 0;
    std::int64_t average_wait = 0;
    std::int64_t longest_wait = 0;
    bool operator==(const QueueTotalsRow&) const = default;
};

// One listed call.
struct CallRow {
    std::optional<std::string> from_number;
    std::optional<std::string> dialled;
    std::optional<std::string> answered_by;
    bool answered = false;
    std::optional<std::int64_t> talk_ms;
    std::optional<std::string> started;    // "DD.MM. HH24:MI"
    std::optional<std::string> started_at;  // the same moment for programs: ISO 8601 in UTC, "2026-12-15T08:06:00Z"
    std::optional<std::string> recording;  // the call's own id when a recording is registered
    std::optional<std::string> queue;      // the last queue the call came to
    std::optional<std::int64_t> waited_ms;  // every queue's wait together
    bool abandoned = false;
    std::vector<std::string> queues;        // every queue the call came to, in that order
    std::optional<std::string> circle;      // the place it came back to, which ended it the closed way
    bool operator==(const CallRow&) const = default;
};

// One bucket of a chart: an hour 0 to 23, or an ISO weekday 1 (Monday) to 7 (Sunday).
struct ChartRow {
    std::int32_t at = 0;
    std::int64_t answered = 0;
    std::int64_t missed = 0;
    std::int64_t abandoned = 0;
    bool operator==(const ChartRow&) const = default;
};

// One of the last calls of a number, for the phone app's card of a ringing caller.
struct RecentCall {
    std::optional<std::string> from_number;
    std::optional<std::string> dialled;
    std::optional<std::string> answered_by;
    bool answered = false;
    std::optional<std::int64_t> talk_ms;
    std::optional<std::string> started;  // "DD.MM. HH24:MI"
    bool operator==(const RecentCall&) const = default;
};

TotalsRow read_totals(const pqxx::row& row);
AnsweredByRow read_answered_by(const pqxx::row& row);
QueueTotalsRow read_queue_totals(const pqxx::row& row);
CallRow read_call(const pqxx::row& row);
ChartRow read_chart_bucket(const pqxx::row& row);
RecentCall read_recent_call(const pqxx::row& row);
// The administrators' call list entry: an object with one key per column, in byte order:
// "answered", "answered_by", "dialled", "ended", "from_number", "hangup_cause", "id", "ring_ms",
// "started", "talk_ms"; a NULL column gives JSON null.
nlohmann::json read_call_entry(const pqxx::row& row);

// The newest calls, at most `limit`, as call list entries; a failed query gives an empty array.
nlohmann::json list_call_entries(pqxx::connection& connection, std::int64_t limit);
Task<nlohmann::json> list_call_entries(DbClient& db, std::int64_t limit);

// The five newest calls from or to the number; a failed query gives none.
std::vector<RecentCall> list_recent_calls(pqxx::connection& connection, const std::string& number);
Task<std::vector<RecentCall>> list_recent_calls(DbClient& db, std::string number);

}  // namespace quolix
