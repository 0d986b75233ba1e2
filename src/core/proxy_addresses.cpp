#include "core/proxy_addresses.hpp"

#include <charconv>

#include <boost/asio/ip/address.hpp>
#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix {
namespace {

// The address's bytes, an IPv4-mapped IPv6 address as its IPv4 bytes; none for a text that is no
// address.
std::optional<std::string> address_bytes(std::string_view text) {
    boost::system::error_code error;
    boost::asio::ip::address address = boost::asio::ip::make_address(std::string(text), error);
    if (error) return std::nullopt;
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    }
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        return std::string(bytes.begin(), bytes.end());
    }
    const auto bytes = address.to_v6().to_bytes();
    return std::string(bytes.begin(), bytes.end());
}

// True when the first `prefix` bits of both byte strings are the same.
bool same_prefix(std::string_view a, std::string_view b, unsigned prefix) {
    for (std::size_t i = 0; prefix > 0; ++i, prefix = prefix >= 8 ? prefix - 8 : 0) {
        const unsigned bits = prefix >= 8 ? 8 : prefix;
        const auto mask = static_cast<unsigned char>(0xFF << (8 - bits));
        if ((static_cast<unsigned char>(a[i]) & mask) != (static_cast<unsigned char>(b[i]) & mask)) return false;
    }
    return true;
}

}  // namespace

ProxyAddresses::ProxyAddresses() : ProxyAddresses(read(default_proxy_addresses).value()) {}

Result<ProxyAddresses> ProxyAddresses::read(std::string_view text) {
    if (trim(text).empty()) text = default_proxy_addresses;
    std::vector<Network> networks;
    for (const auto& piece : split(text, ',')) {
        const std::string_view entry = trim(piece);
        const std::size_t slash = entry.find('/');
        const std::optional<std::string> bytes = address_bytes(entry.substr(0, slash));
        const unsigned most = bytes ? static_cast<unsigned>(bytes->size() * 8) : 0;
        unsigned prefix = most;
        bool readable = bytes.has_value();
        if (readable && slash != std::string_view::npos) {
            const std::string_view digits = entry.substr(slash + 1);
            const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
            readable = failed == std::errc() && end == digits.data() + digits.size() && !digits.empty() && prefix <= most;
        }
        if (!readable) {
            return Error::sentence(fmt::format(
                "QUOLIX_PROXY_ADDRESSES holds \"{}\", which is no address or network: write addresses or networks "
                "such as 127.0.0.1, 10.0.0.0/8, separated by commas",
                entry));
        }
        networks.push_back({.first = *bytes, .prefix = prefix});
    }
    return ProxyAddresses(std::move(networks));
}

bool ProxyAddresses::hold(std::string_view peer) const {
    const std::optional<std::string> bytes = address_bytes(peer);
    if (!bytes) return false;
    for (const Network& network : networks_) {
        if (network.first.size() == bytes->size() && same_prefix(network.first, *bytes, network.prefix)) return true;
    }
    return false;
}

}  // namespace quolix
