#pragma once
// The call tracker: folds the manager's channel, bridge, hang-up and queue events, one at a time,
// into one record per call (all channels of a call share Asterisk's linked id), and says when the
// call rang, was answered by a person and ended. One tracker belongs to one event session and its
// thread alone.

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>

#include "calls/call_event.hpp"
#include "core/ami_message.hpp"

namespace quolix::calls {

// How long a call stays in the tracker after its end, for the late events of its other channels.
inline constexpr std::chrono::milliseconds ended_call_kept = std::chrono::hours(1);
// How long a call whose end was never seen stays in the tracker after its start.
inline constexpr std::chrono::milliseconds open_call_kept = std::chrono::hours(24);
// How often the tracker looks for calls to let go.
inline constexpr std::chrono::milliseconds tracker_sweep_every = std::chrono::minutes(1);

struct CallTracker {
    std::unordered_map<std::string, TrackedCall> calls;
    // A line another call took over (an attended transfer): the line's id to that call's. Every
    // later event of the line but its own first channel's is the other call's.
    std::unordered_map<std::string, std::string> taken_over;
    EpochMs swept_at = 0;  // the last look for calls to let go
};

// What one message made of a call: the kind of event and the call's id.
struct CallHappening {
    CallEventKind kind;
    std::string id;
    bool operator==(const CallHappening&) const = default;
};

// Folds one message, received at `now`, into the tracker.
std::optional<CallHappening> track_call(CallTracker& tracker, const AmiMessage& message, EpochMs now);

// The line for what happened ("ringing   …", "answered  …", "ended     …"); nothing when the
// tracker holds no such call.
std::optional<std::string> describe_call_event(const CallTracker& tracker, const CallHappening& happening);

// Prints that line on standard output.
void log_call_event(const CallTracker& tracker, const CallHappening& happening);

}  // namespace quolix::calls
