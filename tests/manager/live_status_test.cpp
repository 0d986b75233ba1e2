/*
 * Checks the live picture of the call queues that is folded together from manager events.
 * `parse_ami_message` splits a message, `update_live_status` applies it to a `LiveStatus` and says
 * whether it had any effect. That status holds two tables, callers waiting by queue and member
 * states by queue and member name. The lookups, the presence rule and the list of queues where
 * callers wait for nobody are all derived from these two, and `SharedLiveStatus` puts both behind
 * one lock for use from several threads.
 */
#include "core/live_status.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace quolix {
namespace {

using Members = std::map<std::pair<std::string, std::string>, QueueMemberState>;
using Waiting = std::unordered_map<std::string, std::int64_t>;

struct FoldCase {
    const char* name;
    // Each message as the manager sends it, and whether folding it changes the live state.
    std::vector<std::pair<std::string, bool>> messages;
    // Both tables as they stand after the last message, not after each one.
    Waiting waiting;
    Members members;
};

// The flag beside a message means that it was applied, not that a value differs: the same
// QueueMemberStatus sent twice gives true both times. A member's name comes from MemberName, then
// Name, then the interface, and an empty field falls through to the next. "PJSIP/101" and
// "PJSIP/101-0001" both give 101, while "nothing-here" names nobody and the message is dropped. A
// removal counts only if queue and member are both known.
TEST(LiveStatus, FoldsQueueEvents) {
    // Counts are signed 64-bit numbers: 9223372036854775808 is one too large and leaves the old 5
    // in place, -9223372036854775808 just fits, and "+6" reads as 6. A status has to fit in 8
    // bits: 255 is kept, while 256 and -1 become 0 and the message still applies. So a bad count
    // is ignored, but a bad status overwrites.
    const FoldCase cases[] = {
        {"callers join and leave",
         {{"Event: QueueCallerJoin\nQueue: 700\nCount: 3\n", true}, {"Event: QueueCallerLeave\nQueue: 700\nCount: 2\n", true}},
         {{"700", 2}},
         {}},
        {"queue parameters set the count; without calls nothing changes",
         {{"Event: QueueParams\nQueue: 700\nCalls: 4\n", true}, {"Event: QueueParams\nQueue: 700\n", false}},
         {{"700", 4}},
         {}},
        {"counts that are not numbers keep the old value",
         {{"Event: QueueParams\nQueue: 7\nCalls: 5\n", true},
          {"Event: QueueParams\nQueue: 7\nCalls: +\n", false},
          {"Event: QueueParams\nQueue: 7\nCalls: 1x\n", false},
          {"Event: QueueParams\nQueue: 7\nCalls: 9223372036854775808\n", false},
          {"Event: QueueParams\nQueue: 7\nCalls: +-1\n", false},
          {"Event: QueueCallerJoin\nQueue: 8\nCount: -9223372036854775808\n", true},
          {"Event: QueueCallerLeave\nQueue: 9\nCount: +6\n", true}},
         {{"7", 5}, {"8", INT64_MIN}, {"9", 6}},
         {}},
        {"member status and pause",
         {{"Event: QueueMember\nQueue: 700\nName: 101\nStatus: 1\nPaused: 0\n", true},
          {"Event: QueueMemberStatus\nQueue: 700\nMemberName: 101\nStatus: 2\nPaused: 1\n", true},
          {"Event: QueueMemberStatus\nQueue: 700\nMemberName: 101\nStatus: 2\nPaused: 1\n", true}},
         {},
         {{{"700", "101"}, {.paused = true, .status = 2}}}},
        {"member added without status stores 0; paused only when exactly 1",
         {{"Event: QueueMemberAdded\nQueue: 700\nMemberName: 102\nPaused: true\n", true}},
         {},
         {{{"700", "102"}, {.paused = false, .status = 0}}}},
        {"status numbers out of form read as 0",
         {{"Event: QueueMember\nQueue: q\nName: a\nStatus: 256\n", true},
          {"Event: QueueMember\nQueue: q\nName: b\nStatus: -1\n", true},
          {"Event: QueueMember\nQueue: q\nName: c\nStatus: +8\n", true},
          {"Event: QueueMember\nQueue: q\nName: d\nStatus: 255\n", true}},
         {},
         {{{"q", "a"}, {.status = 0}}, {{"q", "b"}, {.status = 0}}, {{"q", "c"}, {.status = 8}}, {{"q", "d"}, {.status = 255}}}},
        {"pause of an unknown member creates it and keeps the status",
         {{"Event: QueueMemberPause\nQueue: 700\nMemberName: 103\nPaused: 1\n", true},
          {"Event: QueueMember\nQueue: 700\nMemberName: 104\nStatus: 6\n", true},
          {"Event: QueueMemberPause\nQueue: 700\nMemberName: 104\nPaused: 1\n", true}},
         {},
         {{{"700", "103"}, {.paused = true, .status = 0}}, {{"700", "104"}, {.paused = true, .status = 6}}}},
        {"member named by membername, then name, then the interface's endpoint",
         {{"Event: QueueMember\nQueue: 700\nMemberName: first\nName: second\nInterface: PJSIP/third\nStatus: 1\n", true},
          {"Event: QueueMember\nQueue: 700\nMemberName:\nName: second\nStatus: 1\n", true},
          {"Event: QueueMember\nQueue: 700\nInterface: PJSIP/101\nStatus: 1\n", true},
          {"Event: QueueMember\nQueue: 700\nInterface: nothing-here\nStatus: 1\n", false}},
         {},
         {{{"700", "first"}, {.status = 1}}, {{"700", "second"}, {.status = 1}}, {{"700", "101"}, {.status = 1}}}},
        {"removing a member; an unknown one changes nothing",
         {{"Event: QueueMember\nQueue: 700\nName: 101\nStatus: 1\n", true},
          {"Event: QueueMemberRemoved\nQueue: 700\nName: 105\n", false},
          {"Event: QueueMemberRemoved\nQueue: 701\nName: 101\n", false},
          {"Event: QueueMemberRemoved\nQueue: 700\nInterface: PJSIP/101-0001\n", true},
          {"Event: QueueMemberRemoved\nQueue: 700\nName: 101\n", false}},
         {},
         {}},
        {"removal without a member name tries the empty name",
         {{"Event: QueueMemberPause\nQueue: 700\nMemberName: x\nPaused: 1\n", true},
          {"Event: QueueMemberRemoved\nQueue: 700\n", false}},
         {},
         {{{"700", "x"}, {.paused = true}}}},
        {"messages without a queue, other events and event names in other case change nothing",
         {{"Event: ContactStatus\nContactStatus: Created\n", false},
          {"Event: Hangup\nLinkedid: 1\nQueue: \n", false},
          {"Event: QueueCallerJoin\nCount: 3\n", false},
          {"Event: queuecallerjoin\nQueue: 700\nCount: 3\n", false},
          {"Event: AgentCalled\nQueue: 700\nMemberName: 101\n", false},
          {"", false}},
         {},
         {}},
    };
    for (const auto& c : cases) {
        // One status for all messages of a case, since later messages build on earlier ones; the
        // pause of member 104 must keep the status 6 set just before.
        LiveStatus live;
        for (const auto& [text, changes] : c.messages) {
            EXPECT_EQ(update_live_status(live, parse_ami_message(text)), changes) << c.name << ": " << text;
        }
        EXPECT_EQ(live.waiting, c.waiting) << c.name;
        EXPECT_EQ(live.members, c.members) << c.name;
    }
}

TEST(LiveStatus, LookupsAndPauseOfUnknownEntries) {
    LiveStatus live;
    // Unknown entries read as no callers and as an unpaused member with status 0, so callers need
    // no separate check for existence.
    EXPECT_EQ(lookup_live_waiting(live, "700"), 0);
    EXPECT_EQ(lookup_live_member(live, "700", "101"), (QueueMemberState{.paused = false, .status = 0}));

    // Asserted, because the lookups below mean nothing if these two messages were not applied.
    ASSERT_TRUE(update_live_status(live, parse_ami_message("Event: QueueMember\nQueue: 700\nName: 101\nStatus: 3\n")));
    ASSERT_TRUE(update_live_status(live, parse_ami_message("Event: QueueCallerJoin\nQueue: 700\nCount: 2\n")));
    EXPECT_EQ(lookup_live_waiting(live, "700"), 2);
    // Queue names match whole: "70" must not find "700".
    EXPECT_EQ(lookup_live_waiting(live, "70"), 0);

    // Only the pause flag changes; the status 3 from the event has to survive.
    set_live_pause(live, "700", "101", true);
    EXPECT_EQ(lookup_live_member(live, "700", "101"), (QueueMemberState{.paused = true, .status = 3}));
    // Pausing a member no event has named creates the entry, with status 0 until an event brings a
    // real one.
    set_live_pause(live, "800", "102", true);
    EXPECT_EQ(lookup_live_member(live, "800", "102"), (QueueMemberState{.paused = true, .status = 0}));
    set_live_pause(live, "800", "102", false);
    EXPECT_EQ(lookup_live_member(live, "800", "102"), (QueueMemberState{.paused = false, .status = 0}));
}

TEST(LiveStatus, PresenceOfAMember) {
    // Goes through all 256 values with and without pause. The counter is an `int` because an 8-bit
    // one would wrap from 255 to 0 and the loop would not end.
    for (int status = 0; status <= 255; ++status) {
        for (bool paused : {false, true}) {
            // Statuses 2, 3, 6, 7 and 8 count as present even when paused; 0 and 1 count only
            // without a pause; the others, such as 4 and 5, do not count at all. A paused member
            // with status 2 is present, one with status 1 is not.
            bool want = status == 2 || status == 3 || (status >= 6 && status <= 8) || (status <= 1 && !paused);
            QueueMemberState member{.paused = paused, .status = static_cast<std::uint8_t>(status)};
            EXPECT_EQ(counts_as_present(member), want) << "status " << status << " paused " << paused;
        }
    }
}

struct UnattendedCase {
    const char* name;
    Waiting waiting;
    Members members;
    std::vector<QueueWaiting> want;  // sorted
};

TEST(LiveStatus, QueuesWhereCallersWaitForNobody) {
    // A queue is listed when its count is above 0 and none of its own members is present. Names
    // are compared whole, so the idle members of "70" and "7000" do nothing for "700". Sorting
    // goes by unsigned bytes: "B" (0x42) comes before "a" (0x61), "a" before "ab", and the
    // two-byte "\xc3\xa4" comes last.
    const UnattendedCase cases[] = {
        {"an idle member keeps the queue off the list", {{"700", 2}}, {{{"700", "101"}, {.status = 1}}}, {}},
        {"a paused idle member does not", {{"700", 2}}, {{{"700", "101"}, {.paused = true, .status = 1}}}, {{"700", 2}}},
        {"a paused member on a call does", {{"700", 2}}, {{{"700", "101"}, {.paused = true, .status = 2}}}, {}},
        {"an unavailable member does not", {{"700", 2}}, {{{"700", "101"}, {.status = 5}}}, {{"700", 2}}},
        {"no members at all", {{"700", 1}}, {}, {{"700", 1}}},
        {"members of other queues do not count",
         {{"700", 1}, {"7000", 3}},
         {{{"70", "a"}, {.status = 1}}, {{"7000", "b"}, {.status = 1}}},
         {{"700", 1}}},
        {"no waiting callers, whatever the members", {{"700", 0}, {"701", -1}}, {{{"700", "a"}, {.status = 5}}}, {}},
        {"sorted by name in byte order, shorter first",
         {{"b", 1}, {"a", 2}, {"ab", 1}, {"B", 4}, {"\xc3\xa4", 1}},
         {},
         {{"B", 4}, {"a", 2}, {"ab", 1}, {"b", 1}, {"\xc3\xa4", 1}}},
    };
    for (const auto& c : cases) {
        LiveStatus live{.waiting = c.waiting, .members = c.members};
        EXPECT_EQ(sort_live_entries(live), c.want) << c.name;
        // The collected list follows the hash table of waiting counts, whose order is not fixed,
        // so it is sorted before the comparison.
        auto unsorted = collect_queue_states(live);
        std::sort(unsorted.begin(), unsorted.end());
        EXPECT_EQ(unsorted, c.want) << c.name;
    }
}

TEST(LiveStatus, OneLockForBothTablesAcrossThreads) {
    SharedLiveStatus shared;
    constexpr int rounds = 2000;
    // This thread writes as well, in spite of its name: it sets the count of queue 700 while the
    // main thread sets a pause in the other table. Both take the same lock.
    std::thread reader_thread([&] {
        for (int i = 0; i < rounds; ++i) {
            // Parsed outside `with`, so the lock is held only for the update itself.
            auto message = parse_ami_message("Event: QueueCallerJoin\nQueue: 700\nCount: " + std::to_string(i) + "\n");
            shared.with([&](LiveStatus& live) { return update_live_status(live, message); });
        }
    });
    for (int i = 0; i < rounds; ++i) {
        shared.with([&](LiveStatus& live) { set_live_pause(live, "700", "101", i % 2 == 0); });
    }
    // Joined before the checks, so that both loops have made their last write.
    reader_thread.join();
    // `with` passes on what the function returns. The last count written is 2000 - 1 = 1999.
    EXPECT_EQ(shared.with([](LiveStatus& live) { return lookup_live_waiting(live, "700"); }), rounds - 1);
    // The last round has i = 1999, which is odd, so the final write lifts the pause.
    EXPECT_FALSE(shared.with([](LiveStatus& live) { return lookup_live_member(live, "700", "101").paused; }));
}

}  // namespace
}  // namespace quolix
