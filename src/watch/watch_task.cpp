#include "watch/watch_task.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/clock.hpp"
#include "core/env.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "snapshot/statement.hpp"
#include "watch/findings.hpp"
#include "watch/open_alerts.hpp"

namespace quolix {
namespace {

constexpr const char* write_open_sql =
    "INSERT INTO settings (key, value) VALUES ('watch_open', $1)\n"
    "                 ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value";

// Said when it went out somewhere, or when there was nobody to tell: then the change is noted all
// the same, so that nothing piles up. Tried and gone nowhere is not said; the next pass tries again.
bool counts_as_said(const AlertDelivery& delivery) {
    return !delivery.told.empty() || delivery.posted || !delivery.tried;
}

std::chrono::milliseconds env_seconds(const char* name, std::chrono::seconds fallback) {
    return timer_seconds(read_process_env_number(name, static_cast<std::uint64_t>(fallback.count())));
}

}  // namespace

WatchTimes read_watch_times() {
    return {.quiet = env_seconds("QUOLIX_WATCH_QUIET", default_watch_quiet),
            .every = env_seconds("QUOLIX_WATCH_EVERY", default_watch_every)};
}

Task<OpenAlerts> load_open_alerts(DbClient& db) {
    co_return read_open_alerts((co_await read_setting(db, "watch_open")).value_or(""));
}

Task<void> run_watch_pass(AppState& state, WatchTimes times, const WatchProbes& probes) {
    StatusSummary summary = co_await build_status_summary(state, probes.summary);
    const std::vector<Finding> findings = list_findings(summary, state.language);
    const std::vector<std::string> prefixes = unjudged_prefixes(summary);
    state.latest_summary.set(std::move(summary));
    if (state.pulse) state.pulse->send();

    if (std::chrono::steady_clock::now() - state.started < times.quiet) co_return;

    const std::vector<Alert> alerts =
        state.open_alerts.update([&](OpenAlerts& open) { return compare_findings(open, findings, prefixes); });
    const MonotonicTime deadline = std::chrono::steady_clock::now() + times.every;
    std::vector<const Alert*> said;
    for (const auto& alert : alerts) {
        const AlertDelivery delivery = co_await send_alert(deadline, state, alert, probes.alerts);
        if (counts_as_said(delivery)) said.push_back(&alert);
    }
    if (said.empty()) co_return;

    const std::string stored = state.open_alerts.update([&](OpenAlerts& open) {
        for (const Alert* alert : said) note_said_alert(open.said, *alert);
        return open_alerts_json(open.said);
    });
    auto written = co_await state.db->run(
        [&stored](pqxx::connection& connection) { run_statement(connection, write_open_sql, stored); });
    if (!written) print_err(fmt::format("watch     could not write down what has been said: {}", written.error().text()));
}

Task<void> watch_task(WatchTimes times, std::shared_ptr<AppState> state, WatchProbes probes) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    while (true) {
        try {
            co_await run_watch_pass(*state, times, probes);
        } catch (const std::exception& e) {
            // A pass that broke is one pass lost; the watch itself goes on.
            print_err(fmt::format("watch     the pass broke off: {}", e.what()));
        }
        timer.expires_after(times.every);
        co_await timer.async_wait(boost::asio::use_awaitable);
    }
}

}  // namespace quolix
