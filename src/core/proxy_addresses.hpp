#pragma once
// The addresses of the proxies in front of the service (QUOLIX_PROXY_ADDRESSES): only a request
// whose peer is one of them has its X-Forwarded-For and X-Forwarded-Host believed.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace quolix {

// What QUOLIX_PROXY_ADDRESSES holds when it is unset or blank: a proxy on this machine.
inline constexpr std::string_view default_proxy_addresses = "127.0.0.1, ::1";

class ProxyAddresses {
public:
    // The default: 127.0.0.1 and ::1.
    ProxyAddresses();

    // Addresses and networks separated by commas ("127.0.0.1, 10.0.0.0/8, fd00::/8"); blank is
    // the default. An entry that is neither names itself in the error.
    static Result<ProxyAddresses> read(std::string_view text);

    // True when the peer address is one of the addresses or inside one of the networks; an
    // IPv4-mapped IPv6 peer counts as its IPv4 address.
    bool hold(std::string_view peer) const;

    struct Network {
        std::string first;  // the network's address bytes as text, 4 or 16 of them
        unsigned prefix = 0;
    };

private:
    explicit ProxyAddresses(std::vector<Network> networks) : networks_(std::move(networks)) {}
    std::vector<Network> networks_;
};

}  // namespace quolix
