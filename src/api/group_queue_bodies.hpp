#pragma once
// A ring group or queue body as actions on one existing ring group or queue: its settings as one
// update (what the body leaves out sent as stored), its switch when the body asks for another
// state, then its whole member list. The shared second half of the creates and the updates.

#include <string>
#include <string_view>

#include "api/action_bridge.hpp"
#include "api/api_types.hpp"
#include "api/bodies.hpp"

namespace quolix::api {

// The sentence of every action that ran, and the thing as it was read back afterwards.
template <class Thing>
struct Applied {
    std::string said;
    Thing thing;
};

// `key` names the ring group (the body's number is not read); `said` is the sentence so far.
Task<OrHalt<Applied<Group>>> apply_group_body(ApiBackend& backend, const web::Plugin& plugin, std::string key,
                                              LiveFlag& live, std::string said, GroupBody body);

// `key` names the queue (the body's number is not read); `said` is the sentence so far.
Task<OrHalt<Applied<Queue>>> apply_queue_body(ApiBackend& backend, const web::Plugin& plugin, std::string key,
                                              LiveFlag& live, std::string said, QueueBody body);

}  // namespace quolix::api
