#include "snapshot/call_counts.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/log.hpp"
#include "snapshot/call_stays.hpp"
#include "snapshot/counted_week.hpp"
#include "snapshot/statement.hpp"

namespace quolix {
namespace {

// Each statement has the filter's condition in place of {condition} and only its parameters, and
// call_stays in place of {stays}.
constexpr const char* list_sql =
    "SELECT c.from_number, c.dialled, c.answered_by, c.talk_ms,\n"
    "                        c.human_answered_at IS NOT NULL AS answered,\n"
    "                        to_char(c.started_at, 'DD.MM. HH24:MI') AS started,\n"
    "                        to_char(c.started_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') AS started_at,\n"
    "                        c.queue, c.waited_ms, c.abandoned, c.circle,\n"
    "                        ARRAY(SELECT s.queue FROM {stays} ORDER BY s.n) AS queues,\n"
    "                        r.call_id AS recording\n"
    "                 FROM calls c\n"
    "                 LEFT JOIN recordings r ON r.call_id = c.id\n"
    "                 WHERE {condition}\n"
    "                 ORDER BY c.started_at DESC LIMIT {limit}";

// The totals, the ten extensions that answered most and the figures per queue, counted over the
// selected calls: the first two as grouping sets of one pass, told apart by `part` (0 the totals,
// 1 the answering extensions), the queues (part 2) from each queue a call waited in, with the wait
// it spent there and whether an agent there took it or the caller gave up there. Each is ordered
// within its part by `position`. The average waits skip calls that never waited, as avg skips
// NULL.
constexpr const char* figures_sql =
    "WITH picked AS (SELECT c.* FROM calls c WHERE {condition}),\n"
    "grouped AS (\n"
    "    SELECT GROUPING(c.answered_by) AS grouped_by, c.answered_by,\n"
    "           count(*) AS calls,\n"
    "           count(*) FILTER (WHERE c.human_answered_at IS NOT NULL) AS answered,\n"
    "           count(*) FILTER (WHERE c.human_answered_at IS NULL AND NOT c.abandoned) AS missed,\n"
    "           count(*) FILTER (WHERE c.abandoned) AS abandoned,\n"
    "           COALESCE(avg(c.waited_ms), 0)::bigint / 1000 AS average_wait,\n"
    "           COALESCE(max(c.waited_ms), 0)::bigint / 1000 AS longest_wait\n"
    "    FROM picked c\n"
    "    GROUP BY GROUPING SETS ((), (c.answered_by))\n"
    "),\n"
    "stays AS (\n"
    "    SELECT s.queue,\n"
    "           count(*) AS calls,\n"
    "           count(*) FILTER (WHERE s.answered) AS answered,\n"
    "           count(*) FILTER (WHERE NOT s.answered AND NOT s.abandoned) AS missed,\n"
    "           count(*) FILTER (WHERE s.abandoned) AS abandoned,\n"
    "           COALESCE(avg(s.waited_ms), 0)::bigint / 1000 AS average_wait,\n"
    "           COALESCE(max(s.waited_ms), 0)::bigint / 1000 AS longest_wait\n"
    "    FROM picked c\n"
    "    CROSS JOIN LATERAL {stays}\n"
    "    GROUP BY s.queue\n"
    ")\n"
    "SELECT 0 AS part, 0::bigint AS position, NULL::text AS answered_by, NULL::text AS number, '' AS label,\n"
    "       calls, answered, missed, abandoned, average_wait, longest_wait\n"
    "FROM grouped WHERE grouped_by = 1\n"
    "UNION ALL\n"
    "SELECT 1, position, answered_by, NULL, '', calls, answered, missed, abandoned, average_wait, longest_wait\n"
    "FROM (SELECT g.*, row_number() OVER (ORDER BY g.calls DESC, g.answered_by) AS position\n"
    "      FROM grouped g WHERE g.grouped_by = 0 AND g.answered_by IS NOT NULL) AS top\n"
    "WHERE position <= 10\n"
    "UNION ALL\n"
    "SELECT 2, row_number() OVER (ORDER BY s.queue), NULL, s.queue, COALESCE(q.label, ''),\n"
    "       s.calls, s.answered, s.missed, s.abandoned, s.average_wait, s.longest_wait\n"
    "FROM stays s LEFT JOIN call_queues q ON q.number = s.queue\n"
    "ORDER BY part, position";

// The figures of the calls under the condition; throws when the statement fails.
CallCounts read_figures(pqxx::connection& connection, const CallsCondition& condition) {
    CallCounts counts;
    static const std::string sql =
        fmt::format(fmt::runtime(figures_sql), fmt::arg("condition", "{}"), fmt::arg("stays", call_stays));
    for (const auto& row : run_with_condition(connection, sql.c_str(), condition)) {
        switch (row["part"].as<int>()) {
        case 0:
            counts.figures.totals = read_totals(row);
            break;
        case 1:
            counts.figures.answered_by.push_back(read_answered_by(row));
            break;
        default:
            counts.queues.push_back(read_queue_totals(row));
            break;
        }
    }
    return counts;
}

}  // namespace

CountedCalls count_calls(pqxx::connection& connection, const CallsFilter& filter, std::int64_t list_limit,
                         bool& figures_unread) {
    figures_unread = false;
    const CallsCondition condition = build_calls_condition(filter);
    CountedCalls out;
    // A statement that fails leaves its share empty; the first failure is told once.
    std::optional<std::string> failed;
    if (auto error = attempt_statement([&] {
            // The limit is the list's last parameter, so that every limit runs the same statement.
            CallsCondition listed = condition;
            listed.params.push_back(std::to_string(list_limit));
            const std::string sql =
                fmt::format(fmt::runtime(list_sql), fmt::arg("condition", "{}"), fmt::arg("stays", call_stays),
                            fmt::arg("limit", fmt::format("${}", listed.params.size())));
            out.calls = read_rows(run_with_condition(connection, sql.c_str(), listed), read_call);
        })) {
        out.list_unread = true;
        failed = std::move(error);
    }
    if (auto error = attempt_statement([&] { out.counts = read_figures(connection, condition); })) {
        figures_unread = true;
        if (!failed) failed = std::move(error);
    }
    if (failed) print_err(fmt::format("could not read the calls: {}", *failed));
    out.counts.matched = out.counts.figures.totals.calls;
    out.counts.listed = out.calls.size();
    return out;
}

CallFigures count_week(pqxx::connection& connection) {
    CallFigures figures;
    attempt_statement([&] { figures = read_figures(connection, build_calls_condition(CallsFilter{})).figures; });
    return figures;
}

CountedCalls count_calls(pqxx::connection& connection, const CallsFilter& filter) {
    bool figures_unread = false;
    return count_calls(connection, filter, listed_calls_limit, figures_unread);
}

bool selects_last_week(const CallsFilter& filter) { return filter == CallsFilter{}; }

Task<CountedCalls> count_calls(DbClient& db, CallsFilter filter) {
    auto counted = co_await db.run(
        [filter = std::move(filter)](pqxx::connection& connection) { return count_calls(connection, filter); });
    if (!counted) {
        print_err(fmt::format("could not read the calls: {}", counted.error().text()));
        co_return CountedCalls{.list_unread = true};
    }
    co_return std::move(*counted);
}

}  // namespace quolix
