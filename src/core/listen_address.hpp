#pragma once
// The address a listener is given: "host:port" or "[v6 address]:port".

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quolix {

// The host (without brackets) and the port text, or nothing when the text has no port of 0 to
// 65535 after its last colon.
std::optional<std::pair<std::string, std::string>> split_listen_address(std::string_view text);

}  // namespace quolix
