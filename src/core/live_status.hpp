#pragma once
// What the server knows right now about its call queues, from the manager's events: how many
// callers wait in each queue, and per queue and member whether the member is paused and what its
// device is doing. The event reader folds every manager message into it; screens, the snapshot's
// queue figures, the watch and the agent pause read or write it. No I/O here.

#include <compare>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ami_message.hpp"

namespace quolix {

// Device states as the manager reports them in a member's "status" field.
namespace device_status {
inline constexpr std::uint8_t unknown = 0;
inline constexpr std::uint8_t not_in_use = 1;
inline constexpr std::uint8_t in_use = 2;
inline constexpr std::uint8_t busy = 3;
inline constexpr std::uint8_t invalid = 4;
inline constexpr std::uint8_t unavailable = 5;
inline constexpr std::uint8_t ringing = 6;
inline constexpr std::uint8_t ringing_in_use = 7;
inline constexpr std::uint8_t on_hold = 8;
}  // namespace device_status

struct QueueMemberState {
    bool paused = false;
    std::uint8_t status = device_status::unknown;
    bool operator==(const QueueMemberState&) const = default;
};

// The two tables. Every function below works on them while the caller holds the lock of
// SharedLiveStatus; none takes the lock itself.
struct LiveStatus {
    // Queue name to the number of callers waiting, as the manager last reported it.
    std::unordered_map<std::string, std::int64_t> waiting;
    // (queue name, member name) to the member's state. Ordered, so one queue's members sit together.
    std::map<std::pair<std::string, std::string>, QueueMemberState> members;
};

// LiveStatus behind its one lock, shared by reference count between the event reader thread and
// the service. Made empty at start-up and never cleared.
class SharedLiveStatus {
public:
    // Runs `work` on the tables with the lock held. `work` is one short operation: no I/O, no
    // waiting, and nothing that refers into the tables leaves it.
    template <class F>
    auto with(F&& work) {
        std::lock_guard lock(mutex_);
        return work(tables_);
    }

private:
    std::mutex mutex_;
    LiveStatus tables_;
};

// A queue where callers wait and no member is there to take them.
struct QueueWaiting {
    std::string queue;
    std::int64_t waiting = 0;
    auto operator<=>(const QueueWaiting&) const = default;
};

// True when a member in this state counts as present for its queue: idle and not paused, or on
// (or about to be on) a call, paused or not.
bool counts_as_present(const QueueMemberState& member);

// Folds one manager message into the tables; true when the live state changed.
bool update_live_status(LiveStatus& live, const AmiMessage& message);

// The member's state; not paused, status 0 when there is no entry.
QueueMemberState lookup_live_member(const LiveStatus& live, const std::string& queue, const std::string& member);

// Callers waiting in the queue; 0 when the queue has no entry.
std::int64_t lookup_live_waiting(const LiveStatus& live, const std::string& queue);

// Sets the member's paused flag, making the entry when it is missing. Lets an agent's pause show
// before the manager's own event arrives.
void set_live_pause(LiveStatus& live, const std::string& queue, const std::string& member, bool paused);

// The queues where callers wait and no member counts as present, in no particular order.
std::vector<QueueWaiting> collect_queue_states(const LiveStatus& live);

// collect_queue_states sorted by queue name (byte order), then by count.
std::vector<QueueWaiting> sort_live_entries(const LiveStatus& live);

}  // namespace quolix
