#pragma once
// The watch: every interval it gathers a status summary, keeps it for the screens and the health
// answer, judges it, and tells every change that two judged passes in a row agree on. What it has
// told survives a restart in the setting watch_open.

#include <chrono>
#include <memory>

#include "core/app_state.hpp"
#include "core/runtime.hpp"
#include "watch/send_alert.hpp"
#include "watch/status_summary.hpp"

namespace quolix {

inline constexpr std::chrono::seconds default_watch_every{60};
inline constexpr std::chrono::seconds default_watch_quiet{300};

struct WatchTimes {
    // Passes within this long of start-up judge nothing.
    std::chrono::milliseconds quiet = default_watch_quiet;
    // The sleep after each pass, and how far ahead the deadline of a pass's mails lies.
    std::chrono::milliseconds every = default_watch_every;
};

// Everything a pass runs outside the process; tests point these at stand-ins.
struct WatchProbes {
    SummaryProbes summary;
    AlertOptions alerts;
};

// QUOLIX_WATCH_QUIET and QUOLIX_WATCH_EVERY from the process environment, each a whole number of
// seconds above 0 (blanks around it and one "+" allowed), else its default.
WatchTimes read_watch_times();

// One pass: summary, judgement, the kept summary replaced and Pulse sent; after the quiet period
// also the comparison, the alerts and what they opened or closed written to watch_open.
Task<void> run_watch_pass(AppState& state, WatchTimes times, const WatchProbes& probes = {});

// Passes for the life of the process, the first at once, each after the previous one ended.
Task<void> watch_task(WatchTimes times, std::shared_ptr<AppState> state, WatchProbes probes = {});

// The open alerts as start-up finds them in watch_open; none when the setting is missing or
// unreadable.
Task<OpenAlerts> load_open_alerts(DbClient& db);

}  // namespace quolix
