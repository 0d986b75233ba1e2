#pragma once
// How the dial plan's calls back to the service carry the dial-plan secret.

#include <string_view>

namespace quolix {

// The dial plan logs in to the service with this name and the secret as its password (basic
// authentication). Never the URL: Asterisk writes a URL it could not reach into its log; never a
// step's argument either: Asterisk logs those from verbose 3 on.
inline constexpr std::string_view dialplan_login_name = "quolix";

// The request header that dial plans written by earlier versions set on each channel, with the
// secret. Taken only until a dial plan that logs in has been made live.
inline constexpr std::string_view dialplan_secret_header = "X-Quolix-Secret";

}  // namespace quolix
