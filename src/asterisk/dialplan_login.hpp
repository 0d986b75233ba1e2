#pragma once
// Whether the dial plan Asterisk runs logs in to the service. Dial plans of earlier versions sent
// the dial-plan secret in the query or in a header of their own, and stay in Asterisk until an
// apply replaces them; once an apply has made a dial plan that logs in live, the dial-plan routes
// take the secret in no other form. That is kept with the installation's settings, so that a
// restart of the service does not take the older forms again.

#include <string>
#include <string_view>

#include "core/app_state.hpp"
#include "core/runtime.hpp"

namespace quolix::asterisk {

// The setting that holds "live" once a dial plan that logs in has been made live.
inline constexpr std::string_view dialplan_login_setting = "dialplan_login";

// Notes in the state, and the first time in the settings too, that the dial plan Asterisk runs
// logs in. A setting that cannot be written is said on standard error; the state holds all the
// same.
Task<void> record_dialplan_login(AppState& state);

// Sets the state's dialplan_login_live when the settings say a dial plan that logs in was made
// live; a database that does not answer leaves it as it is. A note of a newer release's dial plan
// counts as live too, and is said on standard error (describe_unknown_dialplan_login).
Task<void> read_dialplan_login(AppState& state);

// The WARNING of a start that finds the dial plan noted in a form this release did not write.
std::string describe_unknown_dialplan_login(std::string_view noted);

}  // namespace quolix::asterisk
