#pragma once
// The key under which refused sign-ins of a client address are counted.

#include <string>
#include <string_view>

namespace quolix {

// An IPv6 client counts with its whole /64 network ("2001:db8:1:2::/64"), so that one machine
// cannot escape the count by walking its own addresses; an IPv4-mapped IPv6 address counts as
// its IPv4 address. An IPv4 address, and a text that is no address, stay exactly as written.
std::string mask_address(std::string_view address);

}  // namespace quolix
