#include "calls/call_tracker.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/log.hpp"

namespace quolix::calls {
namespace {

// Lets go of calls that ended long ago, and of calls whose end was never seen after a day, so a
// session that lasts for months does not hold every call it has seen. A late event of a call let
// go would start a new record; these spans are far beyond any late event of a real call.
void forget_old_calls(CallTracker& tracker, EpochMs now) {
    if (now - tracker.swept_at < tracker_sweep_every.count()) return;
    tracker.swept_at = now;
    std::erase_if(tracker.calls, [now](const auto& entry) {
        const TrackedCall& call = entry.second;
        if (call.ended_at) return now - *call.ended_at > ended_call_kept.count();
        return now - call.started_at > open_call_kept.count();
    });
    std::erase_if(tracker.taken_over, [&tracker](const auto& entry) { return !tracker.calls.contains(entry.first); });
}

// How many lines taken over one after another the tracker follows to the call that has them now.
constexpr int taken_over_hops = 8;

// The call an event of channel `unique_id` with `linked_id` belongs to: the linked id's, unless
// another call took that line over; then every channel of the line but its own first one (the
// line's own end) is the other call's.
const std::string& call_of(const CallTracker& tracker, const std::string& linked_id, const std::string& unique_id) {
    const std::string* id = &linked_id;
    for (int hop = 0; hop < taken_over_hops && unique_id != *id; ++hop) {
        auto taken = tracker.taken_over.find(*id);
        if (taken == tracker.taken_over.end()) break;
        id = &taken->second;
    }
    return *id;
}

// A number an event names, unless it is empty or the "s" of a context entered without a number.
std::optional<std::string> named_number(const AmiMessage& message) {
    const std::string& exten = get_ami_field(message, "exten");
    if (exten.empty() || exten == "s") return std::nullopt;
    return exten;
}

// Whether `channel` is the second half of the call's first channel, a Local one: the half of the
// caller's own pair that runs the dial plan with the number the caller dialled.
bool is_callers_other_half(const TrackedCall& call, const std::string& channel) {
    auto first = call.channels.find(call.id);
    if (first == call.channels.end() || !first->second.starts_with("Local/") || !first->second.ends_with(";1")) {
        return false;
    }
    const std::string& name = first->second;
    return channel.size() == name.size() && channel.ends_with(";2") &&
           std::string_view(channel).substr(0, channel.size() - 2) == std::string_view(name).substr(0, name.size() - 2);
}

// A later channel names the number the call was put through to. The first channel's own number
// (and its Local other half's) is kept apart, for a call that never reaches a later channel.
void apply_dialled_rule(TrackedCall& call, bool first_channel, const AmiMessage& message) {
    if (first_channel || call.dialled) return;
    if (is_callers_other_half(call, get_ami_field(message, "channel"))) return;
    call.dialled = named_number(message);
}

// Asterisk's answer to an Originate, sent once the channel it made was answered, names the
// number the call goes on to (its Exten); a call back's other channels name only the queue it
// came through. The answer has no linked id: the call is the one that has its channel.
void note_originated(CallTracker& tracker, const AmiMessage& message) {
    if (get_ami_field(message, "response") != "Success") return;
    auto number = named_number(message);
    const std::string& unique_id = get_ami_field(message, "uniqueid");
    if (!number || unique_id.empty()) return;
    for (auto& [id, call] : tracker.calls) {
        if (call.channels.contains(unique_id)) {
            call.dialled = std::move(number);
            return;
        }
    }
}

// The context Asterisk gives the channels of the office's phones (their endpoints'); a trunk's
// channels have quolix-inbound, Local channels the context they were made for.
constexpr std::string_view extension_context = "quolix-internal";

// Whether the channel, as the first event that names it says, is a phone of the office's.
bool is_extension_channel(const std::string& channel, const AmiMessage& message) {
    return channel.starts_with("PJSIP/") && get_ami_field(message, "context") == extension_context;
}

// A call whose first channel is a Local one has a Local pair for its caller: the dialer's call
// back, or a caller from outside that comes in as one. The pair's first half is the caller's side
// (a call back's dials the customer it calls back, and is bridged with them); its second half runs
// the dial plan and waits in the queue. Asterisk hangs the halves up when it joins the customer
// and the agent straight to each other, and the second half reports the queue's wait only after
// the first has hung up: such a call ends when its last channel does.
bool has_local_caller(const TrackedCall& call) {
    auto first = call.channels.find(call.id);
    return first != call.channels.end() && first->second.starts_with("Local/");
}

// Whether every channel of the call has hung up, the first among them.
bool all_hung_up(const TrackedCall& call) {
    if (!call.hung_up.contains(call.id)) return false;
    for (const auto& [unique_id, name] : call.channels) {
        if (!call.hung_up.contains(unique_id)) return false;
    }
    return true;
}

// The moment Asterisk stamped on the event ("Timestamp: 1700000000.123456", seconds since 1970),
// or `read_at` when it carries none: a stalled reader reads events late, and the call happened
// when Asterisk said.
EpochMs event_moment(const AmiMessage& message, EpochMs read_at) {
    const std::string& stamp = get_ami_field(message, "timestamp");
    const std::size_t point = stamp.find('.');
    const std::string whole = stamp.substr(0, point);
    if (whole.empty() || whole.size() > 12 || whole.find_first_not_of("0123456789") != std::string::npos) return read_at;
    std::string fraction = point == std::string::npos ? std::string() : stamp.substr(point + 1);
    if (fraction.find_first_not_of("0123456789") != std::string::npos) return read_at;
    fraction = (fraction + "000").substr(0, 3);
    return std::stoll(whole) * 1000 + std::stoll(fraction);
}

// The context of the routine the dial plan queues callers in ([quolix-wait]).
constexpr std::string_view wait_context = "quolix-wait";

// The call's stay in `queue`; nothing when it never came there.
QueueStay* stay_in(TrackedCall& call, std::string_view queue) {
    for (QueueStay& stay : call.queue_stays) {
        if (stay.queue == queue) return &stay;
    }
    return nullptr;
}

// The call's stay in `queue`, made when it is the first time there.
QueueStay& come_to(TrackedCall& call, const std::string& queue) {
    if (QueueStay* stay = stay_in(call, queue)) return *stay;
    call.queue_stays.push_back(QueueStay{.queue = queue});
    return call.queue_stays.back();
}

// The caller joins a queue: whatever waits came before, in this queue or another, count on.
void join_queue(TrackedCall& call, const std::string& queue, const std::string& channel, EpochMs at) {
    call.queue_channel = channel;
    call.earlier_stays_ms = call.waited_ms.value_or(0);
    call.queue_earlier_ms = come_to(call, queue).waited_ms.value_or(0);
    call.queue = queue;
    call.queue_joined_at = at;
    call.in_queue = true;
    // The last queue's wait running out says nothing of how the caller leaves this one.
    call.queue_timed_out = false;
}

// A stay in the queue ends: the call's wait is its earlier stays' and this one's, the queue's
// its own earlier stays' and this one's. Asterisk may report the end of a stay in a channel the
// caller reached the queue through after the caller's own channel hung up: the caller stopped
// waiting when they hung up.
void end_queue_stay(TrackedCall& call, EpochMs at) {
    call.in_queue = false;
    if (!call.queue_joined_at) return;
    if (call.first_hung_up_at && !has_local_caller(call)) at = std::min(at, *call.first_hung_up_at);
    const std::int64_t stay = at - *call.queue_joined_at;
    call.waited_ms = call.earlier_stays_ms + stay;
    if (QueueStay* queue = call.queue ? stay_in(call, *call.queue) : nullptr) {
        queue->waited_ms = call.queue_earlier_ms + stay;
    }
}

// Whether the caller gave up in the queue they are in: Asterisk's abandon, unless the dial plan
// said the queue's longest wait ran out.
void judge_abandon(TrackedCall& call, bool abandoned) {
    call.abandoned = abandoned;
    if (QueueStay* queue = call.queue ? stay_in(call, *call.queue) : nullptr) queue->abandoned = abandoned;
}

// The call ends at `at`.
CallHappening end_call(TrackedCall& call, EpochMs at) {
    call.ended_at = at;
    // Nobody else was reached: the call was to the number its caller dialled.
    if (!call.dialled) call.dialled = call.caller_dialled;
    return CallHappening{CallEventKind::ended, call.id};
}

// Whether the caller still waits in a queue through a channel other than their own first one
// that has not hung up: a Local channel of the link an attended transfer made.
bool waits_through_another_channel(const TrackedCall& call) {
    return call.in_queue && !call.queue_channel.empty() && call.queue_channel != call.id &&
           !call.hung_up.contains(call.queue_channel);
}

// A caller linked on by an attended transfer waits in a queue through a Local channel of the
// transfer's; when the caller hangs up there, Asterisk may report their own channel's hang-up
// before the queue's word on how the stay ended. The call waits for that word (or for that
// channel's hang-up), and ends with it at the moment the caller hung up.
std::optional<CallHappening> end_after_the_caller(TrackedCall& call) {
    if (has_local_caller(call) || !call.first_hung_up_at || call.ended_at || waits_through_another_channel(call)) {
        return std::nullopt;
    }
    return end_call(call, *call.first_hung_up_at);
}

// One of the two channels of the person who hands a call on in an attended transfer, as
// Asterisk's AttendedTransfer names it ("OrigTransferer…" or "SecondTransferer…").
struct Transferer {
    std::string linked_id;
    std::string unique_id;
    std::string bridge;  // empty: the channel was in no bridge, but running an application
};

Transferer transferer_of(const AmiMessage& message, const std::string& prefix) {
    return Transferer{.linked_id = get_ami_field(message, prefix + "transfererlinkedid"),
                      .unique_id = get_ami_field(message, prefix + "transfereruniqueid"),
                      .bridge = get_ami_field(message, prefix + "bridgeuniqueid")};
}

// Of the two calls the person joins, the one that goes away: the person's own line. Joined into
// an application (DestType "App"), it is the channel that ran it, outside any bridge: Asterisk
// moves the other party into its place. Joined with a person (DestType "Link" or "Bridge"), it is
// the call the person made themselves (its first channel is theirs), or the later of the two.
const Transferer* line_of(const CallTracker& tracker, const Transferer& orig, const Transferer& second, bool into_app) {
    if (into_app) {
        if (orig.bridge.empty() == second.bridge.empty()) return nullptr;
        return orig.bridge.empty() ? &orig : &second;
    }
    const bool orig_own = orig.unique_id == orig.linked_id;
    const bool second_own = second.unique_id == second.linked_id;
    if (orig_own != second_own) return orig_own ? &orig : &second;
    const auto started = [&tracker](const Transferer& side) {
        auto found = tracker.calls.find(side.linked_id);
        return found == tracker.calls.end() ? EpochMs{0} : found->second.started_at;
    };
    return started(second) > started(orig) ? &second : &orig;
}

// The party on the line's side of the transfer, as Asterisk names it (the transferee or the
// transfer target, whichever is the line's): its unique id, or empty.
std::string party_of(const AmiMessage& message, const std::string& line_id) {
    for (const char* prefix : {"transferee", "transfertarget"}) {
        if (get_ami_field(message, std::string(prefix) + "linkedid") == line_id) {
            return get_ami_field(message, std::string(prefix) + "uniqueid");
        }
    }
    return {};
}

// The line goes on as `call`: every channel of the line but its own first one is the call's.
void hand_channels_on(TrackedCall& line, TrackedCall& call) {
    for (auto channel = line.channels.begin(); channel != line.channels.end();) {
        if (channel->first == line.id) {
            ++channel;
            continue;
        }
        call.channels.try_emplace(channel->first, channel->second);
        if (line.extension_channels.erase(channel->first) > 0) call.extension_channels.insert(channel->first);
        if (line.hung_up.erase(channel->first) > 0) call.hung_up.insert(channel->first);
        channel = line.channels.erase(channel);
    }
}

// An attended transfer joins the parties of two calls of one person, who then leaves. Asterisk
// keeps the caller's channel as it was and its linked id, but the other call's channels keep
// theirs: the tracker follows them to the caller's call from now on. A line the caller was joined
// to before anybody answered it (still waiting in a queue, ringing, in a menu) was never a call of
// its own: its place, and its wait in a queue from now on, are the caller's, and the line keeps
// no queue. The person the caller was joined to is who answered the caller's call.
void follow_attended_transfer(CallTracker& tracker, const AmiMessage& message, EpochMs at) {
    if (get_ami_field(message, "result") != "Success") return;
    const std::string& destination = get_ami_field(message, "desttype");
    const bool into_app = destination == "App";
    if (!into_app && destination != "Link" && destination != "Bridge") return;
    const Transferer orig = transferer_of(message, "orig");
    const Transferer second = transferer_of(message, "second");
    const Transferer* line_side = line_of(tracker, orig, second, into_app);
    if (line_side == nullptr) return;
    const Transferer& kept_side = line_side == &orig ? second : orig;
    const std::string line_id = call_of(tracker, line_side->linked_id, {});
    const std::string kept_id = call_of(tracker, kept_side.linked_id, {});
    auto line_found = tracker.calls.find(line_id);
    auto kept_found = tracker.calls.find(kept_id);
    if (line_id == kept_id || line_found == tracker.calls.end() || kept_found == tracker.calls.end()) return;
    TrackedCall& line = line_found->second;
    TrackedCall& call = kept_found->second;

    const std::string party = party_of(message, line_side->linked_id);
    if (auto name = line.channels.find(party); name != line.channels.end() && line.extension_channels.contains(party)) {
        call.answered_by = channel_endpoint(name->second);
    }
    hand_channels_on(line, call);
    tracker.taken_over[line.id] = call.id;
    if (!into_app) return;
    // Asterisk moved the caller's own channel into the line's wait.
    if (line.in_queue && line.queue) join_queue(call, *line.queue, call.id, at);
    line.queue.reset();
    line.queue_stays.clear();
    line.queue_joined_at.reset();
    line.in_queue = false;
    line.waited_ms.reset();
    line.earlier_stays_ms = 0;
    line.queue_earlier_ms = 0;
    line.abandoned = false;
    line.taken_over_by = call.id;
}

std::string show_from(const TrackedCall& call) { return call.from_number.empty() ? "unknown" : call.from_number; }
std::string show_to(const TrackedCall& call) { return call.dialled.value_or("?"); }
std::string show_ms(std::optional<std::int64_t> ms) { return ms ? fmt::format("{}ms", *ms) : "-"; }

}  // namespace

std::optional<CallHappening> track_call(CallTracker& tracker, const AmiMessage& message, EpochMs now) {
    forget_old_calls(tracker, now);
    if (get_ami_event(message) == "OriginateResponse") {
        note_originated(tracker, message);
        return std::nullopt;
    }
    if (get_ami_event(message) == "AttendedTransfer") {
        follow_attended_transfer(tracker, message, event_moment(message, now));
        return std::nullopt;
    }
    const std::string& unique_id = get_ami_field(message, "uniqueid");
    const std::string& linked_id = get_ami_field(message, "linkedid");
    if (message.empty() || linked_id.empty()) return std::nullopt;
    const std::string& call_id = call_of(tracker, linked_id, unique_id);
    const bool first_channel = unique_id == call_id;
    const EpochMs at = event_moment(message, now);

    auto [found, added] = tracker.calls.try_emplace(call_id);
    TrackedCall& call = found->second;
    if (added) {
        call.id = call_id;
        call.started_at = at;
    }
    if (const std::string& channel = get_ami_field(message, "channel"); !unique_id.empty() && !channel.empty()) {
        if (call.channels.try_emplace(unique_id, channel).second && is_extension_channel(channel, message)) {
            call.extension_channels.insert(unique_id);
        }
    }

    const std::string& event = get_ami_event(message);
    if (event == "Newchannel") {
        if (first_channel) {
            const std::string& number = get_ami_field(message, "calleridnum");
            call.from_number = number == "<unknown>" ? std::string() : number;
            if (!call.caller_dialled) call.caller_dialled = named_number(message);
        }
        apply_dialled_rule(call, first_channel, message);
    } else if (event == "Newstate") {
        apply_dialled_rule(call, first_channel, message);
        const std::string& state = get_ami_field(message, "channelstatedesc");
        if (state == "Up" && !call.channel_answered_at) {
            call.channel_answered_at = at;
        } else if ((state == "Ring" || state == "Ringing") && !call.ringing_at) {
            call.ringing_at = at;
            return CallHappening{CallEventKind::ringing, call.id};
        }
    } else if (event == "DialBegin") {
        // What a Local caller's own half dials is the caller's side too: a call back's customer.
        if (first_channel && has_local_caller(call)) {
            const std::string& dialled_channel = get_ami_field(message, "destuniqueid");
            if (!dialled_channel.empty()) call.caller_channels.insert(dialled_channel);
        }
    } else if (event == "BridgeEnter") {
        // A Local caller's own side joining a bridge is not the office answering: a call back's
        // customer picked up, or was joined straight to the agent who answered already.
        if (has_local_caller(call) && (first_channel || call.caller_channels.contains(unique_id))) {
            return std::nullopt;
        }
        // Nobody answers a call that ended unanswered: whatever is bridged later is no longer
        // this call's.
        if (call.ended_at && !call.human_answered_at) return std::nullopt;
        if (!first_channel && call.extension_channels.contains(unique_id)) {
            call.answered_by = channel_endpoint(call.channels.at(unique_id));
        }
        if (!call.human_answered_at) {
            call.human_answered_at = at;
            return CallHappening{CallEventKind::answered, call.id};
        }
    } else if (event == "Hangup") {
        call.hung_up.insert(unique_id);
        if (first_channel) {
            call.hangup_cause = get_ami_field(message, "cause");
            if (!call.first_hung_up_at) call.first_hung_up_at = at;
        }
        if (has_local_caller(call)) {
            if (all_hung_up(call) && !call.ended_at) return end_call(call, at);
        } else if (auto ended = end_after_the_caller(call)) {
            return ended;
        }
    } else if (event == "QueueCallerJoin") {
        const std::string& queue = get_ami_field(message, "queue");
        join_queue(call, queue, unique_id, at);
        // A queue's call is to the queue, whoever rang or did not.
        if (!call.dialled && !queue.empty()) call.dialled = queue;
    } else if (event == "QueueCallerLeave") {
        end_queue_stay(call, at);
        if (auto ended = end_after_the_caller(call)) return ended;
    } else if (event == "QueueCallerAbandon") {
        // Asterisk reports a caller it moved on from the wait (the Manager's Redirect) as an
        // abandon, in the place the caller went to: sent on, not giving up.
        const std::string& context = get_ami_field(message, "context");
        const bool sent_on = !context.empty() && context != wait_context;
        judge_abandon(call, !call.queue_timed_out && !sent_on);
        end_queue_stay(call, at);
        if (auto ended = end_after_the_caller(call)) return ended;
    } else if (event == "AgentConnect") {
        // An agent of the queue took the call there.
        if (QueueStay* queue = stay_in(call, get_ami_field(message, "queue"))) queue->answered = true;
    } else if (event == "UserEvent" && get_ami_field(message, "userevent") == "QuolixQueueTimeout") {
        // The dial plan's word, once the queue handed the caller back, that its longest wait ran
        // out: the abandon Asterisk reported for it was no caller giving up.
        call.queue_timed_out = true;
        judge_abandon(call, false);
    } else if (event == "UserEvent" && get_ami_field(message, "userevent") == "QuolixQueueNobody") {
        // The dial plan's word that the caller came to a queue whose agents could none take the
        // call: Asterisk never saw the caller join, but the call was the queue's.
        const std::string& queue = get_ami_field(message, "queue");
        if (!queue.empty()) come_to(call, queue);
        if (!call.queue) call.queue = queue;
        if (!call.dialled && call.queue && !call.queue->empty()) call.dialled = call.queue;
    } else if (event == "UserEvent" && get_ami_field(message, "userevent") == "QuolixCircle") {
        // The dial plan's word that the call came back to a place it passed, and goes the closed
        // way: a number, as the dial plan filtered it.
        call.circle = get_ami_field(message, "place");
    }
    return std::nullopt;
}

std::optional<std::string> describe_call_event(const CallTracker& tracker, const CallHappening& happening) {
    auto found = tracker.calls.find(happening.id);
    if (found == tracker.calls.end()) return std::nullopt;
    const TrackedCall& call = found->second;
    switch (happening.kind) {
    case CallEventKind::ringing:
        return fmt::format("ringing   {}  from {} to {}", call.id, show_from(call), show_to(call));
    case CallEventKind::answered:
        return fmt::format("answered  {}  by {}", call.id, call.answered_by.value_or("unknown endpoint"));
    case CallEventKind::ended:
        return fmt::format("ended     {}  from {} to {}  {}  ring {}  talk {}  cause {}", call.id, show_from(call),
                           show_to(call), call.human_answered_at ? "answered by a person" : "nobody picked up",
                           show_ms(ring_ms(call)), show_ms(talk_ms(call)), call.hangup_cause.value_or("?"));
    }
    return std::nullopt;
}

void log_call_event(const CallTracker& tracker, const CallHappening& happening) {
    if (auto line = describe_call_event(tracker, happening)) print_out(*line);
}

}  // namespace quolix::calls
