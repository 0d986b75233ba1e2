#include "web/client_address.hpp"

#include <boost/asio/ip/address.hpp>

#include "core/text.hpp"

namespace quolix::web {

std::string client_address(std::string_view peer_address, std::optional<std::string_view> forwarded_for,
                           bool trust_proxy) {
    if (trust_proxy && forwarded_for && is_visible_ascii(*forwarded_for)) {
        const std::size_t comma = forwarded_for->rfind(',');
        const std::string_view last = trim(comma == std::string_view::npos ? *forwarded_for : forwarded_for->substr(comma + 1));
        boost::system::error_code error;
        const boost::asio::ip::address parsed = boost::asio::ip::make_address(last, error);
        if (!error) return parsed.to_string();
    }
    return std::string(peer_address);
}

std::string client_of(const AppState& state, const Request& request) {
    return client_address(request.peer_address(), request.header("x-forwarded-for"),
                          state.believes_forwarded(request.peer_address()));
}

SeatRules service_seat_rules(std::shared_ptr<const AppState> state) {
    return SeatRules{.believes_forwarded = [state](std::string_view peer) { return state->believes_forwarded(peer); }};
}

}  // namespace quolix::web
