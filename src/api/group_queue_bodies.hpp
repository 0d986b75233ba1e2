#pragma once
// A ring group or queue body as the one action that changes it: its settings (what the body
// leaves out kept as stored), its switch and its whole member list go to group.update or
// queue.update together, which checks and stores them in one transaction, so a refused part
// leaves the group or queue as it was. Then the thing is read back.

#include <string>
#include <string_view>

#include "api/action_bridge.hpp"
#include "api/api_types.hpp"
#include "api/bodies.hpp"

namespace quolix::api {

// The sentence of the action, and the thing as it was read back afterwards.
template <class Thing>
struct Applied {
    std::string said;
    Thing thing;
};

// `key` names the ring group (the body's number is not read).
Task<OrHalt<Applied<Group>>> apply_group_body(ApiBackend& backend, const web::Plugin& plugin, std::string key,
                                              LiveFlag& live, GroupBody body);

// `key` names the queue (the body's number is not read).
Task<OrHalt<Applied<Queue>>> apply_queue_body(ApiBackend& backend, const web::Plugin& plugin, std::string key,
                                              LiveFlag& live, QueueBody body);

}  // namespace quolix::api
