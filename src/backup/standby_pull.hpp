#pragma once
// The standby machine's pull: in every pass it asks whether the live machine is still there,
// looks at the backup destination for the newest archive, and when this machine does not hold
// that one yet, fetches it, loads it by running this program's own "restore {archive} --yes" as a
// child, notes what it holds in the settings and leaves its note at the destination, so that the
// live machine learns it is being followed. Every pass that goes wrong says why in one "standby   "
// line on standard error and ends; the next one comes after the interval.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "backup/scheduled_backups.hpp"
#include "core/app_state.hpp"
#include "core/runtime.hpp"

namespace quolix {

// How long the live machine may take to answer the probe.
inline constexpr std::chrono::milliseconds live_probe_limit = std::chrono::seconds(10);

struct StandbyPullOptions {
    std::chrono::milliseconds probe_limit = live_probe_limit;
    // The program run as the child that loads a copy; this program's own outside tests.
    std::string executable = std::string(own_executable);
};

// One GET of the live machine's health address: yes for a status from 200 to 299, no for any
// other answer or none within the limit; none when this machine stands by for nobody. The
// answer's body is not kept.
Task<std::optional<bool>> probe_live_machine(const AppState& state, std::chrono::milliseconds limit);

// One pass: the probe (stored in the state's live_probe), then the destination, its newest
// archive, the fetch, the load, the settings, Pulse and the note. The local archives are kept to
// their number only after a copy loaded, so the one this machine holds stays while a newer one
// fails to load.
Task<void> pull_standby_copy(AppState& state, StandbyPullOptions options = {});

// A pass at once and then one every `interval` after the previous one ended, for the life of the
// process.
Task<void> pull_standby_copies(std::chrono::milliseconds interval, std::shared_ptr<AppState> state);

}  // namespace quolix
