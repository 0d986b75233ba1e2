#pragma once
// The entries of the eight operations on call queues and the agents in them, with the two bodies
// and the agent's write answer that only they name.

#include <optional>
#include <string_view>

#include "openapi/entry.hpp"

namespace quolix::openapi {

// The entry of list_queues … remove_agent; nothing for another id.
std::optional<Entry> queue_entry(std::string_view id);

}  // namespace quolix::openapi
