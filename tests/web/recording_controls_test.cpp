/*
 * Drives the pause switch first on a bare map, then through the two web routes, with a fake
 * Asterisk manager in place of a real one. Each routed test scripts the manager's answers, sends a
 * target to the router, and checks the answer body, the log text, the requests the manager got and
 * the pauses left behind. The pauses live in the state that the routes share, keyed by call or,
 * lacking one, by channel. Answers must be scripted before the request is made, since the route
 * talks to the manager while answering.
 */
#include "web/recording_controls.hpp"

#include <gtest/gtest.h>

#include "support/fake_manager.hpp"
#include "support/test_state.hpp"
#include "web/dialplan_asking.hpp"

namespace quolix::web {
namespace {

using namespace std::chrono_literals;
using quolix::testing::FakeManager;
using quolix::testing::TestState;
using testing::ask_route;

// One fixed instant for the whole run, so expected times are sums like start + 5s and can be
// compared for equality.
const MonotonicTime start = std::chrono::steady_clock::now();

// The switch works on the map in place and returns true when the key is paused afterwards. Twelve
// hours are 43,200 seconds, so an entry aged 43,199 s stays and one aged 43,200 s goes. Old
// entries have to go before the key is looked up: a "call" entry 13 hours old then counts as
// absent, and the toggle pauses it anew at start + 13h instead of resuming it.
TEST(RecordingPauses, ToggleFlipsTheKeyAndDropsEntriesOfTwelveHours) {
    struct Case {
        const char* name;
        PausedRecordings before;
        std::chrono::seconds later;
        bool want;
        PausedRecordings after;
    } cases[] = {
        {"absent key is paused now", {}, 5s, true, {{"call", start + 5s}}},
        {"present key runs again", {{"call", start}}, 5s, false, {}},
        {"an entry under twelve hours stays", {{"old", start}}, 43'199s, true, {{"old", start}, {"call", start + 43'199s}}},
        {"an entry of exactly twelve hours goes", {{"old", start}}, 43'200s, true, {{"call", start + 43'200s}}},
        {"the key itself, too old, counts as absent", {{"call", start}}, 13h, true, {{"call", start + 13h}}},
    };
    for (auto& c : cases) {
        // A working copy, because the toggle changes the map it is given.
        PausedRecordings paused = c.before;
        EXPECT_EQ(toggle_recording_pause(paused, "call", start + c.later), c.want) << c.name;
        EXPECT_EQ(paused, c.after) << c.name;
    }
}

// Answers one action per channel: success on the channels in `takes`, an error elsewhere.
FakeManager::Handler succeeds_on(std::vector<std::string> takes) {
    // The list is captured by value, since the handler is called long after the argument of this
    // function is gone.
    return [takes](const FakeManager::Request& request) {
        const bool took = std::find(takes.begin(), takes.end(), request.get("Channel")) != takes.end();
        return took ? FakeManager::success()(request) : FakeManager::error("No MixMonitor on this channel")(request);
    };
}

// The members are initialized before this constructor's body runs, so the routes are built while
// the login is still unset. They get it through the shared state, which is why setting it here is
// early enough for the first request.
struct RecordingControls : ::testing::Test {
    RecordingControls() { t.state->ami = AmiLogin{peer.address(), peer.username(), peer.secret()}; }

    PausedRecordings paused() { return t.state->recording_pauses.copy(); }

    // The channel and, where it is one, the state of each request of the action, in order.
    std::vector<std::string> asked(const std::string& action) {
        std::vector<std::string> found;
        for (const auto& request : peer.requests()) {
            if (request.action() != action) continue;
            // A mute request reads as "PJSIP/21-1 1", while a stop request carries no State and
            // reads as the channel alone.
            found.push_back(request.get("Channel") + (request.get("State").empty() ? "" : " " + request.get("State")));
        }
        return found;
    }

    // The order of these members matters: the router's initializer uses the state, so that must be
    // declared above it.
    FakeManager peer;
    TestState t;
    MonotonicTime now = start;
    Router router = [this] {
        Router r;
        // The clock handed to the pause route reads the fixture's time at every call, so a test
        // moves time just by assigning to it.
        r.group()
            .get("/recording/request", request_recording(t.state))
            .get("/recording/pause", pause_recording(t.state, [this] { return now; }));
        return r;
    }();
};

// A blank name counts as none: %20 and %09 decode to a space and a tab, and nothing is left once
// they are trimmed. A call on its own is not enough either, as the manager is asked by channel.
// The refusal comes before a connection is opened.
TEST_F(RecordingControls, NoChannelNamedAsksNothing) {
    for (const char* route : {"/recording/request", "/recording/pause"}) {
        for (const char* query : {"?call=1.2", "?call=1.2&channel=%20&peer=%09", ""}) {
            const std::string target = std::string(route) + query;
            auto answer = ask_route(router, target);
            EXPECT_EQ(answer.body, "no channel named") << target;
            EXPECT_EQ(answer.out + answer.err, "") << target;
        }
    }
    EXPECT_EQ(peer.connection_count(), 0u);
}

// The channel is tried first and the peer second. An error answer from PJSIP/21-1 only means that
// nothing records there, so the search goes on. Success on PJSIP/22-2 makes the answer "stopped"
// and drops the pause of call 1.2, leaving the other call's entry alone.
TEST_F(RecordingControls, ARequestStopsWhereARecordingRunsAndForgetsTheCallsPause) {
    peer.on("StopMixMonitor", succeeds_on({"PJSIP/22-2"}));
    t.state->recording_pauses.set({{"1.2", start}, {"other", start}});
    auto answer = ask_route(router, "/recording/request?call=1.2&channel=PJSIP/21-1&peer=%20PJSIP/22-2%20");
    EXPECT_EQ(answer.body, "stopped");
    EXPECT_EQ(answer.out, "recording stopped on PJSIP/22-2\n");
    EXPECT_EQ(asked("StopMixMonitor"), (std::vector<std::string>{"PJSIP/21-1", "PJSIP/22-2"}));
    EXPECT_EQ(paused(), (PausedRecordings{{"other", start}}));
}

// When no named channel has a recording to stop, the answer "start" leaves the starting to the
// dial plan. The pause of the call is forgotten here too, so a new recording does not begin with
// an old pause on the books.
TEST_F(RecordingControls, ARequestWhereNothingRecordsAsksTheDialPlanToStart) {
    peer.on("StopMixMonitor", succeeds_on({}));
    t.state->recording_pauses.set({{"1.2", start}});
    auto answer = ask_route(router, "/recording/request?call=1.2&channel=PJSIP/21-1&peer=PJSIP/22-2");
    EXPECT_EQ(answer.body, "start");
    EXPECT_EQ(answer.out, "recording asked for on PJSIP/21-1\n");
    EXPECT_TRUE(paused().empty());

    // With no channel given, the peer is the one named in the log.
    auto peer_only = ask_route(router, "/recording/request?peer=PJSIP/22-2");
    EXPECT_EQ(peer_only.body, "start");
    EXPECT_EQ(peer_only.out, "recording asked for on PJSIP/22-2\n");
    // The call whose recording starts now is one somebody asked for; a stopped one asks nothing.
    auto asked_calls = t.state->recordings_asked.read([](const auto& asked) {
        std::vector<std::string> calls;
        for (const auto& entry : asked) calls.push_back(entry.first);
        return calls;
    });
    // The second request named no call, so it left no entry here.
    EXPECT_EQ(asked_calls, std::vector<std::string>{"1.2"});
}

// A connection lost in the middle of an answer is not the same as an error answer. It tells
// nothing about the recording, so the route gives up at once instead of trying the peer, and it
// changes no pause.
TEST_F(RecordingControls, AManagerFailureWhileStoppingAnswersNoAndAsksNoFurther) {
    peer.fault("StopMixMonitor", FakeManager::Fault::close_mid_answer);
    t.state->recording_pauses.set({{"1.2", start}});
    auto answer = ask_route(router, "/recording/request?call=1.2&channel=PJSIP/21-1&peer=PJSIP/22-2");
    EXPECT_EQ(answer.body, "no");
    EXPECT_EQ(answer.out, "");
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // prefix and leaves the wording of the failure open.
    EXPECT_EQ(answer.err.rfind("recording could not be asked about on PJSIP/21-1: ", 0), 0u) << answer.err;
    EXPECT_EQ(asked("StopMixMonitor"), std::vector<std::string>{"PJSIP/21-1"});
    EXPECT_EQ(paused(), (PausedRecordings{{"1.2", start}})) << "the pause is left alone";
}

// State 1 mutes and 0 unmutes, and each toggle asks both channels. One channel that takes it is
// enough for the call to count as paused. The call is trimmed, so "%201.2%20" is stored under
// "1.2".
TEST_F(RecordingControls, PauseThenResumeTheWholeCall) {
    peer.on("MixMonitorMute", succeeds_on({"PJSIP/22-2"}));
    const std::string target = "/recording/pause?call=%201.2%20&channel=PJSIP/21-1&peer=PJSIP/22-2";

    auto first = ask_route(router, target);
    EXPECT_EQ(first.body, "paused");
    EXPECT_EQ(first.out,
              "recording nothing to pause on PJSIP/21-1: asterisk did not pause the recording: Message: No MixMonitor on "
              "this channel\nrecording paused on PJSIP/22-2\n");
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(paused(), (PausedRecordings{{"1.2", start}}));

    now += 1min;
    auto second = ask_route(router, target);
    EXPECT_EQ(second.body, "resumed");
    // Skips the first line, which is about PJSIP/21-1, where nothing records.
    EXPECT_EQ(second.out.substr(second.out.find('\n') + 1), "recording resumed on PJSIP/22-2\n");
    EXPECT_TRUE(paused().empty());
    EXPECT_EQ(asked("MixMonitorMute"),
              (std::vector<std::string>{"PJSIP/21-1 1", "PJSIP/22-2 1", "PJSIP/21-1 0", "PJSIP/22-2 0"}));
}

// The key falls back to the channel, then to the peer, passing over blank values. Both requests
// answer "paused" because their keys differ; under a shared key the second would have resumed.
TEST_F(RecordingControls, WithoutACallTheFirstChannelIsTheKey) {
    peer.on("MixMonitorMute", succeeds_on({"PJSIP/21-1", "PJSIP/22-2"}));
    EXPECT_EQ(ask_route(router, "/recording/pause?channel=%20PJSIP/21-1&peer=PJSIP/22-2").body, "paused");
    EXPECT_EQ(ask_route(router, "/recording/pause?call=&channel=&peer=PJSIP/22-2").body, "paused");
    EXPECT_EQ(paused(), (PausedRecordings{{"PJSIP/21-1", start}, {"PJSIP/22-2", start}}));
}

// The switch is flipped before the manager is asked, so it has to be undone when no channel was
// muted. Otherwise the next press would try to resume a call that was never paused. The other
// entry is one hour old, well under the limit, and stays.
TEST_F(RecordingControls, NothingMutedTakesTheSwitchBack) {
    peer.on("MixMonitorMute", succeeds_on({}));
    t.state->recording_pauses.set({{"other", start}});
    now += 1h;
    auto answer = ask_route(router, "/recording/pause?call=1.2&channel=PJSIP/21-1&peer=PJSIP/22-2");
    EXPECT_EQ(answer.body, "nothing recording");
    EXPECT_EQ(answer.out,
              "recording nothing to pause on PJSIP/21-1: asterisk did not pause the recording: Message: No MixMonitor on "
              "this channel\n"
              "recording nothing to pause on PJSIP/22-2: asterisk did not pause the recording: Message: No MixMonitor on "
              "this channel\n");
    EXPECT_EQ(paused(), (PausedRecordings{{"other", start}}));
    EXPECT_EQ(asked("MixMonitorMute"), (std::vector<std::string>{"PJSIP/21-1 1", "PJSIP/22-2 1"}));
}

// At start + 13h the "forgotten" entry is 13 hours old and goes, while "recent" is 11 hours old
// and stays, although the toggle was for another call.
TEST_F(RecordingControls, APauseOfThirteenHoursAgoGoesWithTheNextToggle) {
    peer.on("MixMonitorMute", succeeds_on({"PJSIP/21-1"}));
    t.state->recording_pauses.set({{"forgotten", start}, {"recent", start + 2h}});
    now = start + 13h;
    EXPECT_EQ(ask_route(router, "/recording/pause?call=1.2&channel=PJSIP/21-1").body, "paused");
    EXPECT_EQ(paused(), (PausedRecordings{{"recent", start + 2h}, {"1.2", start + 13h}}));
}

}  // namespace
}  // namespace quolix::web
