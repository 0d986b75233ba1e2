#include "credentials/addresses.hpp"

#include <boost/asio/ip/address.hpp>

namespace quolix {

std::string mask_address(std::string_view address) {
    boost::system::error_code error;
    const boost::asio::ip::address parsed = boost::asio::ip::make_address(address, error);
    if (error || !parsed.is_v6()) return std::string(address);

    const boost::asio::ip::address_v6 v6 = parsed.to_v6();
    if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();

    boost::asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
    constexpr std::size_t network_bytes = 8;
    std::fill(bytes.begin() + network_bytes, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

}  // namespace quolix
