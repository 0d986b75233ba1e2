#pragma once
// Removing one configured thing named by its path key: the `confirm` query, the look-up under
// exactly that key, then the remove action with the key and `confirm` as given. decide asks first
// (422 with the screen's question), refuses while something still uses the thing, and removes.

#include <string_view>

#include "api/documented_router.hpp"
#include "snapshot/snapshot.hpp"

namespace quolix::api {

// Whether the snapshot holds a thing under exactly this key.
using HoldsKey = bool (*)(const Snapshot& snapshot, std::string_view key);

// 200 Said, 202 (removed, not live), 404 with `kind`, 422, or the plain-text 400 of a query that
// gives `confirm` twice, which is answered before anything is looked up.
Task<web::Response> remove_by_key(AppState& state, const web::Request& request, std::string_view parameter,
                                  std::string_view kind, std::string_view action, HoldsKey holds);

}  // namespace quolix::api
