#pragma once
// A narrow load, for a read whose answer is made of a few parts of the snapshot and nothing
// else: only those parts' statements run, no call figures are counted, no plugin is asked, and
// the folders (sounds, spool, backups) are read only when asked.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/runtime.hpp"
#include "snapshot/call_counts.hpp"
#include "snapshot/load_snapshot.hpp"
#include "snapshot/snapshot.hpp"

namespace quolix {

// Which of the folders (and the environment's facts beside them) a load reads.
struct FolderReach {
    bool sounds = false;
    bool spool = false;    // the messages waiting
    bool backups = false;  // the backups' destination, the newest archive and the standby's rhythm
    bool move = false;     // the pending move, from the sources' reader
    bool alert_host = false;  // the alert webhook's host, from the environment
    static FolderReach every() {
        return {.sounds = true, .spool = true, .backups = true, .move = true, .alert_host = true};
    }
    bool any() const { return sounds || spool || backups || move || alert_host; }
};

struct SnapshotReach {
    std::vector<SnapshotPart> parts;
    FolderReach folders;
    std::int64_t listed_calls = listed_calls_limit;  // the newest calls listed at most
    // Today's figures of the active queues, from today's calls and the live state (needs the
    // queues part).
    bool queue_figures = false;
    // A step run first on the same connection, in the same database job (a request's token
    // check): when it gives false, none of the parts is read.
    std::function<bool(pqxx::connection&)> first;
    // The counts of every list in one statement (Snapshot::counts), with the call filter of
    // `arguments`.
    bool counts = false;
};

// Reads only what `reach` names; the parts it does not name stay empty and count as unread.
// `arguments` is the request's argument object, of which only the call filter's keys are read.
// With `user_name` the snapshot carries the first-steps card, whose facts are those of the parts
// read (whole only when the settings, trunks, extensions and people are among them); the move is
// read from `sources`.
Task<Snapshot> load_snapshot_parts(AppState& state, SnapshotReach reach,
                                   nlohmann::json arguments = nlohmann::json::object(),
                                   std::optional<std::string> user_name = std::nullopt, SnapshotSources sources = {});

}  // namespace quolix
