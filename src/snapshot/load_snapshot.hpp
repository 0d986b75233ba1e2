#pragma once
// Loading one Snapshot for one request. The load never fails: whatever cannot be read is left
// empty or takes its default, so a screen always has something to show, and the snapshot names
// the parts whose query failed, so that a reader can tell a failed query from an empty table.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/runtime.hpp"
#include "snapshot/move.hpp"
#include "snapshot/plugins.hpp"
#include "snapshot/snapshot.hpp"

namespace quolix {

// What the load depends on of the screen area it is for: the Overview gets the charts and the
// plugins' contributions, Everything (every API read) the charts, any other area neither.
enum class SnapshotArea { overview, everything, other };

// The parts of a load that talk to what other subsystems run: the plugins' HTTP answers and the
// reader of the pending move. Tests put fakes here.
struct SnapshotSources {
    std::shared_ptr<ContributionSource> contributions;
    // None reads no move: only the screens show one, and they hand in the moves directory's reader.
    std::shared_ptr<MoveSource> moves;
};

// The sources of the service's reads that show no pending move (the API's).
SnapshotSources service_snapshot_sources();

// Reads the whole configuration and live state. `arguments` is the request's argument object, of
// which only the call filter's keys are read; `user_name` is the signed-in person of a screen
// (which gets the first-steps card) and none for the API. The database statements run one after
// the other on one connection of the shared client, outside a transaction.
Task<Snapshot> load_snapshot(AppState& state, SnapshotArea area, nlohmann::json arguments,
                             std::optional<std::string> user_name,
                             SnapshotSources sources = service_snapshot_sources());

}  // namespace quolix
