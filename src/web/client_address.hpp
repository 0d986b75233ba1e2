#pragma once
// Who is on the other end of a request: the peer, or behind a proxy whose forwarded address the
// service believes, the client that proxy forwards. Sign-in refusals, seats and downloads are
// counted per client by this one reading.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.hpp"
#include "web/headers.hpp"
#include "web/request.hpp"
#include "web/seats.hpp"

namespace quolix::web {

// The entries of a list header such as x-forwarded-for and x-forwarded-host: every line of that
// name in the order they came, as if joined with commas, split at each comma and trimmed. Each
// proxy on the way appends what it saw, as a line of its own or at the end of the one before.
std::vector<std::string> forwarded_entries(const HeaderList& headers, std::string_view name);

// Where the request comes from. When `believes` holds for the peer (a trusted proxy,
// AppState::believes_forwarded): the address that proxy wrote into x-forwarded-for, which is the
// rightmost entry that is not itself a trusted proxy (behind a chain of them, each wrote the
// address before it; when every entry is one, the leftmost), if that entry is a bare IP address.
// Else, and for every other peer, the peer's address. In the usual written form.
std::string client_address(std::string_view peer_address, const HeaderList& headers,
                           const std::function<bool(std::string_view)>& believes);

// client_address of the request, the proxies believed as the service says.
std::string client_of(const AppState& state, const Request& request);

// The places of the service's listeners, shared among clients as client_of tells them apart.
SeatRules service_seat_rules(std::shared_ptr<const AppState> state);

}  // namespace quolix::web
