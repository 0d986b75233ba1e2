#pragma once
// What a fake manager peer was told of agents' pauses, for the tests of the pause and its route.

#include <string>
#include <vector>

#include "support/fake_manager.hpp"

namespace quolix::testing {

// One "queue interface paused reason" per QueuePause the peer read, in order of arrival.
inline std::vector<std::string> told_pauses(const FakeManager& peer) {
    std::vector<std::string> seen;
    for (const auto& request : peer.requests()) {
        if (request.action() != "QueuePause") continue;
        seen.push_back(request.get("Queue") + " " + request.get("Interface") + " " + request.get("Paused") + " " +
                       request.get("Reason"));
    }
    return seen;
}

}  // namespace quolix::testing
