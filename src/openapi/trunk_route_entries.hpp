#pragma once
// The entries of the ten operations on the way out: five on trunks, five on outbound routes.

#include <optional>
#include <string_view>

#include "openapi/entry.hpp"

namespace quolix::openapi {

// The entry of a trunk or route operation (list_trunks … delete_route); nothing for another id.
std::optional<Entry> trunk_route_entry(std::string_view id);

}  // namespace quolix::openapi
