#pragma once
// The Getting out area: the trunks and the outbound routes, and the sheets that add each.

#include <vector>

#include "core/language.hpp"
#include "snapshot/records.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// One row per trunk: name, host, caller id, state; each opens its trunk.
std::vector<TableRow> trunk_rows(const std::vector<TrunkRecord>& trunks, Language language);

// One row per route: position, pattern, note, the trunks that carry it, caller id, state; each
// opens its route. A route is stopped in words when it or its own trunk is switched off.
std::vector<TableRow> route_rows(const std::vector<OutboundRecord>& routes, const std::vector<TrunkRecord>& trunks,
                                 Language language);

}  // namespace quolix
