#pragma once
// The Ring groups area: the ring groups with who is in each, and the sheet that adds one.

#include <vector>

#include "core/language.hpp"
#include "snapshot/records.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// One row per ring group: number, name, members, how long it rings, state; each opens its group.
std::vector<TableRow> group_rows(const std::vector<GroupRecord>& groups, Language language);

}  // namespace quolix
