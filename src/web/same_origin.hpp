#pragma once
// Writes that a session cookie authenticates must come from the interface's own pages. A browser
// sends the cookie with a request any page makes, a plain form posted from another site included,
// so a page elsewhere could otherwise press for the signed-in person; it also says where the
// request comes from (Origin, Sec-Fetch-Site), which such a page cannot change.

#include <memory>
#include <optional>
#include <string_view>

#include "core/app_state.hpp"
#include "web/router.hpp"

namespace quolix::web {

// True when the Origin header names the site the request was addressed to: the same host and
// port as `host` (the Host header, or the proxy's forwarded host), compared without regard to
// case, a scheme's default port written or not.
bool is_same_origin(std::string_view origin, std::string_view host);

// Lets reads through; a write passes when its Origin is this site's (the Host header, and the
// x-forwarded-host header where the proxy is trusted). A write without Origin passes unless the
// browser's Sec-Fetch-Site says it comes from another site: every browser sends Origin on a write
// from another site, and a client that is no browser sends neither and needs no such protection.
// Refuses 403.
Guard same_origin_guard(std::shared_ptr<AppState> state);

}  // namespace quolix::web
