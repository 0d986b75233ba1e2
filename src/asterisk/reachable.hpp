#pragma once
// Only a phone that is there is rung. Dialling an extension without a registered phone makes
// Asterisk log an error for every call (it has no address to send the call to), so the dial plan
// asks for the extension's state first: "UNAVAILABLE" is an extension without a phone, "INVALID"
// a number that is no extension at all.

#include <string>
#include <string_view>
#include <vector>

namespace quolix::asterisk {

// The condition, for $[ ], that the extension named by `extension` (a number, or ${EXTEN}) has a
// phone to ring.
std::string phone_is_there(std::string_view extension);
// The same condition, appended to `out`.
void append_phone_is_there(std::string& out, std::string_view extension);

// Appends the lines that gather the members with a phone into QUOLIX_RING, each
// "&PJSIP/{member}", in member order; QUOLIX_RING stays empty when none has.
void write_reachable_targets(std::string& out, const std::vector<std::string>& members);

}  // namespace quolix::asterisk
