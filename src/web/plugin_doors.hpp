#pragma once
// The routes meant for plugins alone, behind the plugin-token guard: reading the installation as
// the administration shows it, pressing an action as an administrator would, and registering the plugin's hooks with the secret it is sent there.

#include <cstddef>
#include <memory>

#include "core/app_state.hpp"
#include "web/router.hpp"

namespace quolix::web {

// GET /api/plugin/state: needs the scope "read"; answers the screen of every area, in English and
// without a person, as the surface reply.
Handler read_plugin_state(std::shared_ptr<AppState> state);

// POST /api/plugin/action: needs the scope "act"; answers {"applied", "refused", "said"}.
Handler press_plugin_action(std::shared_ptr<AppState> state);

// POST /api/plugin/hooks: sets events_url, surface_url and lookup_url (each with its scope) and
// makes the hook secret on the first registration or when "rotate" is true.
Handler register_plugin_hooks(std::shared_ptr<AppState> state);

// What a body of the hooks door may hold: three addresses and a switch need far less, so a larger
// body is refused before it is read, whichever plugin sends it.
inline constexpr std::size_t hooks_body_limit = 65'536;

}  // namespace quolix::web
