#pragma once
// One call as the event reader follows it, and the events that the rest of the service hears
// about it: the call started to ring, a person answered it, it ended.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quolix::calls {

// Moments are milliseconds since 1970.
using EpochMs = std::int64_t;

// A queue a call waited in: every stay of the call there together. A call that goes on from one
// queue to another (a wait that ran out, a transfer) has one of these for each.
struct QueueStay {
    std::string queue;
    std::optional<std::int64_t> waited_ms;  // every stay there together, once one has ended
    bool answered = false;                  // one of the queue's agents took the call
    bool abandoned = false;                 // the caller gave up waiting there

    bool operator==(const QueueStay&) const = default;
};

// The tracker's record of one call, keyed by Asterisk's linked id.
struct TrackedCall {
    std::string id;                              // the linked id
    std::string from_number;                     // as the first channel reported it; empty until known
    // The number the call was put through to: the first a later channel names, or for a call
    // back the number Asterisk's answer to the dialer's Originate names.
    std::optional<std::string> dialled;
    // The number the first channel was made for, the caller's own dialling: the dialled number of
    // a call that ends without reaching anybody else (a queue that refused, a busy trunk).
    std::optional<std::string> caller_dialled;
    // The extension whose phone's channel entered a bridge last; never a trunk's or a Local one.
    std::optional<std::string> answered_by;
    std::optional<std::string> hangup_cause;
    std::optional<std::string> queue;            // the queue the call came to last
    std::vector<QueueStay> queue_stays;          // each queue the call came to, in the order it came
    // The ring group, queue or menu the call came back to, which ended it the closed way.
    std::optional<std::string> circle;
    // The call whose caller took this line's place before anybody answered it: somebody joined
    // their caller to a line of their own that still waited or rang (an attended transfer before
    // the answer), and Asterisk moved the caller into it. The line's waits are the caller's.
    std::optional<std::string> taken_over_by;
    std::map<std::string, std::string> channels;  // unique id to channel name, first name kept
    std::set<std::string> extension_channels;      // unique ids of the channels of the office's phones
    std::set<std::string> hung_up;                 // unique ids of the channels that hung up
    std::set<std::string> caller_channels;         // a Local caller's: unique ids of what its own half dialled
    EpochMs started_at = 0;                        // the first event seen for the call
    std::optional<EpochMs> ringing_at;           // first moment a channel of the call rang
    std::optional<EpochMs> channel_answered_at;  // first moment a channel was answered (an announcement too)
    std::optional<EpochMs> human_answered_at;    // first moment a channel entered a bridge: a person picked up
    std::optional<EpochMs> ended_at;             // the first channel hung up
    // When the first channel hung up. The caller may still wait in a queue through another
    // channel of the call (a Local link an attended transfer made): the call ends, at this
    // moment, once that channel's stay there ends or it hangs up.
    std::optional<EpochMs> first_hung_up_at;
    std::optional<EpochMs> queue_joined_at;      // the caller entered a queue (the latest entry)
    bool in_queue = false;                         // the caller waits in `queue` now
    std::string queue_channel;                     // the unique id of the channel that waits there
    std::optional<std::int64_t> waited_ms;       // how long the caller waited in queues, every stay in every one
    std::int64_t earlier_stays_ms = 0;             // the call's stays in queues before the latest entry
    std::int64_t queue_earlier_ms = 0;             // the stays in the latest queue before the latest entry
    bool abandoned = false;                        // the caller gave up waiting in a queue
    // The queue's longest wait ran out and sent the caller on: the caller did not give up, though
    // Asterisk reports the timeout with the same abandon event.
    bool queue_timed_out = false;

    bool operator==(const TrackedCall&) const = default;
};

enum class CallEventKind { ringing, answered, ended };

// "call.ringing", "call.answered" or "call.ended".
std::string_view call_event_name(CallEventKind kind);

// One event on its way from the reader to the event store, with the call as it was right after.
struct CallEvent {
    CallEventKind kind = CallEventKind::ringing;
    TrackedCall call;
};

// The ring time: up to the person's answer when there was one, else up to the end; nothing
// before the call rang or while that end point is not there yet.
std::optional<std::int64_t> ring_ms(const TrackedCall& call);

// The talk time: from the person's answer to the end, when both are there.
std::optional<std::int64_t> talk_ms(const TrackedCall& call);

}  // namespace quolix::calls
