#pragma once
// Updates that change only what they name: the stored thing, read as the arguments its update
// takes, fills every argument the request left out before the update's own code runs.

#include <string_view>

#include "actions/decide.hpp"

namespace quolix {

// Wraps an update. `stored_sql` reads the thing whose key is $1 (the request's "key") as one row
// whose columns are named after the update's arguments and hold the texts those arguments would
// carry to keep it as it is; a column that is null fills nothing. A thing not found is refused
// with `no_such` ({key} filled) before the update runs: an argument it misses is none of the
// person's doing. The update still says so itself where the thing goes meanwhile.
//
// The updates of stored things take turns, the read and the write together: two people changing
// different fields of one thing at once would otherwise each write back the other's field as it
// was before.
ActionHandler named_over_stored(const char* stored_sql, std::string_view no_such, ActionHandler update);

}  // namespace quolix
