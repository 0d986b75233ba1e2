#pragma once
// A change answered "stored, but Asterisk has not taken it up yet" because Asterisk did not answer
// (stopped, hung, restarting) is made live once Asterisk answers again, without waiting for some
// other change to apply the routing: while the last apply failed, Asterisk is asked every few
// seconds over a short manager session whether it answers, and when it does the routing is
// applied again. An apply that fails with Asterisk answering (a file that cannot be written, a
// reload refused) is tried again after twice the wait of the one before, up to a few minutes.

#include <chrono>
#include <memory>

#include "core/app_state.hpp"
#include "core/runtime.hpp"
#include "manager/ami_session.hpp"

namespace quolix::asterisk {

// The catch-up's waits. Production keeps the defaults; tests shorten them.
struct CatchUpTimes {
    // Between two looks while the routing is not live.
    std::chrono::milliseconds every{5000};
    // The longest wait after applies that failed with Asterisk answering.
    std::chrono::milliseconds longest{300000};
};

// What one look came to.
enum class CatchUp {
    live_already,     // the last apply succeeded: nothing to do
    asterisk_silent,  // Asterisk does not answer yet
    applied,          // the routing is live again
    failed,           // Asterisk answers, and the apply failed all the same
};

// One look: nothing while the last apply succeeded; else, when Asterisk answers a ping, the
// routing is applied through the state's applier.
Task<CatchUp> catch_up_routing_once(AppState& state, manager::AmiTimes times = {});

// The task: a look after every wait, for the life of the process.
Task<void> catch_up_routing(std::shared_ptr<AppState> state, CatchUpTimes times = {});

}  // namespace quolix::asterisk
