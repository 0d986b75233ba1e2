#include "credentials/addresses.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

TEST(MaskAddress, CountingKeys) {
    struct Case {
        const char* name;
        const char* address;
        const char* want;
    } cases[] = {
        {"IPv4 stays", "192.0.2.7", "192.0.2.7"},
        {"IPv4-mapped IPv6 counts as IPv4", "::ffff:192.0.2.7", "192.0.2.7"},
        {"IPv4-mapped in hexadecimal groups", "::ffff:c000:207", "192.0.2.7"},
        {"IPv6 keeps its /64", "2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"compressed IPv6", "2001:db8::1", "2001:db8::/64"},
        {"upper-case IPv6 comes out lower-case", "2001:DB8:0:0:FFFF::1", "2001:db8::/64"},
        {"loopback IPv6", "::1", "::/64"},
        {"a /64 network is its own key", "2001:db8:1:2::", "2001:db8:1:2::/64"},
        {"no address stays", "not an address", "not an address"},
        {"empty stays", "", ""},
        {"blank around an address is no address", " 192.0.2.7", " 192.0.2.7"},
        {"address with port is no address", "192.0.2.7:8080", "192.0.2.7:8080"},
        {"bracketed IPv6 is no address", "[2001:db8::1]", "[2001:db8::1]"},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_address(c.address), c.want) << c.name;
}

}  // namespace
}  // namespace quolix
