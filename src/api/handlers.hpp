#pragma once
// The handlers of the guarded operations that this build has, found by operation id.

#include <optional>
#include <string_view>

#include "api/documented_router.hpp"

namespace quolix::api {

// The handler of the operation with this id; none while the operation has none yet.
std::optional<ApiHandler> built_handler(std::string_view id);

}  // namespace quolix::api
