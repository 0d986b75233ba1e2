#pragma once
// How the telephone system has been used: the last seven days' totals and the extensions that
// answered most, today's calls hour by hour, the last seven days day by day, and per queue what
// happened today with how many agents are free, busy or paused now. "Today" and "now" are the
// database's, in the time zone of its connection.

#include <cstdint>
#include <string>
#include <vector>

#include <pqxx/pqxx>

#include "core/live_status.hpp"
#include "snapshot/call_rows.hpp"
#include "snapshot/records.hpp"

namespace quolix {

struct CallFigures {
    std::vector<AnsweredByRow> answered_by;  // ten at most, most first, ties by extension
    std::vector<ChartRow> by_hour;           // 24 buckets when the charts were loaded, else empty
    std::vector<ChartRow> by_weekday;        // 7 buckets, oldest day first, when loaded, else empty
    TotalsRow totals;
    bool operator==(const CallFigures&) const = default;
};

// One active queue: today's calls and the agents now.
struct QueueFigures {
    std::string number;
    std::string label;
    std::int64_t waiting = 0;
    std::int64_t free = 0;
    std::int64_t busy = 0;
    std::int64_t paused = 0;
    std::int64_t answered = 0;
    std::int64_t abandoned = 0;
    std::int64_t average_wait = 0;  // whole seconds
    std::int64_t in_time = 0;       // answered within the queue's service time
    std::int32_t service_seconds = 0;
    bool operator==(const QueueFigures&) const = default;
};

// One queue's calls of today.
struct TodayQueueRow {
    std::string queue;
    std::int64_t answered = 0;
    std::int64_t abandoned = 0;
    std::int64_t average_wait = 0;
    std::int64_t in_time = 0;
    bool operator==(const TodayQueueRow&) const = default;
};

namespace figures_sql {
// Both charts in one statement: `chart` 0 is today hour by hour (24 buckets), 1 the last seven
// days day by day, oldest first; `position` orders the buckets within their chart.
inline constexpr const char* charts =
    "SELECT 0 AS chart, h::bigint AS position, h::int AS at,\n"
    "count(c.id) FILTER (WHERE c.human_answered_at IS NOT NULL) AS answered,\n"
    "count(c.id) FILTER (WHERE c.human_answered_at IS NULL AND NOT c.abandoned) AS missed,\n"
    "count(c.id) FILTER (WHERE c.abandoned) AS abandoned\n"
    "FROM generate_series(0, 23) AS h\n"
    "LEFT JOIN calls c ON c.started_at >= date_trunc('day', now()) + h * interval '1 hour'\n"
    "                 AND c.started_at < date_trunc('day', now()) + (h + 1) * interval '1 hour'\n"
    "GROUP BY h\n"
    "UNION ALL\n"
    "SELECT 1, row_number() OVER (ORDER BY d), extract(isodow FROM d)::int,\n"
    "count(c.id) FILTER (WHERE c.human_answered_at IS NOT NULL),\n"
    "count(c.id) FILTER (WHERE c.human_answered_at IS NULL AND NOT c.abandoned),\n"
    "count(c.id) FILTER (WHERE c.abandoned)\n"
    "FROM generate_series(date_trunc('day', now()) - interval '6 days', date_trunc('day', now()),\n"
    "                     interval '1 day') AS d\n"
    "LEFT JOIN calls c ON c.started_at >= d AND c.started_at < d + interval '1 day'\n"
    "GROUP BY d\n"
    "ORDER BY chart, position";
// Each queue a call of today waited in counts the call, with the wait it spent there and whether
// an agent there took it or the caller gave up there ({} the call's queues, call_stays). The
// service time is widened before it is multiplied, so that a long one cannot overflow the
// statement into an error that would blank every queue's figures.
inline constexpr const char* today_per_queue =
    "SELECT s.queue,\n"
    "count(*) FILTER (WHERE s.answered) AS answered,\n"
    "count(*) FILTER (WHERE s.abandoned) AS abandoned,\n"
    "COALESCE(avg(s.waited_ms), 0)::bigint / 1000 AS average_wait,\n"
    "count(*) FILTER (WHERE s.answered AND s.waited_ms <= q.service_seconds::bigint * 1000) AS in_time\n"
    "FROM calls c\n"
    "CROSS JOIN LATERAL {}\n"
    "JOIN call_queues q ON q.number = s.queue\n"
    "WHERE c.started_at >= date_trunc('day', now())\n"
    "GROUP BY s.queue";
}  // namespace figures_sql

TodayQueueRow read_today_queue(const pqxx::row& row);

// Reads both charts into the figures' `by_hour` and `by_weekday`. When the statement fails, writes
// "could not count the calls for a chart: {}" with the database's error on standard error and
// leaves both empty.
void count_charts(pqxx::connection& connection, CallFigures& figures);

// Today's calls per queue; none when the statement fails.
std::vector<TodayQueueRow> count_today_per_queue(pqxx::connection& connection);

// The figures of one queue, with the live status held locked by the caller: today's calls from
// the queue's row of `today` (zeros without one), and the signed-in agents counted as paused
// (stored or live), free (device 0, 1 or 6: a phone that rings is on no call yet) or busy (2, 3,
// 7, 8); other states count nowhere.
QueueFigures queue_stats_object(const QueueRecord& queue, const std::vector<TodayQueueRow>& today,
                                const LiveStatus& live);

}  // namespace quolix
