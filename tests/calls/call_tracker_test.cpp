/*
 * Hand-written Asterisk manager messages go through parse_ami_message into track_call, which folds
 * them by linked id into the calls of a CallTracker, and the tests compare the records with worked
 * expectations. When track_call returns a happening, describe_call_event turns it into a line, so
 * several tests check both the lines given on the way and the record left at the end. Small
 * builder functions write the messages, and the ids they put in decide which call a channel
 * belongs to. Order is part of the input: a tracker carries its state from one message to the
 * next.
 */
#include "calls/call_tracker.hpp"

#include <gtest/gtest.h>

namespace quolix::calls {
namespace {

// The call's linked id, which is also its first channel's unique id.
constexpr const char* call_id = "1700000000.1";

// One manager message as it arrives, at a moment of the call.
struct Step {
    // Header lines ending in \r\n. The builders below append `more` unchanged, so whatever is
    // passed there has to bring its own line ends.
    std::string text;
    // Milliseconds, handed to track_call beside the message. It becomes the event's time here
    // because these messages have no Timestamp header; ACallHappenedWhenAsteriskSaysItDid covers
    // the ones that do.
    EpochMs at;
};

// The unique id equals the linked id, which marks this as the channel the call began with. In the
// table below its hang-up is what ends the call, while a phone's does not.
std::string first(const std::string& event, const std::string& more = "") {
    return "Event: " + event + "\r\nChannel: PJSIP/telekom-00000001\r\nUniqueid: 1700000000.1\r\nLinkedid: 1700000000.1\r\n" + more;
}
// The linked id is fixed to the call's and the unique id is free, so a further channel lands in
// the same TrackedCall instead of opening a second one.
std::string later(const std::string& event, const std::string& unique, const std::string& channel, const std::string& more = "") {
    return "Event: " + event + "\r\nChannel: " + channel + "\r\nUniqueid: " + unique + "\r\nLinkedid: 1700000000.1\r\n" + more;
}
// The office's phones' channels are in their endpoints' context, as Asterisk names them.
std::string phone(const std::string& event, const std::string& more = "") {
    // The context matters for who answered: a bridged channel in quolix-internal is named by its
    // endpoint (101), while one in quolix-inbound is reported as "unknown endpoint".
    return later(event, "1700000000.2", "PJSIP/101-0000001a", "Context: quolix-internal\r\n" + more);
}

// One row of the table. A row that stops after `lines` still asserts the rest: the fields it
// leaves out are an empty answered_by, an empty waited_ms and abandoned false, and the loop
// compares them all.
struct TrackCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> lines;  // the call lines of the events, in order
    // The call afterwards, in the fields each case is about.
    std::optional<std::string> answered_by;
    // The time in queues summed over the stays, or empty when the call joined none. It is not the
    // ring time, which the "ended" line shows separately.
    std::optional<std::int64_t> waited_ms;
    bool abandoned = false;
};

// Ring time runs from the first ringing to the answer, or to the end if nobody answered; talk runs
// from the answer to the end. In the first case that is 6200 - 1200 = 5000 and 66200 - 6200 =
// 60000. In the second, the state "Ring" at 1000 already counts, so the ring is 21000 - 1000 =
// 20000 and the "Ringing" at 1500 gives no further line.
TEST(CallTracker, FoldsEventSequencesIntoCallsAndLines) {
    // In the third case the leave at 43000 sets a wait of 42000, but the later abandon at 50000
    // measures again from the join at 1000 and leaves 49000. The caller's own channel going up at
    // 500 is no answer by a person, so talk stays "-". A caller who joins again adds up instead:
    // 4000 - 1000 plus 9000 - 7000 is 5000, and the leave reported with the abandon adds nothing.
    const TrackCase cases[] = {
        {"answered by a person after five seconds, sixty seconds of talk",
         {{first("Newchannel", "CallerIDNum: +49 30 1234567\r\nExten: 0301234\r\n"), 1000},
          {phone("Newchannel", "Exten: 101\r\n"), 1100},
          {phone("Newstate", "ChannelStateDesc: Ringing\r\n"), 1200},
          {phone("Newstate", "ChannelStateDesc: Up\r\n"), 6200},
          {phone("BridgeEnter"), 6200},
          {first("BridgeEnter"), 6210},
          {phone("Hangup", "Cause: 16\r\n"), 66200},
          {first("Hangup", "Cause: 16\r\n"), 66200}},
         {"ringing   1700000000.1  from +49 30 1234567 to 101",
          "answered  1700000000.1  by 101",
          "ended     1700000000.1  from +49 30 1234567 to 101  answered by a person  ring 5000ms  talk 60000ms  cause 16"},
         "101"},
        {"nobody picks up; an unknown caller, an \"s\" skipped, no cause",
         {{first("Newchannel", "CallerIDNum: <unknown>\r\n"), 0},
          {later("Newchannel", "1700000000.2", "Local/s@quolix-in-00000001;1", "Exten: s\r\n"), 10},
          {later("Newchannel", "1700000000.3", "PJSIP/102-0000001b", "Exten: 102\r\n"), 20},
          {later("Newstate", "1700000000.3", "PJSIP/102-0000001b", "ChannelStateDesc: Ring\r\n"), 1000},
          {later("Newstate", "1700000000.2", "Local/s@quolix-in-00000001;1", "ChannelStateDesc: Ringing\r\n"), 1500},
          {first("Hangup"), 21000}},
         {"ringing   1700000000.1  from unknown to 102",
          "ended     1700000000.1  from unknown to 102  nobody picked up  ring 20000ms  talk -  cause "}},
        {"a queue joined, left after 42 seconds, then abandoned",
         {{first("Newchannel", "CallerIDNum: 030999\r\n"), 0},
          {first("Newstate", "ChannelStateDesc: Up\r\n"), 500},
          {first("QueueCallerJoin", "Queue: 700\r\nCount: 1\r\n"), 1000},
          {first("QueueCallerLeave", "Queue: 700\r\nCount: 0\r\n"), 43000},
          {first("QueueCallerLeave", "Queue: 700\r\nCount: 0\r\n"), 44000},
          {first("QueueCallerAbandon", "Queue: 700\r\n"), 50000},
          {first("Hangup", "Cause: 16\r\n"), 50000}},
         {"ended     1700000000.1  from 030999 to 700  nobody picked up  ring -  talk -  cause 16"},
         std::nullopt,
         49000,
         true},
        {"a queue whose longest wait ran out: the dial plan says so after Asterisk's abandon",
         {{first("QueueCallerJoin", "Queue: 700\r\n"), 1000},
          {first("QueueCallerAbandon", "Queue: 700\r\n"), 31000},
          {first("QueueCallerLeave", "Queue: 700\r\n"), 31000},
          {first("UserEvent", "UserEvent: QuolixQueueTimeout\r\n"), 31010},
          {first("Hangup", "Cause: 16\r\n"), 35000}},
         {"ended     1700000000.1  from unknown to 700  nobody picked up  ring -  talk -  cause 16"},
         std::nullopt,
         30000,
         false},
        {"another user event leaves an abandon as it was",
         {{first("QueueCallerJoin", "Queue: 700\r\n"), 1000},
          {first("QueueCallerAbandon", "Queue: 700\r\n"), 6000},
          {first("UserEvent", "UserEvent: SomethingElse\r\n"), 6010}},
         {},
         std::nullopt,
         5000,
         true},
        {"a queue left after 42 seconds keeps its wait",
         {{first("QueueCallerJoin", "Queue: 700\r\n"), 1000}, {first("QueueCallerLeave", "Queue: 700\r\n"), 43000}},
         {},
         std::nullopt,
         42000},
        {"the hang-up of a phone that rang ends nothing",
         {{phone("Newstate", "ChannelStateDesc: Ringing\r\n"), 0}, {phone("Hangup", "Cause: 19\r\n"), 5000}},
         {"ringing   1700000000.1  from unknown to ?"}},
        {"an early bridge of the caller's side answers before the phone's names it",
         {{phone("Newchannel", "Exten: 101\r\n"), 0},
          {first("BridgeEnter"), 3000},
          {phone("BridgeEnter"), 3010},
          {first("Hangup", "Cause: 16\r\n"), 9000}},
         {"answered  1700000000.1  by unknown endpoint",
          "ended     1700000000.1  from unknown to 101  answered by a person  ring -  talk 6000ms  cause 16"},
         "101"},
        {"a channel never seen with a name leaves who answered as it was",
         {{phone("BridgeEnter"), 0},
          {"Event: BridgeEnter\r\nUniqueid: 1700000000.9\r\nLinkedid: 1700000000.1\r\n", 10}},
         {"answered  1700000000.1  by 101"},
         "101"},
        {"a trunk that answers a call out is nobody of the office's",
         {{first("Newchannel", "CallerIDNum: 101\r\nContext: quolix-internal\r\nExten: 0412345\r\n"), 0},
          {later("Newchannel", "1700000000.3", "PJSIP/delta-00000003", "Context: quolix-inbound\r\nExten: s\r\n"), 10},
          {later("BridgeEnter", "1700000000.3", "PJSIP/delta-00000003", "Context: quolix-inbound\r\n"), 2000},
          {first("Hangup", "Cause: 16\r\n"), 5000}},
         {"answered  1700000000.1  by unknown endpoint",
          "ended     1700000000.1  from 101 to 0412345  answered by a person  ring -  talk 3000ms  cause 16"},
         std::nullopt},
        {"a second ringing, on another channel, gives nothing",
         {{phone("Newstate", "ChannelStateDesc: Ringing\r\n"), 0},
          {later("Newstate", "1700000000.3", "PJSIP/102-0000001b", "ChannelStateDesc: Ringing\r\n"), 10},
          {phone("Newstate", "ChannelStateDesc: Ringing\r\n"), 20}},
         {"ringing   1700000000.1  from unknown to ?"}},
        {"a late bridge of another phone after the end replaces who answered without a second event",
         {{phone("BridgeEnter"), 0},
          {first("Hangup", "Cause: 16\r\n"), 100},
          {later("BridgeEnter", "1700000000.3", "PJSIP/102-0000001b", "Context: quolix-internal\r\n"), 200},
          {later("BridgeEnter", "1700000000.4", "PJSIP/trunk-name-00000004", "Context: quolix-inbound\r\n"), 300}},
         {"answered  1700000000.1  by 101",
          "ended     1700000000.1  from unknown to ?  answered by a person  ring -  talk 100ms  cause 16"},
         "102"},
        {"a caller back in the queue they left waits on: both stays count",
         {{first("QueueCallerJoin", "Queue: 700\r\n"), 1000},
          {first("QueueCallerLeave", "Queue: 700\r\n"), 4000},
          {first("QueueCallerJoin", "Queue: 700\r\n"), 7000},
          {first("QueueCallerAbandon", "Queue: 700\r\n"), 9000},
          {first("QueueCallerLeave", "Queue: 700\r\n"), 9000}},
         {},
         std::nullopt,
         5000,
         true},
        {"a wait in another queue adds to the call's",
         {{first("QueueCallerJoin", "Queue: 700\r\n"), 1000},
          {first("QueueCallerLeave", "Queue: 700\r\n"), 4000},
          {first("QueueCallerJoin", "Queue: 701\r\n"), 7000},
          {first("QueueCallerLeave", "Queue: 701\r\n"), 9000}},
         {},
         std::nullopt,
         5000},
    };
    // Rows are independent because the tracker and the collected lines are made anew for each. A
    // failed ASSERT leaves the whole test, so the rows after it do not run.
    for (const auto& c : cases) {
        CallTracker tracker;
        std::vector<std::string> lines;
        for (const auto& step : c.steps) {
            // Most messages only update the record and return nothing. An engaged result means
            // this message rang, answered or ended the call, and just those are collected.
            if (auto happening = track_call(tracker, parse_ami_message(step.text), step.at)) {
                EXPECT_EQ(happening->id, call_id) << c.name;
                // The placeholder matches no expected line, so a happening whose call cannot be
                // described shows up in the comparison below instead of being dropped.
                lines.push_back(describe_call_event(tracker, *happening).value_or("(no call)"));
            }
        }
        // Comparing the whole list also proves what must not happen: a second ringing or a second
        // answer would add a line and fail here.
        EXPECT_EQ(lines, c.lines) << c.name;
        // Asserted, not expected, because at() below throws when the call is not there. It also
        // shows that the channels' different unique ids did not split the call.
        ASSERT_EQ(tracker.calls.size(), 1u) << c.name;
        const TrackedCall& call = tracker.calls.at(call_id);
        // The first message of a call starts it, whatever its event. The rows that open with
        // QueueCallerJoin at 1000 start at 1000 without a Newchannel.
        EXPECT_EQ(call.started_at, c.steps.front().at) << c.name;
        EXPECT_EQ(call.answered_by, c.answered_by) << c.name;
        EXPECT_EQ(call.waited_ms, c.waited_ms) << c.name;
        EXPECT_EQ(call.abandoned, c.abandoned) << c.name;
    }
}

// Reads the fields themselves instead of the printed lines, and repeats several events with
// another value or time to show which of two wins: the first for the dialled number and the
// channel's answer, the latest for the queue and its entry.
TEST(CallTracker, KeepsWhatTheEventsSay) {
    CallTracker tracker;
    track_call(tracker, parse_ami_message(first("Newchannel", "CallerIDNum: 0301234\r\n")), 100);
    track_call(tracker, parse_ami_message(phone("Newchannel", "Exten: 101\r\n")), 110);
    // A second phone with its own number. It is recorded among the channels but does not take the
    // place of 101 as the dialled number.
    track_call(tracker, parse_ami_message(later("Newchannel", "1700000000.3", "PJSIP/102-0000001b", "Exten: 102\r\n")), 120);
    track_call(tracker, parse_ami_message(first("Newstate", "ChannelStateDesc: Up\r\n")), 200);
    // The same state again, 100 ms later. If the tracker overwrote the moment, channel_answered_at
    // would read 300 instead of 200.
    track_call(tracker, parse_ami_message(first("Newstate", "ChannelStateDesc: Up\r\n")), 300);
    track_call(tracker, parse_ami_message(first("QueueCallerJoin", "Queue: 700\r\n")), 400);
    // Joins a second queue with no leave from the first in between. Both joins come after a phone
    // has named 101, so neither queue becomes the dialled number.
    track_call(tracker, parse_ami_message(first("QueueCallerJoin", "Queue: 701\r\n")), 500);
    track_call(tracker, parse_ami_message(phone("Hangup", "Cause: 19\r\n")), 600);

    const TrackedCall& call = tracker.calls.at(call_id);
    EXPECT_EQ(call.from_number, "0301234");
    EXPECT_EQ(call.dialled, "101") << "the first number a later channel names stays";
    EXPECT_EQ(call.channel_answered_at, 200) << "the first answer of a channel counts";
    EXPECT_EQ(call.queue, "701");
    EXPECT_EQ(call.queue_joined_at, 500) << "the latest entry counts";
    // The one hang-up above was the phone's, and the caller's channel is still up, so the call
    // stays open.
    EXPECT_EQ(call.ended_at, std::nullopt);
    // The phone that hung up at 600 is still in the map, so channels lists the ones the call has
    // had, not the ones still up. The map stands in its own parentheses because the macro would
    // otherwise split its arguments at the commas.
    EXPECT_EQ(call.channels, (std::map<std::string, std::string>{{"1700000000.1", "PJSIP/telekom-00000001"},
                                                                  {"1700000000.2", "PJSIP/101-0000001a"},
                                                                  {"1700000000.3", "PJSIP/102-0000001b"}}));
}

// A call that goes on from one queue to another keeps each queue's share: the wait it spent
// there, whether an agent there took it, and whether the caller gave up there. The call's own
// wait is every share together, and its abandon is the last queue's.
TEST(CallTracker, ACallThroughSeveralQueuesKeepsEachQueuesShare) {
    // How a wait that runs out looks on the wire: Asterisk first reports an abandon and a leave at
    // the same moment, and 10 ms later the dial plan's event takes the abandon back. The order
    // matters, since the user event corrects a stay that is already marked as given up.
    const auto timed_out = [](const char* queue, EpochMs at) {
        const std::string named = std::string("Queue: ") + queue + "\r\n";
        return std::vector<Step>{{first("QueueCallerAbandon", named), at},
                                 {first("QueueCallerLeave", named), at},
                                 {first("UserEvent", "UserEvent: QuolixQueueTimeout\r\n"), at + 10}};
    };
    // The waits are worked from the join and leave times. In the first case 6000 - 1000 = 5000 in
    // 706 and 13100 - 6100 = 7000 in 707 make 12000; the 100 ms between the two queues belong to
    // neither.
    struct Case {
        const char* name;
        // A list of parts, so that the steps timed_out returns can stand between steps written out
        // by hand. The loop plays them one after the other as a single sequence.
        std::vector<std::vector<Step>> steps;
        // One entry per queue, in the order the call came to them; a return to the same queue adds
        // to its entry (3000 + 2000 = 5000 for 700). A queue nobody could take has an entry too,
        // though with no wait of its own.
        std::vector<QueueStay> stays;
        std::int64_t waited_ms;
        bool abandoned;
    } cases[] = {
        {"the first queue's wait runs out, the caller gives up in the second",
         {{{first("QueueCallerJoin", "Queue: 706\r\n"), 1000}},
          timed_out("706", 6000),
          {{first("QueueCallerJoin", "Queue: 707\r\n"), 6100},
           {first("QueueCallerAbandon", "Queue: 707\r\n"), 13100},
           {first("QueueCallerLeave", "Queue: 707\r\n"), 13100},
           {first("Hangup", "Cause: 16\r\n"), 13200}}},
         {{.queue = "706", .waited_ms = 5000}, {.queue = "707", .waited_ms = 7000, .abandoned = true}},
         12000,
         true},
        {"the first queue's wait runs out, an agent of the second answers",
         {{{first("QueueCallerJoin", "Queue: 706\r\n"), 1000}},
          timed_out("706", 6000),
          {{first("QueueCallerJoin", "Queue: 707\r\n"), 6100},
           {first("QueueCallerLeave", "Queue: 707\r\n"), 8100},
           {first("AgentConnect", "Queue: 707\r\nMemberName: 101\r\n"), 8100},
           {phone("BridgeEnter"), 8110},
           {first("Hangup", "Cause: 16\r\n"), 20000}}},
         {{.queue = "706", .waited_ms = 5000}, {.queue = "707", .waited_ms = 2000, .answered = true}},
         7000,
         false},
        {"answered in one queue, handed on into another and answered there",
         {{{first("QueueCallerJoin", "Queue: 701\r\n"), 0},
           {first("QueueCallerLeave", "Queue: 701\r\n"), 2000},
           {first("AgentConnect", "Queue: 701\r\n"), 2000},
           {phone("BridgeEnter"), 2010},
           {first("QueueCallerJoin", "Queue: 702\r\n"), 10000},
           {first("QueueCallerLeave", "Queue: 702\r\n"), 13000},
           {first("AgentConnect", "Queue: 702\r\n"), 13000}}},
         {{.queue = "701", .waited_ms = 2000, .answered = true}, {.queue = "702", .waited_ms = 3000, .answered = true}},
         5000,
         false},
        {"back in the queue after a refused call back: one queue, both stays",
         {{{first("QueueCallerJoin", "Queue: 700\r\n"), 1000},
           {first("QueueCallerLeave", "Queue: 700\r\n"), 4000},
           {first("QueueCallerJoin", "Queue: 700\r\n"), 7000},
           {first("QueueCallerAbandon", "Queue: 700\r\n"), 9000}}},
         {{.queue = "700", .waited_ms = 5000, .abandoned = true}},
         5000,
         true},
        {"the wait runs out into a queue nobody can take",
         {{{first("QueueCallerJoin", "Queue: 706\r\n"), 1000}},
          timed_out("706", 6000),
          {{first("UserEvent", "UserEvent: QuolixQueueNobody\r\nQueue: 721\r\n"), 6100}}},
         {{.queue = "706", .waited_ms = 5000}, {.queue = "721"}},
         5000,
         false},
    };
    for (const auto& c : cases) {
        CallTracker tracker;
        for (const auto& part : c.steps) {
            // The returned happenings are not looked at, because this test is about the record
            // alone. The tracker lives across the parts, so a later queue is added to what the
            // earlier ones left.
            for (const auto& step : part) track_call(tracker, parse_ami_message(step.text), step.at);
        }
        const TrackedCall& call = tracker.calls.at(call_id);
        // Compares whole stays, so a field a row does not name is checked against its default. A
        // stay that was wrongly marked answered or abandoned would fail here.
        EXPECT_EQ(call.queue_stays, c.stays) << c.name;
        EXPECT_EQ(call.waited_ms, c.waited_ms) << c.name;
        // An abandon in the first queue must not linger: a call whose wait ran out in 706 and was
        // answered in 707 ends with false.
        EXPECT_EQ(call.abandoned, c.abandoned) << c.name;
    }
}

// The dial plan's word that the call came back to a place it passed names that place.
TEST(CallTracker, ACallEndedByACircleSaysWhereItCameBack) {
    // Checks the field before and after the user event, so that its value is known to come from
    // the Place header and not from the dialled number, which is 671 as well.
    CallTracker tracker;
    track_call(tracker, parse_ami_message(first("Newchannel", "CallerIDNum: 204\r\nExten: 671\r\n")), 100);
    EXPECT_EQ(tracker.calls.at(call_id).circle, std::nullopt);
    track_call(tracker, parse_ami_message(first("UserEvent", "UserEvent: QuolixCircle\r\nPlace: 671\r\n")), 200);
    EXPECT_EQ(tracker.calls.at(call_id).circle, "671");
}

// A queue none of whose agents could take the call (all paused or away) is never joined, so
// Asterisk names no queue: the dial plan's word does, and a queue Asterisk named stays.
TEST(CallTracker, AQueueNobodyCouldTakeIsTheCallsQueue) {
    // Two trackers show both sides of the rule. The first call has no queue when the dial plan
    // names 721 and takes it; the second is already in 700.
    CallTracker tracker;
    track_call(tracker, parse_ami_message(first("Newchannel", "CallerIDNum: 204\r\nExten: 721\r\n")), 100);
    track_call(tracker, parse_ami_message(first("UserEvent", "UserEvent: QuolixQueueNobody\r\nQueue: 721\r\n")), 200);
    EXPECT_EQ(tracker.calls.at(call_id).queue, "721");
    // Nobody waited in 721, so there was nothing to give up, even though the caller was not
    // served.
    EXPECT_FALSE(tracker.calls.at(call_id).abandoned);

    CallTracker joined;
    track_call(joined, parse_ami_message(first("QueueCallerJoin", "Queue: 700\r\n")), 100);
    // The same event as above, but the call has joined 700 and not left it, so 721 does not
    // replace it.
    track_call(joined, parse_ami_message(first("UserEvent", "UserEvent: QuolixQueueNobody\r\nQueue: 721\r\n")), 200);
    EXPECT_EQ(joined.calls.at(call_id).queue, "700");
}

// A call that reaches nobody else (a queue that refused it, a trunk that was busy) was to the
// number its caller dialled; a later channel's number still wins when there is one.
TEST(CallTracker, ACallThatReachesNobodyElseKeepsTheNumberItsCallerDialled) {
    // Checks the number through the printed end line. The three cases are the ways it can come
    // out: the caller's own 701, "?" when the caller's extension is just "s", and 101 when a later
    // channel names a number after the caller dialled 20.
    struct Case {
        const char* name;
        std::vector<std::string> messages;
        std::string end_line;
    } cases[] = {
        {"a queue that turned the caller away",
         {first("Newchannel", "CallerIDNum: 204\r\nExten: 701\r\n"), first("Newstate", "ChannelStateDesc: Up\r\nExten: 701\r\n"),
          first("Hangup", "Cause: 16\r\n")},
         "ended     1700000000.1  from 204 to 701  nobody picked up  ring -  talk -  cause 16"},
        {"a context entered without a number",
         {first("Newchannel", "CallerIDNum: 204\r\nExten: s\r\n"), first("Hangup", "Cause: 16\r\n")},
         "ended     1700000000.1  from 204 to ?  nobody picked up  ring -  talk -  cause 16"},
        {"a phone that was rung",
         {first("Newchannel", "CallerIDNum: 204\r\nExten: 20\r\n"), phone("Newchannel", "Exten: 101\r\n"),
          first("Hangup", "Cause: 16\r\n")},
         "ended     1700000000.1  from 204 to 101  nobody picked up  ring -  talk -  cause 16"},
    };
    for (const auto& c : cases) {
        CallTracker tracker;
        std::optional<CallHappening> last;
        EpochMs at = 0;
        for (const auto& text : c.messages) {
            // The time moves on by 10 ms for each message, and `last` changes only when a message
            // gives a happening. With these messages that is the final hang-up, so `last` holds
            // the end of the call.
            if (auto happening = track_call(tracker, parse_ami_message(text), at += 10)) last = happening;
        }
        // Guards the dereference below: without any happening `last` would be empty.
        ASSERT_TRUE(last) << c.name;
        EXPECT_EQ(describe_call_event(tracker, *last), c.end_line) << c.name;
    }
}

// A call back begins with the dialer's Local channel into the queue: its channels name the queue,
// and only Asterisk's answer to the dialer's Originate (which has no linked id) names the number
// called back, once an agent took the call. That number is the call's.
TEST(CallTracker, ACallBackIsToTheNumberItCalledBack) {
    // The first half of the dialer's pair. Its unique id is call_id, so it is the channel the call
    // is filed under and the one the Originate answer points at.
    const std::string local_one = "Local/704@quolix-dial-00000003;1";
    // The answer has no Linkedid header, so the tracker can tie it to a call only through
    // Uniqueid. Its Exten, 201, is the number called back, while its CallerIDNum is the queue's
    // 704.
    const auto originated = [&](const std::string& response, const std::string& unique) {
        return "Event: OriginateResponse\r\nActionID: quolix-originate\r\nResponse: " + response + "\r\nChannel: " +
               local_one + "\r\nContext: quolix-internal\r\nExten: 201\r\nReason: 4\r\nUniqueid: " + unique +
               "\r\nCallerIDNum: 704\r\n";
    };
    // Plays one call back with the given answer in the sixth place, after the agent's bridge and
    // before the channel to 201 appears, and returns the finished tracker. Until the answer
    // arrives, 704 is the dialled number, so the result shows whether the answer replaced it.
    const auto call_back = [&](const std::string& answer) {
        CallTracker tracker;
        EpochMs at = 0;
        // The first channel's Exten is empty and names no number; the second half's 704 is the
        // first one that does.
        for (const std::string& text :
             {later("Newchannel", call_id, local_one, "CallerIDNum: 704\r\nExten: \r\n"),
              later("Newchannel", "1700000000.2", "Local/704@quolix-dial-00000003;2", "Exten: 704\r\n"),
              later("QueueCallerJoin", "1700000000.2", "Local/704@quolix-dial-00000003;2", "Queue: 704\r\n"),
              later("Newchannel", "1700000000.3", "PJSIP/207-0000000a", "Exten: 704\r\n"),
              later("BridgeEnter", "1700000000.3", "PJSIP/207-0000000a"), answer,
              later("Newchannel", "1700000000.4", "PJSIP/201-0000000b", "Exten: 201\r\n"),
              later("Hangup", call_id, local_one, "Cause: 16\r\n")}) {
            track_call(tracker, parse_ami_message(text), at += 10);
        }
        return tracker;
    };

    const CallTracker placed = call_back(originated("Success", call_id));
    const TrackedCall& call = placed.calls.at(call_id);
    // This is the exception to the rule that the first number a later channel names stays: a
    // successful Originate answer overrides the 704 that was already there.
    EXPECT_EQ(call.dialled, "201");
    EXPECT_EQ(call.queue, "704");
    EXPECT_EQ(placed.calls.size(), 1u) << "the answer makes no call of its own";

    // An answer that names a channel of no call, or a failure, changes nothing.
    for (const std::string& other : {originated("Success", "1700000099.9"), originated("Failure", call_id)}) {
        const CallTracker tracker = call_back(other);
        // An answer for the unknown id 1700000099.9 neither opens a call nor touches this one.
        EXPECT_EQ(tracker.calls.size(), 1u);
        // The last Newchannel carries Exten 201 in both runs, yet 704 stays. So the 201 in the
        // successful run comes from the Originate answer, not from that channel.
        EXPECT_EQ(tracker.calls.at(call_id).dialled, "704") << other;
    }
}

// A call back as Asterisk reports it: the Local pair's first half calls the customer through a
// trunk and is bridged with them; its second half waits in the queue. (A caller from outside that
// comes in as a Local pair is the same without the first half's dialling.) The customer hanging up
// ends the first half before the second reports the wait; an agent who answers is joined straight
// to the customer and both halves go while the call runs on. The record is the queue's either way.
TEST(CallTracker, ACallBackIsTheQueuesCallWhicheverHalfCarriesIt) {
    const std::string one = "Local/705@quolix-dial-00000001;1";
    const std::string two = "Local/705@quolix-dial-00000001;2";
    const std::string trunk = "PJSIP/delta-00000002";
    const std::string agent = "PJSIP/207-00000003";
    // Carries the call's own id. In both cases below this half hangs up while other channels are
    // still up, and that must not end the call.
    const auto half_one = [&](const std::string& event, const std::string& more = "") {
        return later(event, call_id, one, more);
    };
    // The half that stands in the queue, so the queue events come under its unique id while still
    // belonging to the same linked id.
    const auto half_two = [&](const std::string& event, const std::string& more = "") {
        return later(event, "1700000000.2", two, more);
    };
    // The inbound context marks the customer's trunk as outside the office, so a bridge with it is
    // not taken for an agent who answered.
    const auto customer = [&](const std::string& event, const std::string& more = "") {
        return later(event, "1700000000.3", trunk, "Context: quolix-inbound\r\n" + more);
    };
    const auto agents = [&](const std::string& event, const std::string& more = "") {
        return later(event, "1700000000.4", agent, "Context: quolix-internal\r\n" + more);
    };
    // The opening that both cases share. The Originate answer at 1005 names 0412345 as the number
    // called. The customer's bridge with the first half at 1030 gives no "answered" line, because
    // nobody of the office is on the call yet. The wait starts at 1500 and the ringing at 1520,
    // and the times expected below are measured from those two.
    const std::vector<Step> begin = {
        {half_one("Newchannel", "Context: quolix-dial\r\nExten: 705\r\n"), 1000},
        {half_two("Newchannel", "Context: quolix-dial\r\nExten: 705\r\n"), 1000},
        {"Event: OriginateResponse\r\nResponse: Success\r\nChannel: " + one +
             "\r\nContext: quolix-internal\r\nExten: 0412345\r\nUniqueid: " + call_id + "\r\n",
         1005},
        {customer("Newchannel", "Exten: s\r\n"), 1010},
        {half_one("DialBegin", "DestChannel: " + trunk + "\r\nDestUniqueid: 1700000000.3\r\n"), 1012},
        {customer("BridgeEnter"), 1030},
        {half_one("BridgeEnter"), 1030},
        {half_two("QueueCallerJoin", "Queue: 705\r\n"), 1500},
        {agents("Newchannel", "Exten: s\r\n"), 1510},
        {agents("Newstate", "ChannelStateDesc: Ringing\r\nExten: 705\r\n"), 1520},
    };
    // When the customer gives up, the wait is 5151 - 1500 = 3651, and the ring lasts until the
    // second half goes, 5170 - 1520 = 3650. When the agent answers at 4542, the wait is 4540 -
    // 1500 = 3040, the ring 4542 - 1520 = 3022 and the talk 9545 - 4542 = 5003.
    struct Case {
        const char* name;
        std::vector<Step> rest;
        std::vector<std::string> lines;
        std::optional<std::string> answered_by;
        std::optional<EpochMs> answered_at;
        // The last hang-up of the sequence, not the first. The first half goes at 5150 or 4551,
        // and an end taken from it would cut off the queue's abandon in one case and the whole
        // talk in the other.
        EpochMs ended_at;
        std::optional<std::int64_t> waited_ms;
        bool abandoned;
    } cases[] = {
        {"the customer gives up waiting",
         {{half_one("Hangup", "Cause: 16\r\n"), 5150},
          {half_two("QueueCallerAbandon", "Queue: 705\r\n"), 5151},
          {half_two("QueueCallerLeave", "Queue: 705\r\n"), 5151},
          {customer("Hangup", "Cause: 16\r\n"), 5160},
          {agents("Hangup", "Cause: 26\r\n"), 5165},
          {half_two("Hangup", "Cause: 16\r\n"), 5170}},
         {"ringing   1700000000.1  from unknown to 0412345",
          "ended     1700000000.1  from unknown to 0412345  nobody picked up  ring 3650ms  talk -  cause 16"},
         std::nullopt,
         std::nullopt,
         5170,
         3651,
         true},
        {"an agent answers after three seconds, and they talk for five",
         {{half_two("QueueCallerLeave", "Queue: 705\r\n"), 4540},
          {half_two("AgentConnect", "Queue: 705\r\nDestChannel: " + agent + "\r\nDestContext: quolix-internal\r\n"),
           4541},
          {agents("BridgeEnter"), 4542},
          {half_two("BridgeEnter"), 4542},
          {customer("BridgeEnter"), 4550},
          {half_one("Hangup", "Cause: 16\r\n"), 4551},
          {half_two("Hangup", "Cause: 16\r\n"), 4552},
          {agents("Hangup", "Cause: 16\r\n"), 9541},
          {customer("Hangup", "Cause: 16\r\n"), 9545}},
         {"ringing   1700000000.1  from unknown to 0412345", "answered  1700000000.1  by 207",
          "ended     1700000000.1  from unknown to 0412345  answered by a person  ring 3022ms  talk 5003ms  cause 16"},
         "207",
         4542,
         9545,
         3040,
         false},
    };
    for (const auto& c : cases) {
        CallTracker tracker;
        std::vector<std::string> lines;
        // A copy, since the case's own steps are appended to it and the shared opening has to stay
        // as it is for the next case.
        std::vector<Step> steps = begin;
        steps.insert(steps.end(), c.rest.begin(), c.rest.end());
        for (const auto& step : steps) {
            if (auto happening = track_call(tracker, parse_ami_message(step.text), step.at)) {
                lines.push_back(describe_call_event(tracker, *happening).value_or("(no call)"));
            }
        }
        // The list holds a single "ended" line, so the earlier hang-ups of the halves and the
        // agent gave no event of their own.
        EXPECT_EQ(lines, c.lines) << c.name;
        const TrackedCall& call = tracker.calls.at(call_id);
        EXPECT_EQ(call.answered_by, c.answered_by) << c.name;
        EXPECT_EQ(call.human_answered_at, c.answered_at) << c.name;
        EXPECT_EQ(call.ended_at, c.ended_at) << c.name;
        EXPECT_EQ(call.waited_ms, c.waited_ms) << c.name;
        EXPECT_EQ(call.abandoned, c.abandoned) << c.name;
        EXPECT_EQ(call.queue, "705") << c.name;
        // The queue join at 1500 leaves the number from the Originate answer in place, unlike a
        // plain call into a queue, which becomes a call to the queue.
        EXPECT_EQ(call.dialled, "0412345") << c.name;
    }
}

// A queue's call is to the queue, whichever way it came in and whether or not an agent rang.
TEST(CallTracker, AQueuesCallIsToTheQueue) {
    // The caller dialled the long outside number, yet the call is expected to be to 701. Joining
    // the queue therefore replaces a number that only the caller's own channel has named.
    const std::string trunk = first("Newchannel", "CallerIDNum: 0301234\r\nExten: 4930555001\r\n");
    const std::string joined = first("QueueCallerJoin", "Queue: 701\r\n");
    // A queue member's phone rings with the queue's number as its extension. With or without this
    // message the call has to come out the same.
    const std::string agent_rang = phone("Newstate", "ChannelStateDesc: Ringing\r\nExten: 701\r\n");
    const std::string hung_up = first("Hangup", "Cause: 16\r\n");
    // A caller from outside that comes in as a Local pair: its second half runs the dial plan.
    const std::string local_one = "Local/4930555001@quolix-inbound-00000001;1";
    const std::string local_two = "Local/4930555001@quolix-inbound-00000001;2";
    // Takes the channel before the unique id, the other way round from later(), and swaps them
    // when it passes them on. Both are strings, so a mixed-up call would compile.
    const auto half = [&](const std::string& event, const std::string& channel, const std::string& unique,
                          const std::string& more) { return later(event, unique, channel, more); };
    struct Case {
        const char* name;
        std::vector<std::string> messages;
    } cases[] = {
        {"from a trunk, nobody rang", {trunk, joined, hung_up}},
        {"from a trunk, an agent rang", {trunk, joined, phone("Newchannel", "Exten: s\r\n"), agent_rang, hung_up}},
        {"a Local caller, nobody rang",
         {half("Newchannel", local_one, call_id, "Exten: 4930555001\r\n"),
          half("Newchannel", local_two, "1700000000.5", "Exten: 4930555001\r\n"),
          half("QueueCallerJoin", local_two, "1700000000.5", "Queue: 701\r\n"),
          half("Hangup", local_one, call_id, "Cause: 16\r\n"),
          half("Hangup", local_two, "1700000000.5", "Cause: 16\r\n")}},
    };
    for (const auto& c : cases) {
        CallTracker tracker;
        EpochMs at = 0;
        for (const auto& text : c.messages) track_call(tracker, parse_ami_message(text), at += 10);
        // In the Local case the extension is first named by both halves and the join comes from
        // the second, and the result is still the queue.
        EXPECT_EQ(tracker.calls.at(call_id).dialled, "701") << c.name;
        // Checks just that the call has ended, since the invented times, 10 ms apart, carry no
        // meaning here.
        EXPECT_TRUE(tracker.calls.at(call_id).ended_at) << c.name;
    }
}

// The moments of a call are the ones Asterisk stamped on its events, not when they were read: a
// reader that stalled reads them late.
TEST(CallTracker, ACallHappenedWhenAsteriskSaysItDid) {
    // Seconds with an optional fraction become milliseconds, and the fraction is read as decimal:
    // .25 gives 250 and .2 gives 200, not 2. A stamp that is no number, is negative or is not
    // there falls back to the time passed to track_call.
    struct Case {
        // A whole header line with its line end, or an empty string for a message without the
        // header.
        const char* stamp;
        EpochMs want;
    } cases[] = {
        {"Timestamp: 1700000005.250000\r\n", 1700000005250},
        {"Timestamp: 1700000005\r\n", 1700000005000},
        {"Timestamp: 1700000005.2\r\n", 1700000005200},
        {"Timestamp: soon\r\n", 1800000000000},
        {"Timestamp: -5.5\r\n", 1800000000000},
        {"", 1800000000000},
    };
    for (const auto& c : cases) {
        CallTracker tracker;
        // The time passed in lies far from the stamps in the table, so the result shows which of
        // the two was used.
        track_call(tracker, parse_ami_message(first("Newchannel", c.stamp)), 1800000000000);
        // The end is checked as well as the start, because both moments have to come from the same
        // clock for a duration between them to make sense.
        track_call(tracker, parse_ami_message(first("Hangup", c.stamp)), 1800000000000);
        EXPECT_EQ(tracker.calls.at(call_id).started_at, c.want) << c.stamp;
        EXPECT_EQ(tracker.calls.at(call_id).ended_at, c.want) << c.stamp;
    }
}

// The linked id is the key a call is filed under, so a message without one has nowhere to go. An
// empty Linkedid header counts the same as none, and a Response is no event of a call.
TEST(CallTracker, MessagesWithoutALinkedIdMakeNoCall) {
    CallTracker tracker;
    const char* messages[] = {
        "",
        "Event: Newstate\r\nUniqueid: 1\r\nChannelStateDesc: Ringing\r\n",
        "Event: Newstate\r\nUniqueid: 1\r\nLinkedid:\r\nChannelStateDesc: Ringing\r\n",
        "Response: Success\r\nMessage: Authentication accepted\r\n",
    };
    for (const char* text : messages) {
        EXPECT_EQ(track_call(tracker, parse_ami_message(text), 0), std::nullopt) << text;
    }
    // Checked before the next message, which does make a call.
    EXPECT_TRUE(tracker.calls.empty());
    // Any event with a linked id makes the call, even one the tracker does nothing else with.
    EXPECT_EQ(track_call(tracker, parse_ami_message("Event: VarSet\r\nLinkedid: 9\r\n"), 5), std::nullopt);
    EXPECT_EQ(tracker.calls.at("9").started_at, 5);
}

TEST(CallTracker, PrintsTheLineOfAKnownCallOnly) {
    CallTracker tracker;
    // Produces a real happening to print. As this is the call's first message, the line has
    // neither a caller nor a dialled number to show.
    auto ringing = track_call(tracker, parse_ami_message(phone("Newstate", "ChannelStateDesc: Ringing\r\n")), 0);
    // Stops the test before the dereferences below if nothing rang.
    ASSERT_TRUE(ringing);
    ::testing::internal::CaptureStdout();
    log_call_event(tracker, *ringing);
    // A happening whose id the tracker does not hold, as could be left over once a call was let
    // go. It has to print nothing at all.
    log_call_event(tracker, CallHappening{CallEventKind::ended, "no-such-call"});
    // Ends the capture and compares the whole output, so one line with one line feed is all that
    // the two calls may have written.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ringing   1700000000.1  from unknown to ?\n");
}

// Old calls are dropped while track_call handles a later message, so the test sends one at each
// moment it wants to check. Ended and open calls have separate limits, and the times are built
// from the tracker's own constants, so changing a limit does not break the test.
TEST(CallTracker, LetsGoOfCallsLongAfterTheyEnded) {
    using std::chrono::milliseconds;
    constexpr EpochMs start = 1'700'000'000'000;
    CallTracker tracker;
    // A hang-up as the first message both opens and ends the call, which is the shortest way to an
    // ended record.
    track_call(tracker, parse_ami_message("Event: Hangup\r\nUniqueid: ended\r\nLinkedid: ended\r\n"), start);
    track_call(tracker, parse_ami_message("Event: Newchannel\r\nUniqueid: open\r\nLinkedid: open\r\n"), start);
    // Adding the sweep interval to the limit makes sure that a sweep is due and that the ended
    // call is already past its limit when it runs.
    const EpochMs after_an_hour = start + ended_call_kept.count() + tracker_sweep_every.count();
    track_call(tracker, parse_ami_message("Event: Newchannel\r\nUniqueid: new\r\nLinkedid: new\r\n"), after_an_hour);
    EXPECT_FALSE(tracker.calls.contains("ended"));
    EXPECT_TRUE(tracker.calls.contains("open")) << "a call still open stays for a day";
    const EpochMs after_a_day = start + open_call_kept.count() + tracker_sweep_every.count();
    // This message triggers the second sweep. "new" began at after_an_hour, so its age is now
    // open_call_kept minus ended_call_kept. That is below the limit for open calls, and it stays
    // while "open" goes.
    track_call(tracker, parse_ami_message("Event: Newchannel\r\nUniqueid: new\r\nLinkedid: new\r\n"), after_a_day);
    EXPECT_FALSE(tracker.calls.contains("open"));
    EXPECT_TRUE(tracker.calls.contains("new"));
}

namespace handed {

// The channels of an attended transfer as the real Asterisk reported them: a caller from outside
// (`caller`), the agent's phone that took the call (`agent`), the agent's second line (`line`, a
// call of its own), and the colleague's phone that line reached (`colleague`).
constexpr const char* caller_id = "1797471017.0";
// Its own linked id makes the second line a separate TrackedCall until the transfer ties the two
// together, so these tests expect two calls.
constexpr const char* line_id = "1797471017.2";
const std::string caller_channel = "PJSIP/explore-00000000";
// The agent's two channels belong to the same endpoint, 203, and differ just in the suffix. The
// ids, not the endpoint, tell the first call from the line.
const std::string agent_channel = "PJSIP/203-00000001";
const std::string line_channel = "PJSIP/203-00000002";
const std::string colleague_channel = "PJSIP/204-00000003";

// Unlike the builders above, this one takes the linked id too, since a transfer has channels whose
// linked id changes on the way.
std::string event(const std::string& name, const std::string& channel, const std::string& unique,
                  const std::string& linked, const std::string& more = "") {
    return "Event: " + name + "\r\nChannel: " + channel + "\r\nUniqueid: " + unique + "\r\nLinkedid: " + linked +
           "\r\n" + more;
}
std::string caller(const std::string& name, const std::string& more = "") {
    return event(name, caller_channel, caller_id, caller_id, more);
}
// Filed under the caller's linked id, so the agent's bridge answers the caller's call and not the
// line.
std::string agent(const std::string& name, const std::string& more = "") {
    return event(name, agent_channel, "1797471017.1", caller_id, "Context: quolix-internal\r\n" + more);
}
// Unique and linked id are the same, as with the caller, so the line's own hang-up ends the line's
// call.
std::string line(const std::string& name, const std::string& more = "") {
    return event(name, line_channel, line_id, line_id, "Context: quolix-internal\r\n" + more);
}
// The colleague's phone, made by the line: its events name the line's linked id.
std::string colleague(const std::string& name, const std::string& more = "") {
    return event(name, colleague_channel, "1797471017.3", line_id, "Context: quolix-internal\r\n" + more);
}

// Asterisk's AttendedTransfer: `destination` "App" when the line still waited or rang (it ran an
// application, outside any bridge), "Link" when the colleague had answered it.
std::string attended_transfer(const std::string& destination) {
    // Decides which headers are written. A line that still waits is in no bridge and has no one on
    // its far side, so the "App" form has neither OrigBridgeUniqueid nor the Transferee headers.
    const bool answered = destination != "App";
    // The linked ids stand under role names and there is no plain Linkedid, so the message belongs
    // to two calls at once. The line is the original transferer, the agent's first channel the
    // second transferer, and the caller the transfer target.
    return "Event: AttendedTransfer\r\nResult: Success\r\n"
           "OrigTransfererChannel: " + line_channel + "\r\nOrigTransfererUniqueid: " + line_id +
           "\r\nOrigTransfererLinkedid: " + line_id + "\r\n" +
           (answered ? "OrigBridgeUniqueid: b2\r\n" : "") +
           "SecondTransfererChannel: " + agent_channel + "\r\nSecondTransfererUniqueid: 1797471017.1\r\n"
           "SecondTransfererLinkedid: " + caller_id + "\r\nSecondBridgeUniqueid: b1\r\n" +
           (answered ? "TransfereeChannel: " + colleague_channel + "\r\nTransfereeUniqueid: 1797471017.3\r\n"
                       "TransfereeLinkedid: " + line_id + "\r\n"
                     : "") +
           "TransferTargetChannel: " + caller_channel + "\r\nTransferTargetUniqueid: " + caller_id +
           "\r\nTransferTargetLinkedid: " + caller_id + "\r\nDestType: " + destination + "\r\n";
}

// The caller comes in to queue 761, the agent answers, and dials queue 762 on a second line,
// where the colleague's phone rings.
std::vector<Step> answered_then_asking() {
    // Sets the moments the expectations use: the caller waits 51 - 20 = 31 ms in 761 and the phone
    // rings 55 - 26 = 29 ms before the agent's bridge. The line joins 762 at 148 and its phone
    // rings from 155, so it is still unanswered when the list ends.
    return {
        {caller("Newchannel", "CallerIDNum: 4917600000761\r\nContext: quolix-inbound\r\nExten: 4930555761\r\n"), 0},
        {caller("QueueCallerJoin", "Queue: 761\r\n"), 20},
        {agent("Newchannel", "Exten: s\r\n"), 22},
        {agent("Newstate", "ChannelStateDesc: Ringing\r\nExten: 761\r\n"), 26},
        {caller("QueueCallerLeave", "Queue: 761\r\n"), 51},
        {caller("AgentConnect", "Queue: 761\r\n"), 54},
        {agent("BridgeEnter"), 55},
        {caller("BridgeEnter"), 55},
        {line("Newchannel", "CallerIDNum: 203\r\nExten: 762\r\n"), 133},
        {line("QueueCallerJoin", "Queue: 762\r\n"), 148},
        {colleague("Newchannel", "Exten: s\r\n"), 151},
        {colleague("Newstate", "ChannelStateDesc: Ringing\r\nExten: 762\r\n"), 155},
    };
}

// The colleague answers the line, the agent links the caller to it, and the colleague hands the
// caller's side of the link on, back into the first queue, where the colleague's phone rings.
std::vector<Step> linked_back_into_the_first_queue() {
    // The line is answered at 1097, after a wait of 1087 - 148 = 939 ms and a ring of 1097 - 155 =
    // 942 ms. The Local pair then joins the two calls: its second half moves to the caller's
    // linked id at 2642, while the first keeps the line's. The queue join at 4148 therefore
    // arrives under the line's id although it is the caller who waits.
    return {
        {colleague("Newstate", "ChannelStateDesc: Up\r\n"), 1086},
        {line("QueueCallerLeave", "Queue: 762\r\n"), 1087},
        {line("AgentConnect", "Queue: 762\r\n"), 1092},
        {colleague("BridgeEnter"), 1097},
        {line("BridgeEnter"), 1097},
        {event("Newchannel", "Local/_attended@transfer-00000000;1", "1797471017.4", line_id,
               "Context: transfer\r\nExten: _attended\r\n"),
         2137},
        {event("Newchannel", "Local/_attended@transfer-00000000;2", "1797471017.5", line_id,
               "Context: transfer\r\nExten: _attended\r\n"),
         2137},
        {event("BridgeEnter", "Local/_attended@transfer-00000000;2", "1797471017.5", caller_id), 2642},
        {event("BridgeEnter", "Local/_attended@transfer-00000000;1", "1797471017.4", line_id), 2642},
        {attended_transfer("Link"), 2643},
        {line("Hangup", "Cause: 16\r\n"), 2646},
        {agent("Hangup", "Cause: 16\r\n"), 2648},
        // The colleague hands the caller's side of the link on, back into the first queue.
        {colleague("Hangup", "Cause: 16\r\n"), 4140},
        {event("QueueCallerJoin", "Local/_attended@transfer-00000000;1", "1797471017.4", line_id,
               "Queue: 761\r\nContext: quolix-wait\r\n"),
         4148},
        {event("Newchannel", "PJSIP/203-00000004", "1797471017.6", line_id, "Context: quolix-internal\r\nExten: s\r\n"),
         4151},
    };
}

// `steps`, then `more`.
std::vector<Step> then(std::vector<Step> steps, const std::vector<Step>& more) {
    // `steps` is taken by value, so appending changes this function's copy and the caller's list
    // stays as it was.
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// Holds expectations for both calls, because a transfer can go wrong on either side: a stay may be
// missing from the caller's call or be left behind on the line's.
struct HandedOnCase {
    const char* name;
    std::vector<Step> rest;
    std::vector<std::string> lines;  // the call lines after the agent's second line rang
    // The caller's call afterwards.
    std::optional<std::string> answered_by;
    // A stay on the line counts for the caller from the transfer on, not from the line's own join:
    // 2208 - 174 = 2034 in the first case, where the line had joined at 148.
    std::vector<QueueStay> stays;
    std::optional<std::string> queue;
    bool abandoned;
    // The line: its queue stays (none once the caller took it over) and whose it became.
    std::vector<QueueStay> line_stays;
    // The caller's id when the transfer came before an answer on the line. It is empty when the
    // colleague had answered first, since the line was then a real call of its own and keeps its
    // queue stay.
    std::optional<std::string> taken_over_by;
    std::optional<EpochMs> line_answered_at;
};

// An attended transfer follows the caller: whatever happens on the line the caller was joined to
// is the caller's call from then on, and a line the caller took over before anybody answered it
// keeps no queue. Each sequence is the one the real Asterisk 22 sent.
TEST(CallTracker, FollowsTheCallerAcrossAnAttendedTransfer) {
    // What answered_then_asking gives in every case. Keeping these lines apart lets a row list
    // just what its own steps add.
    const std::vector<std::string> first_lines = {
        "ringing   1797471017.0  from 4917600000761 to 761",
        "answered  1797471017.0  by 203",
        "ringing   1797471017.2  from 203 to 762",
    };
    // In the two cases that return to 761, the caller's stays there add up: 31 from the start and
    // 6189 - 4148 = 2041 later make 2072. In the last case the abandon is reported at 6192, after
    // the caller hung up at 6189, and the wait still stops at 6189. The stay is both answered and
    // abandoned, because the agent took the caller the first time and nobody did the second.
    const HandedOnCase cases[] = {
        {"joined while the line waits in a queue, where the colleague answers",
         {{attended_transfer("App"), 174},
          {line("Hangup", "Cause: 16\r\n"), 179},
          {agent("Hangup", "Cause: 16\r\n"), 181},
          {colleague("Newstate", "ChannelStateDesc: Up\r\n"), 2207},
          {caller("QueueCallerLeave", "Queue: 762\r\nContext: quolix-wait\r\n"), 2208},
          {caller("AgentConnect", "Queue: 762\r\n"), 2213},
          {colleague("BridgeEnter"), 2214},
          {caller("BridgeEnter"), 2214},
          {caller("Hangup", "Cause: 16\r\n"), 10000}},
         {"ended     1797471017.2  from 203 to 762  nobody picked up  ring 24ms  talk -  cause 16",
          "ended     1797471017.0  from 4917600000761 to 761  answered by a person  ring 29ms  talk 9945ms  cause 16"},
         "204",
         {{.queue = "761", .waited_ms = 31, .answered = true}, {.queue = "762", .waited_ms = 2034, .answered = true}},
         "762",
         false,
         {},
         caller_id,
         std::nullopt},
        {"joined while the line waits in a queue, where the caller gives up",
         {{attended_transfer("App"), 174},
          {line("Hangup", "Cause: 16\r\n"), 179},
          {agent("Hangup", "Cause: 16\r\n"), 181},
          {caller("HangupRequest"), 14173},
          {caller("QueueCallerAbandon", "Queue: 762\r\nContext: quolix-wait\r\n"), 14174},
          {caller("QueueCallerLeave", "Queue: 762\r\nContext: quolix-wait\r\n"), 14174},
          {colleague("Hangup", "Cause: 0\r\n"), 14175},
          {caller("Hangup", "Cause: 16\r\n"), 14176}},
         {"ended     1797471017.2  from 203 to 762  nobody picked up  ring 24ms  talk -  cause 16",
          "ended     1797471017.0  from 4917600000761 to 761  answered by a person  ring 29ms  talk 14121ms  cause 16"},
         "203",
         {{.queue = "761", .waited_ms = 31, .answered = true}, {.queue = "762", .waited_ms = 14000, .abandoned = true}},
         "762",
         true,
         {},
         caller_id,
         std::nullopt},
        {"joined after the colleague answered, who sends the caller back into the first queue, where they give up",
         then(linked_back_into_the_first_queue(),
              {{event("QueueCallerAbandon", "Local/_attended@transfer-00000000;1", "1797471017.4", line_id,
                      "Queue: 761\r\nContext: quolix-wait\r\n"),
                6189},
               {caller("Hangup", "Cause: 16\r\n"), 6192}}),
         {"answered  1797471017.2  by 204",
          "ended     1797471017.2  from 203 to 762  answered by a person  ring 942ms  talk 1549ms  cause 16",
          "ended     1797471017.0  from 4917600000761 to 761  answered by a person  ring 29ms  talk 6137ms  cause 16"},
         "204",
         {{.queue = "761", .waited_ms = 2072, .answered = true, .abandoned = true}},
         "761",
         true,
         {{.queue = "762", .waited_ms = 939, .answered = true}},
         std::nullopt,
         1097},
        // Asterisk reports the caller's own hang-up before the queue's word on the stay their side
        // of the link had there: the call ends when the caller hung up, given up in the queue.
        {"as before, with the caller's hang-up reported before the give-up",
         then(linked_back_into_the_first_queue(),
              {{caller("Hangup", "Cause: 16\r\n"), 6189},
               {event("Hangup", "Local/_attended@transfer-00000000;2", "1797471017.5", caller_id, "Cause: 16\r\n"), 6190},
               {event("QueueCallerAbandon", "Local/_attended@transfer-00000000;1", "1797471017.4", line_id,
                      "Queue: 761\r\nContext: quolix-wait\r\n"),
                6192},
               {event("Hangup", "Local/_attended@transfer-00000000;1", "1797471017.4", line_id, "Cause: 16\r\n"), 6193}}),
         {"answered  1797471017.2  by 204",
          "ended     1797471017.2  from 203 to 762  answered by a person  ring 942ms  talk 1549ms  cause 16",
          "ended     1797471017.0  from 4917600000761 to 761  answered by a person  ring 29ms  talk 6134ms  cause 16"},
         "204",
         {{.queue = "761", .waited_ms = 2072, .answered = true, .abandoned = true}},
         "761",
         true,
         {{.queue = "762", .waited_ms = 939, .answered = true}},
         std::nullopt,
         1097},
    };
    for (const auto& c : cases) {
        CallTracker tracker;
        std::vector<std::string> lines;
        std::vector<Step> steps = answered_then_asking();
        steps.insert(steps.end(), c.rest.begin(), c.rest.end());
        for (const auto& step : steps) {
            if (auto happening = track_call(tracker, parse_ami_message(step.text), step.at)) {
                lines.push_back(describe_call_event(tracker, *happening).value_or("(no call)"));
            }
        }
        std::vector<std::string> want = first_lines;
        want.insert(want.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(lines, want) << c.name;
        // The caller's call and the line. The Local halves and the transfer message itself must
        // not open a third.
        ASSERT_EQ(tracker.calls.size(), 2u) << c.name;
        const TrackedCall& call = tracker.calls.at(caller_id);
        EXPECT_EQ(call.answered_by, c.answered_by) << c.name;
        // The colleague may replace who answered, but not when: talk is counted from the first
        // answer, so the last moment minus 55 gives the 9945, 14121, 6137 and 6134 ms above.
        EXPECT_EQ(call.human_answered_at, 55) << c.name << ": the agent's answer stays the call's";
        EXPECT_EQ(call.queue_stays, c.stays) << c.name;
        EXPECT_EQ(call.queue, c.queue) << c.name;
        EXPECT_EQ(call.abandoned, c.abandoned) << c.name;
        const TrackedCall& taken = tracker.calls.at(line_id);
        EXPECT_EQ(taken.queue_stays, c.line_stays) << c.name;
        EXPECT_EQ(taken.taken_over_by, c.taken_over_by) << c.name;
        EXPECT_EQ(taken.human_answered_at, c.line_answered_at) << c.name;
        // A line taken over before an answer gives up its queue and its wait as well as its stays;
        // otherwise the same wait would be counted in two calls.
        if (c.taken_over_by) {
            EXPECT_EQ(taken.queue, std::nullopt) << c.name;
            EXPECT_EQ(taken.waited_ms, std::nullopt) << c.name;
        }
        for (const auto& [id, tracked] : tracker.calls) {
            // Checked for both calls, as an answer recorded after the end would make the talk
            // negative. A call with no talk counts as 0 and passes.
            EXPECT_GE(talk_ms(tracked).value_or(0), 0) << c.name << ", " << id;
        }
    }
}

// The Manager's Redirect of a caller waiting in a queue is reported as an abandon, with the
// caller already in the place they were sent to: no give-up. A caller who hangs up, or whose
// wait runs out, is in the queue's routine when Asterisk reports it.
TEST(CallTracker, ACallerRedirectedOutOfAQueueDidNotGiveUp) {
    // Only the context of the abandon differs between the rows. A context other than the queue's
    // own routine means the caller was moved; an empty one tells nothing and still counts as a
    // give-up.
    struct Case {
        const char* context;
        bool abandoned;
    } cases[] = {{"quolix-dial", false}, {"quolix-internal", false}, {"quolix-wait", true}, {"", true}};
    for (const auto& c : cases) {
        CallTracker tracker;
        track_call(tracker, parse_ami_message(caller("QueueCallerJoin", "Queue: 761\r\nContext: quolix-wait\r\n")), 1000);
        // Asterisk names the same event for a redirect and a give-up, so the Context header, where
        // the caller's channel is at that moment, is what separates them.
        track_call(tracker,
                   parse_ami_message(caller("QueueCallerAbandon", "Queue: 761\r\nContext: " + std::string(c.context) +
                                                                      "\r\nExten: 204\r\n")),
                   3000);
        const TrackedCall& call = tracker.calls.at(caller_id);
        EXPECT_EQ(call.abandoned, c.abandoned) << c.context;
        // The wait of 3000 - 1000 = 2000 is kept for a redirected caller too; just the abandoned
        // mark depends on the context.
        EXPECT_EQ(call.queue_stays, (std::vector<QueueStay>{{.queue = "761", .waited_ms = 2000, .abandoned = c.abandoned}}))
            << c.context;
        EXPECT_EQ(call.waited_ms, 2000) << c.context;
    }
}

// A call that ended without anybody answering it is not answered by a phone bridged later: a
// record never has its answer after its end.
TEST(CallTracker, NobodyAnswersACallAfterItsEnd) {
    CallTracker tracker;
    track_call(tracker, parse_ami_message(line("Newchannel", "CallerIDNum: 203\r\nExten: 762\r\n")), 0);
    track_call(tracker, parse_ami_message(colleague("Newchannel", "Exten: s\r\n")), 10);
    track_call(tracker, parse_ami_message(colleague("Newstate", "ChannelStateDesc: Ringing\r\n")), 20);
    // Ends the call at 50 while the colleague's phone is still ringing and nobody has answered.
    track_call(tracker, parse_ami_message(line("Hangup", "Cause: 16\r\n")), 50);
    // The bridge at 2000 gives no happening. A call that was already answered behaves differently:
    // there a bridge after the end may still change who answered, as the first table shows, but
    // not when.
    EXPECT_EQ(track_call(tracker, parse_ami_message(colleague("BridgeEnter")), 2000), std::nullopt);
    const TrackedCall& call = tracker.calls.at(line_id);
    EXPECT_EQ(call.human_answered_at, std::nullopt);
    EXPECT_EQ(call.answered_by, std::nullopt);
    // Empty, not zero or a negative number: with no answer there is no talk to measure.
    EXPECT_EQ(talk_ms(call), std::nullopt);
}

}  // namespace handed

}  // namespace
}  // namespace quolix::calls
