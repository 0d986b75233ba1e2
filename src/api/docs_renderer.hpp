#pragma once
// The renderer the API's page is drawn with (Redoc's standalone build), built into the program so
// that the page works on an office machine with no way out to the internet.

#include <memory>
#include <string_view>

#include "api/documented_router.hpp"

namespace quolix::api {

// Where the page loads it from.
inline constexpr std::string_view docs_renderer_path = "/api/docs/redoc.standalone.js";

// The renderer's bytes as the program carries them.
std::string_view docs_renderer();

// GET /api/docs/redoc.standalone.js: 200 with the renderer as JavaScript.
Task<web::Response> docs_renderer_script(std::shared_ptr<AppState> state, web::Request& request);

}  // namespace quolix::api
