#include "web/client_address.hpp"

#include <boost/asio/ip/address.hpp>

#include "core/text.hpp"

namespace quolix::web {

std::vector<std::string> forwarded_entries(const HeaderList& headers, std::string_view name) {
    std::vector<std::string> entries;
    for (const std::string& line : headers.get_all(name)) {
        for (const std::string& entry : split(line, ',')) entries.emplace_back(trim(entry));
    }
    return entries;
}

std::string client_address(std::string_view peer_address, const HeaderList& headers,
                           const std::function<bool(std::string_view)>& believes) {
    if (!believes || !believes(peer_address)) return std::string(peer_address);
    const std::vector<std::string> entries = forwarded_entries(headers, "x-forwarded-for");
    if (entries.empty()) return std::string(peer_address);
    // From the right: the proxies' own addresses are passed over, down to what the first of them
    // saw; everything left of that is what the client wrote, and counts for nothing.
    auto entry = entries.rbegin();
    while (std::next(entry) != entries.rend() && believes(*entry)) ++entry;
    boost::system::error_code error;
    const boost::asio::ip::address parsed = boost::asio::ip::make_address(*entry, error);
    if (error) return std::string(peer_address);
    return parsed.to_string();
}

std::string client_of(const AppState& state, const Request& request) {
    return client_address(request.peer_address(), request.headers(),
                          [&state](std::string_view peer) { return state.believes_forwarded(peer); });
}

SeatRules service_seat_rules(std::shared_ptr<const AppState> state) {
    return SeatRules{.believes_forwarded = [state](std::string_view peer) { return state->believes_forwarded(peer); }};
}

}  // namespace quolix::web
