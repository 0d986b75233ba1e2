#pragma once
// The shapes of an HTTP/1 request header that leave its framing or its host in doubt, refused
// before any route or guard sees the request: a transfer coding on HTTP/1.0, a coding list that
// does not end in one "chunked", a coding this server does not decode, a missing or repeated Host.

#include <optional>

#include "web/headers.hpp"
#include "web/response.hpp"

namespace quolix::web {

// The answer to a request whose header is not sound, or none. `version` is 10 for HTTP/1.0 and
// 11 for HTTP/1.1. After such an answer the connection ends: where its body ends is unknown.
std::optional<Response> refuse_framing(unsigned version, const HeaderList& headers);

}  // namespace quolix::web
