#pragma once
// How the dial plan's calls back to the service carry the dial-plan secret.

#include <string_view>

namespace quolix {

// The request header with the secret. Never the URL: Asterisk writes a URL it could not reach
// into its log.
inline constexpr std::string_view dialplan_secret_header = "X-Quolix-Secret";

}  // namespace quolix
