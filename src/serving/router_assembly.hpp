#pragma once
// The one router of the service: every route outside /api/v1 with the guard of its group, the
// /api/v1 router, and the static web interface as the answer for every other path.

#include <memory>

#include "core/app_state.hpp"
#include "web/router.hpp"

namespace quolix {

// Builds the router and prints the interface line when QUOLIX_UI_DIR is set.
web::Router assemble_router(std::shared_ptr<AppState> state);

// The plugin group's request-body limit.
inline constexpr std::size_t plugin_body_limit = 29'360'128;

}  // namespace quolix
