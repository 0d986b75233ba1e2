#pragma once
// GET /api/endpoints: every extension with whether a phone is registered for it right now and
// how it is woken, for administrators only, behind the session guard.

#include <memory>

#include "core/app_state.hpp"
#include "web/router.hpp"

namespace quolix::web {

// 403 "administrators only" for anyone else; otherwise 200 with a JSON array ordered by
// extension, one object per extension from its newest contact (see list_endpoint_statuses); an
// empty array when the query fails.
Handler list_endpoint_states(std::shared_ptr<AppState> state);

}  // namespace quolix::web
