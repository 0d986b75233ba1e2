#pragma once
// The dial plan's wake-ups: just before it rings an extension, and before it hands a SIP MESSAGE
// to one, it asks here to wake the extension's phone app through the push service. Both routes
// answer 200 with one outcome text that the dial plan only logs; a wake-up never stops a call.
// Each request writes "wake      {extension}  {answer}" to standard output before it answers.

#include <chrono>
#include <memory>

#include "core/app_state.hpp"
#include "web/router.hpp"

namespace quolix::web {

// How long GET /wake/{extension} waits for the woken phone to register again, and how often it
// looks. Production keeps the defaults; tests shorten them.
struct WakeWait {
    // Counted from the push service's answer, on a monotonic clock.
    std::chrono::milliseconds longest{8000};
    std::chrono::milliseconds every{200};
};

// GET /wake/{extension}?caller=…&call_id=…: "database-error {}", "unknown-extension",
// "not-wanted" (wake driver "none"), "no-alias", "already-ringing", "refused alias retired" (the
// alias is forgotten), "refused {reason}", or after the push service took it "woken" once the
// phone's newest contact changed, "woken-no-return" when it did not within `wait.longest`.
Handler wake_phone(std::shared_ptr<AppState> state, WakeWait wait = {});

// GET /message-wake/{extension}?sender=…&body=…&call_id=…&cseq=…: the message travels in the
// wake-up, keyed "msg:{extension}:{call_id}:{cseq}". "no-message-wake" when the extension cannot
// be woken (a database error, no such extension, driver "none", no alias), else "message-" and
// the push service's outcome as /wake words it. No waiting for the phone.
Handler wake_phone_for_message(std::shared_ptr<AppState> state);

}  // namespace quolix::web
