#pragma once
// FreePBX's outbound routes, each a set of dial patterns tried over a list of trunks in order,
// become one outbound route step per pattern here: a trunk, at most two fallbacks, a position,
// and the digits taken off and put in front. What a route here cannot do becomes a note. The
// trunk lookups are shared with the reading of the trunks themselves.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "moving/dump_rows.hpp"
#include "moving/freepbx_context.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// One of a route's trunks: its sequence number and the trunk's id.
using RouteTrunkEntry = std::pair<std::int32_t, std::string>;

// A route id -> its sequence number.
using RouteOrder = std::unordered_map<std::string, std::int32_t>;

// Appends an outbound route step per dial pattern of every route and the notes on what does not
// come over. The plan must hold the trunk steps of the trunks that came over already.
void read_outbound_routes(const DumpContext& context, Plan& plan);

// The "name" of the first row of "trunks" with that "trunkid"; none without such a row or when
// it has no "name".
std::optional<std::string> trunk_name_by_id(const DumpContext& context, std::string_view id);

// The first row of "trunks" whose "trunkid" is the id.
std::optional<RowMap> find_trunk_row(const DumpContext& context, std::string_view id);

// A trunk's own dial patterns as "{prefix}{pass} becomes {prepend}{pass}", in dump order.
std::vector<std::string> describe_trunk_dial_patterns(RowMaps patterns, std::string_view trunk_id);

// The route's rows of "outbound_route_trunks" as (seq, trunk id), in dump order; a seq that is no
// number counts 0.
std::vector<RouteTrunkEntry> route_trunk_entries(RowMaps trunks, std::string_view route_id);

// Each route's "seq" of "outbound_route_sequence"; a later row replaces an earlier one, and a
// seq that is no number counts 100.
RouteOrder route_order(RowMaps sequence);

// True when a row of "users" has an "outboundcid" with digits to send.
bool any_user_caller(RowMaps users);

// The number of pattern elements in a dial pattern's prefix: a bracketed set counts once.
std::size_t pattern_elements(std::string_view prefix);

}  // namespace quolix::moving
