#include "core/proxy_addresses.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

TEST(ProxyAddresses, AddressesAndNetworksHoldTheirPeers) {
    struct Case {
        const char* name;
        const char* setting;
        const char* peer;
        bool held;
    } cases[] = {
        {"unset: this machine over IPv4", "", "127.0.0.1", true},
        {"unset: this machine over IPv6", "  ", "::1", true},
        {"unset: IPv4 loopback written as IPv6", "", "::ffff:127.0.0.1", true},
        {"unset: another loopback address is no proxy", "", "127.0.0.2", false},
        {"unset: another machine", "", "192.0.2.1", false},
        {"an address", "192.0.2.9", "192.0.2.9", true},
        {"an address is only itself", "192.0.2.9", "192.0.2.10", false},
        {"a network", "10.0.0.0/8", "10.255.1.2", true},
        {"outside the network", "10.0.0.0/8", "11.0.0.1", false},
        {"a prefix within a byte", "192.0.2.128/25", "192.0.2.200", true},
        {"below a prefix within a byte", "192.0.2.128/25", "192.0.2.127", false},
        {"an IPv6 network", "fd00::/8", "fd12:3456::1", true},
        {"an IPv6 network holds no IPv4 peer", "::/0", "192.0.2.1", false},
        {"several, with blanks", " 10.0.0.0/8 , fd00::/8", "fd00::1", true},
        {"a peer that is no address", "0.0.0.0/0", "proxy.example", false},
    };
    for (const Case& c : cases) {
        auto proxies = ProxyAddresses::read(c.setting);
        ASSERT_TRUE(proxies) << c.name;
        EXPECT_EQ(proxies->hold(c.peer), c.held) << c.name;
    }
    EXPECT_TRUE(ProxyAddresses().hold("127.0.0.1"));
    EXPECT_FALSE(ProxyAddresses().hold("10.0.0.1"));
}

TEST(ProxyAddresses, AnEntryThatIsNoAddressIsNamed) {
    for (const char* wrong : {"proxy.example", "10.0.0.0/33", "fd00::/129", "10.0.0.0/", "10.0.0.0/8x", "10.0.0.1,",
                              "[::1]", "127.0.0.1:8080"}) {
        auto proxies = ProxyAddresses::read(wrong);
        ASSERT_FALSE(proxies) << wrong;
        EXPECT_NE(proxies.error().text().find("QUOLIX_PROXY_ADDRESSES holds \""), std::string::npos) << wrong;
    }
    EXPECT_EQ(ProxyAddresses::read("localhost").error().text(),
              "QUOLIX_PROXY_ADDRESSES holds \"localhost\", which is no address or network: write addresses or "
              "networks such as 127.0.0.1, 10.0.0.0/8, separated by commas");
}

}  // namespace
}  // namespace quolix
