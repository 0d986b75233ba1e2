#pragma once
// The reads of a whole kind of configured thing: the twelve lists and the settings. Each loads
// the snapshot, builds every element of one list in the snapshot's order and answers the JSON
// with 200; an empty list is []. Nothing is filtered: inactive things are listed too.

#include <optional>
#include <string_view>
#include <variant>

#include "api/documented_router.hpp"
#include "snapshot/load_parts.hpp"

namespace quolix::api {

// The handler of the list operation with this id (list_extensions ... list_messages,
// get_settings); none for another id.
// The handler checks the plugin's token itself, in the list's own database job (with the
// answers of web::plugin_scope_guard).
std::optional<ApiHandler> list_read_handler(std::string_view id);

// The parts `reach` covers, loaded in one database job whose first step looks the plugin's token
// up: one hand-over to the blocking pool for both. The snapshot, or the answer that refuses the
// request (those of web::plugin_scope_guard); a refused token reads nothing more.
Task<std::variant<Snapshot, web::Response>> load_for_plugin(AppState& state, web::Request& request,
                                                            SnapshotReach reach);

}  // namespace quolix::api
