#pragma once
// A narrow load, for a read whose answer is made of a few parts of the snapshot and nothing
// else: only those parts' statements run, no call figures are counted, no plugin is asked, and
// the folders (sounds, spool, backups) are read only when asked.

#include <cstdint>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/runtime.hpp"
#include "snapshot/call_counts.hpp"
#include "snapshot/snapshot.hpp"

namespace quolix {

struct SnapshotReach {
    std::vector<SnapshotPart> parts;
    bool folders = false;
    std::int64_t listed_calls = listed_calls_limit;  // the newest calls listed at most
    // Today's figures of the active queues, from today's calls and the live state (needs the
    // queues part).
    bool queue_figures = false;
    // A step run first on the same connection, in the same database job (a request's token
    // check): when it gives false, none of the parts is read.
    std::function<bool(pqxx::connection&)> first;
};

// Reads only what `reach` names; the parts it does not name stay empty and count as unread.
// `arguments` is the request's argument object, of which only the call filter's keys are read.
Task<Snapshot> load_snapshot_parts(AppState& state, SnapshotReach reach,
                                   nlohmann::json arguments = nlohmann::json::object());

}  // namespace quolix
