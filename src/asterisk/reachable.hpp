#pragma once
// Only a phone that is there is rung. Dialling an extension without a registered phone makes
// Asterisk log an error for every call (it has no address to send the call to), so the dial plan
// asks for the extension's state first: "UNAVAILABLE" is an extension without a phone, "INVALID"
// a number that is no extension at all.

#include <string>
#include <string_view>

namespace quolix::asterisk {

// The condition, for $[ ], that the extension named by `extension` (a number, or ${EXTEN}) has a
// phone to ring.
std::string phone_is_there(std::string_view extension);
// The same condition, appended to `out`.
void append_phone_is_there(std::string& out, std::string_view extension);

}  // namespace quolix::asterisk
