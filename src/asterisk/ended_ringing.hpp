#pragma once
// The ringing of a phone whose extension is gone from the live routing. Dial rings a phone for
// its ring time whatever the dial plan became meanwhile: the caller of an extension removed while
// its phone rang heard it ring on and went the closed way only then.

#include <string>

#include "core/ami_login.hpp"
#include "core/runtime.hpp"
#include "manager/ami_session.hpp"

namespace quolix::asterisk {

// Asterisk's channel states of a phone being rung: not alerting yet, and ringing. A phone's own
// call out is "ring" (4) until it is answered, and every answered call is "up" (6).
inline constexpr int channel_down = 0;
inline constexpr int channel_ringing = 5;

// Hangs up, over short manager sessions, every channel Dial made to the extension's phone
// (PJSIP/{extension}-…) that is down or ringing: each caller goes on in the dial plan at once.
// A failure is a line on standard error, and what was not hung up rings on.
Task<void> end_ringing_of(AmiLogin login, std::string extension, manager::AmiTimes times = {});

}  // namespace quolix::asterisk
