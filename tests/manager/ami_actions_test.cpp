/*
 * Runs the manager actions against a FakeManager peer: a test sets answers or faults for action
 * names, builds a login for that peer, makes the call and compares the resulting text, often along
 * with the bytes the peer received. Answers and faults have to be in place before the call they
 * affect, because the call opens its session at once. Table cases cover single actions and failing
 * lists, and separate tests cover duplicates, the line limit, answers in pieces and addresses
 * without a listener. The last test awaits the same actions through ManagerLink on one worker
 * thread, with a Gate holding back the peer's answers.
 */
#include "manager/ami_actions.hpp"

#include <condition_variable>
#include <mutex>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "manager/manager_link.hpp"
#include "manager/manager_peer.hpp"
#include "support/fake_manager.hpp"
#include "support/run_task.hpp"

namespace quolix::manager {
namespace {

using namespace std::chrono_literals;
using testing::FakeManager;
using Fault = FakeManager::Fault;
using Fields = FakeManager::Fields;

// One row of the single-action table. The peer answers requests named action with answer, and call
// turns the typed result into text through outcome, so that actions with different result types
// can share one loop. The action string must match the Action line in sent, or the prepared answer
// is not the one being tested.
struct SingleCase {
    const char* name;
    const char* action;
    FakeManager::Handler answer;
    std::function<std::string(const AmiLogin&)> call;
    std::string sent;  // the action block the peer must receive
    std::string want;
};

TEST(ManagerActions, SingleActionsSendTheirFieldsAndReadTheAnswer) {
    const std::string channel = "PJSIP/101-0000002a";
    // The same kind of error answer reads differently by action: for mute_recording and
    // originate_call it is a failure carrying the peer's Message, while for stop_recording it is
    // the plain result "refused", since a recording that is not running is an expected reply and
    // not a broken session. Lambdas that use channel hold it by reference, so it has to be
    // declared before the table.
    const SingleCase cases[] = {
        {"pause a recording", "MixMonitorMute", FakeManager::success(),
         [&](const AmiLogin& l) { return outcome(mute_recording(l, channel, true)); },
         "Action: MixMonitorMute\r\nChannel: PJSIP/101-0000002a\r\nDirection: both\r\nState: 1\r\nActionID: quolix-mute\r\n\r\n",
         "done"},
        {"resume a recording that is gone", "MixMonitorMute", FakeManager::error("No such channel"),
         [&](const AmiLogin& l) { return outcome(mute_recording(l, channel, false)); },
         "Action: MixMonitorMute\r\nChannel: PJSIP/101-0000002a\r\nDirection: both\r\nState: 0\r\nActionID: quolix-mute\r\n\r\n",
         "failed: asterisk did not pause the recording: Message: No such channel"},
        {"stop a recording", "StopMixMonitor", FakeManager::success("Stopped"),
         [&](const AmiLogin& l) { return outcome(stop_recording(l, channel)); },
         "Action: StopMixMonitor\r\nChannel: PJSIP/101-0000002a\r\nActionID: quolix-stop-recording\r\n\r\n", "confirmed"},
        {"stop a recording that is not running", "StopMixMonitor", FakeManager::error("Not recording"),
         [&](const AmiLogin& l) { return outcome(stop_recording(l, channel)); },
         "Action: StopMixMonitor\r\nChannel: PJSIP/101-0000002a\r\nActionID: quolix-stop-recording\r\n\r\n", "refused"},
        {"place a call", "Originate", FakeManager::success("Originate successfully queued"),
         [](const AmiLogin& l) {
             // The ring time goes in as seconds and leaves as milliseconds, so 30 must appear as
             // Timeout: 30000. The longest 32-bit value, 4294967295, becomes 4294967295000, which
             // no longer fits in 32 bits: the multiplication has to be done in a wider type or the
             // row after this one fails.
             return outcome(originate_call(l, "PJSIP/101", "quolix-callback", "004930123456", "\"Callback\" <700>", 30));
         },
         "Action: Originate\r\nChannel: PJSIP/101\r\nContext: quolix-callback\r\nExten: 004930123456\r\nPriority: 1\r\n"
         "CallerID: \"Callback\" <700>\r\nTimeout: 30000\r\nAsync: true\r\nActionID: quolix-originate\r\n\r\n",
         "done"},
        {"a refused call with the longest ring time", "Originate", FakeManager::error("Originate failed"),
         [](const AmiLogin& l) { return outcome(originate_call(l, "PJSIP/102", "c", "1", "", 4294967295u)); },
         "Action: Originate\r\nChannel: PJSIP/102\r\nContext: c\r\nExten: 1\r\nPriority: 1\r\nCallerID: \r\n"
         "Timeout: 4294967295000\r\nAsync: true\r\nActionID: quolix-originate\r\n\r\n",
         "failed: asterisk refused the call: Message: Originate failed"},
    };
    for (const auto& c : cases) {
        // A fresh peer for each row makes index 0 in received_text mean this row's session, and
        // keeps one row's answers from serving the next.
        FakeManager peer;
        peer.on(c.action, c.answer);
        EXPECT_EQ(c.call(login_of(peer)), c.want) << c.name;
        EXPECT_EQ(peer.received_text(0), conversation(c.sent)) << c.name;
    }
}

TEST(ManagerActions, SingleActionsFailInTheirOwnWords) {
    FakeManager peer;
    EXPECT_EQ(outcome(mute_recording(wrong_secret(peer), "PJSIP/1", true)),
              with_refusal("failed: {refused}", peer));
    EXPECT_EQ(outcome(stop_recording(wrong_secret(peer), "PJSIP/1")), with_refusal("failed: {refused}", peer));
    EXPECT_EQ(outcome(originate_call(wrong_secret(peer), "PJSIP/1", "c", "1", "", 30)),
              with_refusal("failed: {refused}", peer));
    // A line break ends an AMI field, so this value would put a second Action line into the
    // request. The login is valid here, which shows that the refusal comes from the value itself,
    // and the text names the field at fault.
    EXPECT_EQ(outcome(stop_recording(login_of(peer), "PJSIP/1\r\nAction: Hangup")),
              "failed: asterisk did not stop the recording: Channel carries a line break");
    // A lone line feed is enough to be refused, without a carriage return before it.
    EXPECT_EQ(outcome(originate_call(login_of(peer), "PJSIP/1", "c", "1", "x\ny", 30)),
              "failed: asterisk refused the call: CallerID carries a line break");
    // The login before the silent action is answered within the same limit: seconds, as a busy
    // machine may need.
    peer.fault("StopMixMonitor", Fault::silent);
    EXPECT_EQ(outcome(stop_recording(login_of(peer), "PJSIP/1", {.read = 2s})), "failed: Connection timed out");
}

// The optional separates two inputs that look alike: nullopt leaves the Linkedid field out of the
// event, while an empty string sends the field with no value. The list test needs both forms.
Fields channel(const std::string& unique, const std::optional<std::string>& linked) {
    Fields fields = {{"Event", "CoreShowChannel"}, {"Channel", "PJSIP/x-" + unique}, {"Uniqueid", unique}};
    if (linked) fields.emplace_back("Linkedid", *linked);
    return fields;
}

TEST(ManagerActions, ListChannelsGivesEachCallOnce) {
    FakeManager peer;
    // Calls are told apart by Linkedid, not by Uniqueid. Channels 1.1, 1.2 and 1.3 share the link
    // 1.1 and give one entry, even though 1.3 arrives after other calls. Channels 2.1 and 3.1 have
    // a missing and an empty link and give none, and "  4.1  " is trimmed to 4.1. Six events
    // therefore leave two calls.
    peer.on("CoreShowChannels", FakeManager::list({channel("1.1", "1.1"), channel("1.2", "1.1"), channel("2.1", std::nullopt),
                                                   channel("3.1", ""), channel("4.1", "  4.1  "), channel("1.3", "1.1")},
                                                  "CoreShowChannelsComplete"));
    auto calls = list_channels(login_of(peer));
    ASSERT_TRUE(calls) << calls.error().text();
    EXPECT_EQ(*calls, (std::vector<std::string>{"1.1", "4.1"}));
    EXPECT_EQ(peer.received_text(0), conversation("Action: CoreShowChannels\r\nActionID: quolix-channels\r\n\r\n"));

    // Setting an answer for the same action again replaces the earlier one. A list with no items
    // is a success with an empty vector, not an error.
    peer.on("CoreShowChannels", FakeManager::list({}, "CoreShowChannelsComplete"));
    calls = list_channels(login_of(peer));
    ASSERT_TRUE(calls) << calls.error().text();
    EXPECT_TRUE(calls->empty());
}

Fields registration(const std::string& name, const std::string& status) {
    return {{"Event", "OutboundRegistrationDetail"}, {"ObjectType", "registration"}, {"ObjectName", name}, {"Status", status}};
}

TEST(ManagerActions, ListRegistrationsReadsEachStatusExactly) {
    FakeManager peer;
    // Only the exact status "Registered" counts as true: a different case or added text such as
    // "(expired)" gives false. The entry with an empty name is dropped, but the second sipgate
    // entry stays, because registrations are not merged by name as channels are by link. Six
    // events give five results in the order they were sent.
    peer.on("PJSIPShowRegistrationsOutbound",
            FakeManager::list({registration("sipgate", "Registered"), registration("telekom", "Rejected"),
                               registration("easybell", "registered"), registration("backup", "Registered (expired)"),
                               registration("", "Registered"), registration("sipgate", "Unregistered")},
                              "OutboundRegistrationDetailComplete"));
    auto listed = list_registrations(login_of(peer));
    ASSERT_TRUE(listed) << listed.error().text();
    EXPECT_EQ(*listed, (std::vector<AmiRegistration>{{"sipgate", true},
                                                     {"telekom", false},
                                                     {"easybell", false},
                                                     {"backup", false},
                                                     {"sipgate", false}}));
    EXPECT_EQ(peer.received_text(0),
              conversation("Action: PJSIPShowRegistrationsOutbound\r\nActionID: quolix-registrations\r\n\r\n"));
}

// One way for a list session to fail, tried on both list actions. The rows are filled by position,
// so a new field belongs at the end with a default, or the existing rows shift.
struct ListFailureCase {
    const char* name;
    // Runs once for each list action, with that action's name, before either session starts.
    std::function<void(FakeManager&, const std::string& action)> arrange;
    bool wrong_secret = false;
    std::string want_channels;
    std::string want_registrations;
    std::chrono::milliseconds read = 5s;  // shorter only where the peer stays silent
};

TEST(ManagerActions, ListSessionsFailInTheirOwnWords) {
    const ListFailureCase cases[] = {
        {"a refused login", [](FakeManager&, const std::string&) {}, true, "{refused}",
         "{refused}"},
        {"a refused list",
         [](FakeManager& peer, const std::string& action) { peer.on(action, FakeManager::error("Permission denied")); },
         false, "asterisk refused to list them: Permission denied", "asterisk refused to list them: Permission denied"},
        {"a failed list without a message",
         [](FakeManager& peer, const std::string& action) {
             // With no Message field in the answer the error still has its full prefix, and the
             // reason after the colon is empty.
             peer.on(action, [](const FakeManager::Request& r) { return FakeManager::message(r, {{"Response", "Failure"}}); });
         },
         false, "asterisk refused to list them: ", "asterisk refused to list them: "},
        {"a peer that closes mid-list",
         [](FakeManager& peer, const std::string& action) { peer.fault(action, Fault::close_mid_answer); }, false,
         "asterisk did not finish listing the channels", "asterisk did not finish listing the registrations"},
        {"a list that never ends",
         [](FakeManager& peer, const std::string& action) {
             // The answer reports success, but neither an item nor the complete event follows.
             // Success alone must not be taken for an empty list: the list counts as finished only
             // with its complete event.
             peer.on(action, [](const FakeManager::Request& r) {
                 return FakeManager::message(r, {{"Response", "Success"}, {"Message", "will follow"}});
             });
         },
         false, "asterisk did not finish listing the channels", "asterisk did not finish listing the registrations"},
        // The login is answered first, within the same limit: seconds, as a busy machine may need.
        {"a silent peer", [](FakeManager& peer, const std::string& action) { peer.fault(action, Fault::silent); }, false,
         "Connection timed out", "Connection timed out", 2s},
    };
    for (const auto& c : cases) {
        FakeManager peer;
        c.arrange(peer, "CoreShowChannels");
        c.arrange(peer, "PJSIPShowRegistrationsOutbound");
        AmiLogin login = c.wrong_secret ? wrong_secret(peer) : login_of(peer);
        const AmiTimes times{.read = c.read};
        auto channels = list_channels(login, times);
        ASSERT_FALSE(channels) << c.name;
        EXPECT_EQ(channels.error().text(), with_refusal(c.want_channels, peer)) << c.name;
        auto registrations = list_registrations(login, times);
        ASSERT_FALSE(registrations) << c.name;
        EXPECT_EQ(registrations.error().text(), with_refusal(c.want_registrations, peer)) << c.name;
    }
}

TEST(ManagerActions, ListSessionsStopAtTheirLineLimit) {
    // The banner and the login's answer take 4 lines, the list's answer 5, each item 6 and the
    // complete event 5: 331 items end exactly on the 2,000th line, 332 do not.
    FakeManager peer;
    // Here 331 items take 331 * 6 = 1986 lines, and with the other 4 + 5 + 5 they make exactly
    // 2000. The six lines of an item depend on the four fields that registration() gives it, so
    // adding or removing a field there moves this boundary.
    peer.on("PJSIPShowRegistrationsOutbound",
            FakeManager::list(std::vector<Fields>(331, registration("trunk", "Registered")), "OutboundRegistrationDetailComplete"));
    auto listed = list_registrations(login_of(peer));
    ASSERT_TRUE(listed) << listed.error().text();
    EXPECT_EQ(listed->size(), 331u);

    // One more item makes 332 * 6 + 14 = 2006 lines, so the complete event lies past the limit.
    // The caller then gets an error instead of the items read so far, as a shortened list could
    // pass for a full one.
    peer.on("PJSIPShowRegistrationsOutbound",
            FakeManager::list(std::vector<Fields>(332, registration("trunk", "Registered")), "OutboundRegistrationDetailComplete"));
    listed = list_registrations(login_of(peer));
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().text(), "asterisk did not finish listing the registrations");
}

TEST(ManagerActions, AnswersThatArriveInPieces) {
    FakeManager peer;
    peer.on("Reload", FakeManager::success());
    peer.on("CoreShowChannels", FakeManager::list({channel("5.1", "5.1"), channel("6.1", "6.1")}, "CoreShowChannelsComplete"));
    peer.on("MixMonitorMute", FakeManager::error("No such channel"));
    // Login is slowed as well as the actions, so the reader has to join partial lines from the
    // first answer on. The results must equal those of answers that arrive whole.
    for (const char* action : {"Login", "Reload", "CoreShowChannels", "MixMonitorMute"}) peer.fault(action, Fault::trickle);

    EXPECT_EQ(outcome(reload_modules(login_of(peer), three_modules)), "done");
    auto calls = list_channels(login_of(peer));
    ASSERT_TRUE(calls) << calls.error().text();
    EXPECT_EQ(*calls, (std::vector<std::string>{"5.1", "6.1"}));
    EXPECT_EQ(outcome(mute_recording(login_of(peer), "PJSIP/1", true)),
              "failed: asterisk did not pause the recording: Message: No such channel");
}

TEST(ManagerActions, AddressesThatCannotBeReached) {
    // Kept in a variable because the expected error texts repeat the address.
    const std::string refused = closed_address();
    const AmiLogin nobody{refused, "quolix", "secret"};
    const AmiLogin no_port{"127.0.0.1", "quolix", "secret"};
    EXPECT_EQ(list_channels(nobody).error().text(), "connecting to " + refused + ": Connection refused");
    // An address without a port fails before any connection is tried. The list call gives this
    // error without the "connecting to" prefix that reload_modules puts before the same words
    // below.
    EXPECT_EQ(list_registrations(no_port).error().text(), "127.0.0.1: invalid socket address");
    EXPECT_EQ(outcome(reload_modules(nobody, {"pbx_config"})), "failed: connecting to " + refused + ": Connection refused");
    EXPECT_EQ(outcome(reload_modules(no_port, {"pbx_config"})), "failed: connecting to 127.0.0.1: invalid socket address");
    EXPECT_EQ(outcome(originate_call(nobody, "PJSIP/1", "c", "1", "", 30)),
              "failed: connecting to " + refused + ": Connection refused");
}

// Holds the peer's answer to an action until the test opens the gate; a gate never opened gives
// way after ten seconds, and says so.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Openings and passes are counted instead of kept as a flag, so one opening lets exactly one
    // answer through and an opening that comes early is not lost. After two openings passed goes
    // from 0 to 2, and a third answer waits. The mutex guards the three counters.
    int opened = 0;
    int passed = 0;
    int gave_way = 0;

    void open() {
        std::lock_guard lock(mutex);
        ++opened;
        changed.notify_all();
    }
    // The returned handler keeps a pointer to this gate, so the gate must outlive the peer that
    // holds the handler. The inner answer is copied.
    FakeManager::Handler in_front_of(FakeManager::Handler answer) {
        return [this, answer](const FakeManager::Request& request) {
            {
                // A unique_lock is needed because wait_for releases the mutex while it waits,
                // which lets open() get in. The predicate is checked before the first wait and
                // after each wake-up, so an earlier opening passes at once and a spurious wake-up
                // does not.
                std::unique_lock lock(mutex);
                if (changed.wait_for(lock, 3s, [this] { return opened > passed; })) {
                    ++passed;
                } else {
                    ++gave_way;
                }
            }
            // The answer is sent even after the gate gave way, so a blocked session ends and the
            // test fails on its counters instead of hanging. The lock is already released here.
            return answer(request);
        };
    }
};

TEST(ManagerLink, RunsSessionsOnTheBlockingPool) {
    // Every answer waits until a task on the runtime's one worker thread opens the gate. That task
    // can only run while the session waits elsewhere: a session that held the worker thread would
    // keep the gate shut until it gave way.
    Gate gate;
    FakeManager peer;
    peer.on("Reload", gate.in_front_of(FakeManager::success()));
    peer.on("Originate", gate.in_front_of(FakeManager::success()));
    peer.on("CoreShowChannels",
            gate.in_front_of(FakeManager::list({channel("9.1", "9.1")}, "CoreShowChannelsComplete")));
    peer.on("StopMixMonitor", gate.in_front_of(FakeManager::error("No such channel")));
    const ManagerLink link(login_of(peer));
    testing::run_task(
        [&]() -> Task<> {
            auto executor = co_await boost::asio::this_coro::executor;
            // A coroutine lambda keeps its captures in the lambda object, not in the coroutine's
            // frame. It therefore has to stay a named local that lives while the spawned tasks
            // run; a temporary would leave them with dangling references.
            auto open_gate = [&]() -> Task<> {
                gate.open();
                co_return;
            };
            // One reload session asks for two modules: two answers to let through.
            boost::asio::co_spawn(executor, open_gate(), boost::asio::detached);
            boost::asio::co_spawn(executor, open_gate(), boost::asio::detached);
            auto reloaded = co_await link.reload_modules({"pbx_config", "app_voicemail"});
            EXPECT_TRUE(reloaded) << reloaded.error().text();
            // The gate's task is spawned before the session is awaited, because nothing after the
            // co_await runs until the session has ended.
            boost::asio::co_spawn(executor, open_gate(), boost::asio::detached);
            auto placed = co_await link.originate_call("PJSIP/101", "quolix-callback", "0301234", "700", 20);
            EXPECT_TRUE(placed) << placed.error().text();
            boost::asio::co_spawn(executor, open_gate(), boost::asio::detached);
            auto calls = co_await link.list_channels();
            EXPECT_EQ(calls.value(), std::vector<std::string>{"9.1"});
            boost::asio::co_spawn(executor, open_gate(), boost::asio::detached);
            auto stopped = co_await link.stop_recording("PJSIP/101-1");
            // The peer's error answer arrives as a value of false, not as an error, matching
            // "refused" in the table of single actions.
            EXPECT_EQ(stopped.value(), false) << "the peer knows no such channel";
        },
        /*threads=*/1);
    // Two reload answers and one each for the call, the list and the stopped recording make five.
    EXPECT_EQ(gate.passed, 5);
    EXPECT_EQ(gate.gave_way, 0) << "a session held the worker thread";
    EXPECT_EQ(peer.wait_for_request("Originate").get("Timeout"), "20000");
}

}  // namespace
}  // namespace quolix::manager
