#pragma once
// The web interface's screens: the first screen after signing in, and every press of a button,
// form or navigation, answered with the screen that follows. Only administrators get screens; a
// signed-in person without the right may still press and gets the sentence alone.

#include <cstddef>
#include <memory>
#include <string_view>

#include "core/app_state.hpp"
#include "web/router.hpp"

namespace quolix::web {

// What a pressed action may hold: an administrator's may carry uploads (sounds, a whole
// installation to move over); anybody else's is a few typed values.
inline constexpr std::size_t admin_action_body_limit = 280'668'840;
inline constexpr std::size_t member_action_body_limit = 2'097'152;

// The longest notice that an "open" shows, in characters.
inline constexpr std::size_t longest_notice = 500;

// GET /api/surface behind the session guard: the Overview for an administrator; anybody else is
// refused 403 in the request's language.
Handler get_surface(std::shared_ptr<AppState> state);

// POST /api/surface/action in a group of its own: the session guard, then the content type
// ("application/json" and anything after it, else 415), then the body within the signed-in
// person's limit (else 413), then the JSON (else 400), all with plain texts that are never
// translated; then the action is pressed.
RouteGroup& add_screen_action_route(Router& router, std::shared_ptr<AppState> state);

}  // namespace quolix::web
