#include "snapshot/call_counts.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/log.hpp"
#include "snapshot/counted_week.hpp"
#include "snapshot/statement.hpp"

namespace quolix {
namespace {

// Each statement has the filter's condition in place of {} and only its parameters.
constexpr const char* list_sql =
    "SELECT c.from_number, c.dialled, c.answered_by, c.talk_ms,\n"
    "                        c.human_answered_at IS NOT NULL AS answered,\n"
    "                        to_char(c.started_at, 'DD.MM. HH24:MI') AS started,\n"
    "                        to_char(c.started_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') AS started_at,\n"
    "                        c.queue, c.waited_ms, c.abandoned,\n"
    "                        r.call_id AS recording\n"
    "                 FROM calls c\n"
    "                 LEFT JOIN recordings r ON r.call_id = c.id\n"
    "                 WHERE {}\n"
    "                 ORDER BY c.started_at DESC LIMIT 200";

constexpr const char* totals_sql =
    "SELECT count(*) AS calls,\n"
    "                        count(*) FILTER (WHERE c.human_answered_at IS NOT NULL) AS answered,\n"
    "                        count(*) FILTER (WHERE c.human_answered_at IS NULL AND NOT c.abandoned) AS missed,\n"
    "                        count(*) FILTER (WHERE c.abandoned) AS abandoned,\n"
    "                        COALESCE(avg(c.waited_ms) FILTER (WHERE c.waited_ms IS NOT NULL), 0)::bigint / 1000\n"
    "                            AS average_wait,\n"
    "                        COALESCE(max(c.waited_ms), 0)::bigint / 1000 AS longest_wait\n"
    "                 FROM calls c WHERE {}";

constexpr const char* answered_by_sql =
    "SELECT c.answered_by, count(*) AS calls\n"
    "                 FROM calls c\n"
    "                 WHERE {} AND c.answered_by IS NOT NULL\n"
    "                 GROUP BY c.answered_by ORDER BY count(*) DESC, c.answered_by LIMIT 10";

constexpr const char* queues_sql =
    "SELECT c.queue AS number, COALESCE(q.label, '') AS label,\n"
    "                        count(*) AS calls,\n"
    "                        count(*) FILTER (WHERE c.human_answered_at IS NOT NULL) AS answered,\n"
    "                        count(*) FILTER (WHERE c.abandoned) AS abandoned,\n"
    "                        COALESCE(avg(c.waited_ms), 0)::bigint / 1000 AS average_wait,\n"
    "                        COALESCE(max(c.waited_ms), 0)::bigint / 1000 AS longest_wait\n"
    "                 FROM calls c\n"
    "                 LEFT JOIN call_queues q ON q.number = c.queue\n"
    "                 WHERE {} AND c.queue IS NOT NULL\n"
    "                 GROUP BY c.queue, q.label ORDER BY c.queue";

}  // namespace

CountedCalls count_calls(pqxx::connection& connection, const CallsFilter& filter, bool& figures_unread) {
    figures_unread = false;
    const CallsCondition condition = build_calls_condition(filter);
    CountedCalls out;
    // Each statement that fails leaves its share empty; the first failure is told once.
    std::optional<std::string> failed;
    auto note = [&failed](std::optional<std::string> error) {
        if (error && !failed) failed = std::move(error);
    };
    if (auto error = attempt_statement(
            [&] { out.calls = read_rows(run_with_condition(connection, list_sql, condition), read_call); })) {
        out.list_unread = true;
        note(std::move(error));
    }
    auto figure = [&](std::optional<std::string> error) {
        if (error) figures_unread = true;
        note(std::move(error));
    };
    figure(attempt_statement([&] {
        auto rows = run_with_condition(connection, totals_sql, condition);
        if (!rows.empty()) out.counts.figures.totals = read_totals(rows[0]);
    }));
    figure(attempt_statement([&] {
        out.counts.figures.answered_by = read_rows(run_with_condition(connection, answered_by_sql, condition), read_answered_by);
    }));
    note(attempt_statement([&] {
        out.counts.queues = read_rows(run_with_condition(connection, queues_sql, condition), read_queue_totals);
    }));
    if (failed) print_err(fmt::format("could not read the calls: {}", *failed));
    out.counts.matched = out.counts.figures.totals.calls;
    out.counts.listed = out.calls.size();
    return out;
}

CountedCalls count_calls(pqxx::connection& connection, const CallsFilter& filter) {
    bool figures_unread = false;
    return count_calls(connection, filter, figures_unread);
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
