/*
 * Counts today's calls per queue and the calls behind two charts, and joins the day's counts with
 * the live phone states into the figures of one queue. count_today_per_queue covers the queues in
 * one statement; queue_stats_object picks its own row from that result and runs no statement
 * itself.
 */
#include "snapshot/call_figures.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "snapshot/call_stays.hpp"
#include "snapshot/statement.hpp"

namespace quolix {

// Columns are read by name, so these must match the aliases in figures_sql::today_per_queue.
TodayQueueRow read_today_queue(const pqxx::row& row) {
    return {
        .queue = row["queue"].as<std::string>(),
        .answered = row["answered"].as<std::int64_t>(),
        .abandoned = row["abandoned"].as<std::int64_t>(),
        .average_wait = row["average_wait"].as<std::int64_t>(),
        .in_time = row["in_time"].as<std::int64_t>(),
    };
}

void count_charts(pqxx::connection& connection, CallFigures& figures) {
    // The buckets gather in local lists first, so that a failure halfway leaves the figures as
    // they were, not with part of a chart.
    std::vector<ChartRow> by_hour;
    std::vector<ChartRow> by_weekday;
    auto failed = attempt_statement([&] {
        for (const auto& row : run_statement(connection, figures_sql::charts)) {
            (row["chart"].as<int>() == 0 ? by_hour : by_weekday).push_back(read_chart_bucket(row));
        }
    });
    if (failed) {
        print_err(fmt::format("could not count the calls for a chart: {}", *failed));
        return;
    }
    figures.by_hour = std::move(by_hour);
    figures.by_weekday = std::move(by_weekday);
}

std::vector<TodayQueueRow> count_today_per_queue(pqxx::connection& connection) {
    std::vector<TodayQueueRow> rows;
    static const std::string sql = fmt::format(fmt::runtime(figures_sql::today_per_queue), call_stays);
    attempt_statement([&] { rows = read_rows(run_statement(connection, sql.c_str()), read_today_queue); });
    return rows;
}

QueueFigures queue_stats_object(const QueueRecord& queue, const std::vector<TodayQueueRow>& today,
                                const LiveStatus& live) {
    QueueFigures figures{.number = queue.number, .label = queue.label};
    for (const auto& row : today) {
        // The statement groups by queue, so at most one row matches; without one the zeros stay.
        if (row.queue != queue.number) continue;
        figures.answered = row.answered;
        figures.abandoned = row.abandoned;
        figures.average_wait = row.average_wait;
        figures.in_time = row.in_time;
        break;
    }
    for (const auto& agent : queue.members) {
        if (!agent.signed_in) continue;
        const QueueMemberState now = lookup_live_member(live, queue.number, agent.extension);
        // Either pause is enough and outranks the device state: a paused agent who is on a call
        // counts as paused, not as busy.
        if (agent.paused || now.paused) {
            ++figures.paused;
            continue;
        }
        // States that fall to the default count nowhere, so free, busy and paused can add up to
        // less than the signed-in agents.
        switch (now.status) {
        // A phone that rings is not on a call yet: its agent is about to take the one waiting.
        case device_status::unknown:
        case device_status::not_in_use:
        case device_status::ringing:
            ++figures.free;
            break;
        case device_status::in_use:
        case device_status::busy:
        case device_status::ringing_in_use:
        case device_status::on_hold:
            ++figures.busy;
            break;
        default:
            break;  // invalid, unavailable or a state without a meaning here
        }
    }
    figures.waiting = lookup_live_waiting(live, queue.number);
    figures.service_seconds = queue.service_seconds;
    return figures;
}

}  // namespace quolix
