#pragma once
// What one area's screen reads of the office: the parts of the snapshot its sections show, the
// folders, and beside them what the frame needs (the rail's counts for a signed-in person, the
// watch's findings, the webhook's host).

#include <optional>

#include "snapshot/load_parts.hpp"
#include "surface/areas.hpp"

namespace quolix {

struct AreaReach {
    // None: the whole office, as the Overview and Everything show it.
    std::optional<SnapshotReach> snapshot;
    bool findings = false;
    bool alert_host = false;
};

// The reach of the area's screen; `for_person` adds the rail's counts, the messages waiting and
// the pending move.
AreaReach area_reach(const Area& area, bool for_person);

}  // namespace quolix
