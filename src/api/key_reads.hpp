#pragma once
// The reads of one configured thing by the key in its path: the first record of one snapshot list
// whose key has exactly the same bytes (no trimming, no case folding), answered as its type with
// 200, or 404 "There is no {kind} called {key}." with the key as the path gave it. The key "any"
// of an inbound number names the catch-all, whose did is empty.

#include <optional>
#include <string_view>

#include "api/documented_router.hpp"

namespace quolix::api {

// The handler of the read with this id (get_extension ... get_person); none for another id.
std::optional<ApiHandler> key_read_handler(std::string_view id);

}  // namespace quolix::api
