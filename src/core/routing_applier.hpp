#pragma once
// The seam through which a change reaches Asterisk: rendering and writing its files and reloading
// its modules. The service installs the real applier in its shared state at start-up; tests hand
// in a fake.

#include <optional>
#include <string>

#include "core/runtime.hpp"

namespace quolix {

struct AppState;

class RoutingApplier {
public:
    virtual ~RoutingApplier() = default;

    // Renders Asterisk's configuration and dial plan from the database, writes the files and
    // reloads the modules. Adds one to the state's applies counter and stores in its routing-live
    // flag whether it worked. Gives nothing when the routing is live, else the reason in English.
    virtual Task<std::optional<std::string>> apply_routing(AppState& state) = 0;

    // Reloads Asterisk's outbound registrations over a short manager session; nothing when it
    // worked, else the reason in English.
    virtual Task<std::optional<std::string>> reload_registrations(AppState& state) = 0;

    // Ends the ringing of the phone of an extension that is no longer in the live routing: the
    // calls that ring it and that it has not answered are hung up on its side, so that each caller
    // goes on in the dial plan at once rather than after the ring time. A manager that does not
    // answer leaves them ringing; that is a line on standard error.
    virtual Task<void> end_ringing(AppState& state, std::string extension) = 0;
};

}  // namespace quolix
