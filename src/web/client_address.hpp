#pragma once
// Who is on the other end of a request: the peer, or behind a proxy whose forwarded address the
// service believes, the client that proxy forwards. Sign-in refusals, seats and downloads are
// counted per client by this one reading.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_state.hpp"
#include "web/request.hpp"
#include "web/seats.hpp"

namespace quolix::web {

// Where the request comes from: the last entry of x-forwarded-for when the peer is a trusted
// proxy (AppState::believes_forwarded) and that entry is a bare IP address, else the peer's
// address. In the usual written form.
std::string client_address(std::string_view peer_address, std::optional<std::string_view> forwarded_for,
                           bool trust_proxy);

// client_address of the request, the proxy trusted as the service says.
std::string client_of(const AppState& state, const Request& request);

// The places of the service's listeners, shared among clients as client_of tells them apart.
SeatRules service_seat_rules(std::shared_ptr<const AppState> state);

}  // namespace quolix::web
