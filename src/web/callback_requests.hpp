#pragma once
// The dial plan's request for a callback: a caller waiting in a queue pressed the key for it, and
// the server writes the number down for that queue. The callback dialer places the call later.

#include <memory>

#include "core/app_state.hpp"
#include "web/router.hpp"

namespace quolix::web {

// GET /callback?queue=…&number=…: "ok" once an open callback for the queue and the number (in
// national form) is stored, "no number to call back" for a blank queue or a number without
// digits, "no such queue" for a queue that is not there, "no route reaches the number" for a
// number that neither the office answers nor an outbound route with a trunk on carries, "could
// not write it down: {}" when the database refused.
Handler take_callback_request(std::shared_ptr<AppState> state);

}  // namespace quolix::web
