/*
 * Runs the event reader against a fake manager peer and checks what it sends, prints, queues and
 * flags. A test first sets the peer's answer to QueueStatus and starts capturing output, then
 * builds the rig, because the reader logs in and asks for the queues at once. Events appended to
 * that answer reach the reader after the login's answer, so a ringing event that comes out of
 * next_event proves that what was sent before it has been handled. Captured output is compared
 * after stop(), when the reader writes no more.
 */
#include "calls/event_reader.hpp"

#include <gtest/gtest.h>

#include "calls/reader_rig.hpp"
#include "manager/refused_login.hpp"
#include "support/fake_manager.hpp"

namespace quolix::calls {
namespace {

using namespace std::chrono_literals;
using quolix::testing::FakeManager;
using testing::login_of;
using testing::next_event;
using testing::ReaderRig;

// A phone of the call starts to ring: the tracker gives call.ringing.
std::string ringing_event(const std::string& id) {
    // The id goes into Linkedid, and Uniqueid gets ".2" behind it: "42.1" gives channel 42.1.2 of
    // call 42.1. The tests expect the plain id back, so a call is known by its Linkedid. The blank
    // line at the end closes the message; without it the next text would run into this one.
    return "Event: Newstate\r\nChannel: PJSIP/101-00000001\r\nUniqueid: " + id +
           ".2\r\nLinkedid: " + id + "\r\nExten: 101\r\nChannelStateDesc: Ringing\r\n\r\n";
}

// A QueueStatus answer that also carries what the test wants read after the login's answer.
FakeManager::Handler answer_status_with(std::string text) {
    // The text is captured by value because the handler runs long after this function has
    // returned. It is sent behind a complete answer, so it must be made of whole messages, each
    // with its own closing blank line, or be empty.
    return [text](const FakeManager::Request& request) {
        return FakeManager::message(request, {{"Response", "Success"}, {"Message", "Queue status will follow"}}) + text;
    };
}

TEST(EventReader, LogsInAsksForTheQueuesAndQueuesCallEvents) {
    FakeManager peer;
    // The order matters: the queue's count comes first, then the caller's channel, then the
    // ringing phone. Once the ringing event is out, the two messages before it have been read, and
    // the checks below need no waiting.
    peer.on("QueueStatus", answer_status_with(
                               "Event: QueueParams\r\nQueue: 700\r\nCalls: 2\r\n\r\n"
                               "Event: Newchannel\r\nChannel: PJSIP/telekom-00000001\r\nUniqueid: 42.1\r\n"
                               "Linkedid: 42.1\r\nCallerIDNum: +49 30 1234567\r\n\r\n" +
                               ringing_event("42.1")));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ReaderRig reader(login_of(peer));
    auto event = next_event(*reader.events);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, CallEventKind::ringing);
    EXPECT_EQ(event->call.id, "42.1");
    // The ringing message carries no caller number. It comes from the Newchannel before it, joined
    // to the ringing phone by the shared Linkedid 42.1.
    EXPECT_EQ(event->call.from_number, "+49 30 1234567");
    EXPECT_EQ(event->call.dialled, "101");
    EXPECT_TRUE(event->call.ringing_at);
    EXPECT_TRUE(reader.links.ami_up->load()) << "Asterisk took the login";
    // Two is the Calls value of the QueueParams message for queue 700.
    EXPECT_EQ(reader.links.live->with([](LiveStatus& live) { return lookup_live_waiting(live, "700"); }), 2);
    reader.stop();
    // The flag must fall with the session, or a stopped reader would still look connected.
    EXPECT_FALSE(reader.links.ami_up->load());
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    // The whole text sent on the first connection is compared, so an extra action or another order
    // of login and QueueStatus fails here.
    EXPECT_EQ(peer.received_text(0),
              "Action: Login\r\nUsername: quolix\r\nSecret: fake-manager-secret\r\nEvents: call,agent,system,user\r\n\r\n"
              "Action: QueueStatus\r\n\r\n");
    EXPECT_EQ(out, "ringing   42.1  from +49 30 1234567 to 101\n");
    EXPECT_EQ(err, "reading events from " + peer.address() + " as quolix\n");
}

// Both cases reach the same point of the session, with the login's answer read and a call ringing,
// and differ only in the secret. A connection that merely stands must not raise ami_up.
TEST(EventReader, OnlyATakenLoginCountsAsUp) {
    struct Case {
        const char* name;
        std::string secret;
        bool up;
        std::string err;
    } cases[] = {
        {"the right secret", "fake-manager-secret", true, ""},
        {"a wrong secret: the session stays open and is not up", "wrong", false, "refused"},
    };
    // Every case has its own peer and reader, so the count of connections and the captured text
    // start anew.
    for (const auto& c : cases) {
        FakeManager peer;
        // The peer answers QueueStatus either way, so the test knows the login's answer was read.
        peer.on("QueueStatus", answer_status_with(ringing_event("7.1")));
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        ReaderRig reader({peer.address(), peer.username(), c.secret});
        ASSERT_TRUE(next_event(*reader.events)) << c.name;
        EXPECT_EQ(reader.links.ami_up->load(), c.up) << c.name;
        // A single connection shows that the refusal alone did not make the reader hang up and
        // dial again.
        EXPECT_EQ(peer.connection_count(), 1u) << c.name;
        reader.stop();
        ::testing::internal::GetCapturedStdout();
        // The err field only decides whether a sentence is expected. The sentence itself is built
        // from the same login the reader was given.
        const std::string told =
            c.err.empty() ? "" : manager::refused_login_sentence({peer.address(), peer.username(), c.secret}) + "\n";
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "reading events from " + peer.address() + " as quolix\n" + told)
            << c.name;
        EXPECT_EQ(reader.links.login_refused->load(), !c.up) << c.name;
    }
}

// Asterisk that answers and refuses the login (a new QUOLIX_AMI_SECRET it has not read yet) is
// told as that, naming the variable and the restart, once while it lasts: each new session is
// refused the same way.
TEST(EventReader, ARefusedLoginIsToldOnceNamingTheSecretAndTheRestart) {
    FakeManager peer;
    peer.on("QueueStatus", answer_status_with(ringing_event("7.1")));
    ::testing::internal::CaptureStderr();
    const AmiLogin login{peer.address(), peer.username(), "written-but-not-read"};
    // The short pause between sessions lets the second login follow the dropped connection
    // quickly.
    ReaderRig reader(login, ReaderTimes{.pause = 10ms});
    ASSERT_TRUE(next_event(*reader.events));
    EXPECT_TRUE(reader.links.login_refused->load());
    // Each QueueStatus answer carries one ringing event, and the first was taken above. The event
    // taken after the drop therefore belongs to the second session, whose refusal has been read by
    // then.
    peer.drop_connections();
    peer.wait_for_request("QueueStatus", 2);
    ASSERT_TRUE(next_event(*reader.events));
    EXPECT_TRUE(reader.links.login_refused->load());
    EXPECT_FALSE(reader.links.ami_up->load());
    reader.stop();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string told = "Asterisk answered at " + peer.address() +
                             " and refused the manager login of quolix: the secret it holds for quolix is not "
                             "QUOLIX_AMI_SECRET. Asterisk reads manager.conf, which quolix writes with that secret, "
                             "when it starts: restart Asterisk (systemctl restart asterisk)\n";
    EXPECT_NE(err.find(told), std::string::npos) << err;
    // The first match from the front and the first from the back are the same place only if the
    // text occurs once. The check before it rules out that both are npos.
    EXPECT_EQ(err.find(told), err.rfind(told)) << "told once: " << err;
    EXPECT_EQ(err.find("written-but-not-read"), std::string::npos) << "never the secret";
}

TEST(EventReader, PingsAfterEverySilence) {
    FakeManager peer;
    ::testing::internal::CaptureStderr();
    // With 30ms of silence allowed, the quiet peer brings on a ping soon after the QueueStatus
    // answer.
    ReaderRig reader(login_of(peer), ReaderTimes{.silence = 30ms, .pause = 10ms});
    // The first ping's answer is an ordinary message; the next silence brings the next ping.
    peer.wait_for_request("Ping", 2);
    reader.stop();
    ::testing::internal::GetCapturedStderr();
    const std::string sent = peer.received_text(0);
    const std::string opening =
        "Action: Login\r\nUsername: quolix\r\nSecret: fake-manager-secret\r\nEvents: call,agent,system,user\r\n\r\n"
        "Action: QueueStatus\r\n\r\nAction: Ping\r\n\r\nAction: Ping\r\n\r\n";
    // Only the beginning is compared, since further pings may go out between the second one and
    // stop().
    EXPECT_EQ(sent.substr(0, opening.size()), opening);
    EXPECT_EQ(peer.connection_count(), 1u) << "silence is no reason to reconnect";
}

TEST(EventReader, ConnectsAgainAfterEveryEndOfASession) {
    FakeManager peer;
    // The first session breaks on an overlong line, the second is closed by the peer, the third
    // stays.
    peer.on("QueueStatus", [](const FakeManager::Request& request) {
        // Connections are counted from 0, so only the first session gets the line of 100000
        // letters, which is past the limit of 65536 bytes.
        if (request.connection == 0) return "Response: Success\r\nMessage: " + std::string(100000, 'x') + "\r\n\r\n";
        return FakeManager::message(request, {{"Response", "Success"}});
    });
    ::testing::internal::CaptureStderr();
    ReaderRig reader(login_of(peer), ReaderTimes{.pause = 10ms});
    // The second request must have arrived before the drop, so that the drop ends the second
    // session and not the wait between sessions. The third request then proves that the reader
    // came back once more.
    peer.wait_for_request("QueueStatus", 2);
    peer.drop_connections();
    peer.wait_for_request("QueueStatus", 3);
    reader.stop();
    const std::string reading = "reading events from " + peer.address() + " as quolix\n";
    // One "reading events" line stands for each of the three sessions. Between them are the two
    // ways a session ends: a failure is told with its reason, a close by the peer as the end of
    // the stream. The stop itself adds no line.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              reading +
                  "event stream of Asterisk's Manager Interface at " + peer.address() +
                  " (QUOLIX_AMI_ADDR) stopped: asterisk sent a line longer than 65536 bytes; trying again in 5 "
                  "seconds\n" +
                  reading + "asterisk closed the connection\nevent stream ended; connecting again in 5 seconds\n" +
                  reading);
}

TEST(EventReader, ASessionThatCannotConnectEndsWithTheSystemsError) {
    std::string gone;
    {
        // The peer lives only in this block. Its address was really in use, but nobody listens
        // there once the block ends, so the connection is refused.
        FakeManager peer;
        gone = peer.address();
    }
    EventReaderLinks links{.login = {gone, "quolix", "x"},
                           .live = std::make_shared<SharedLiveStatus>(),
                           .ami_up = std::make_shared<std::atomic<bool>>(false),
                           .pulse = manager::make_pulse()};
    ReaderStop stop;
    // The session is run directly, without the loop that would connect again, so its error comes
    // back to the test.
    auto ended = run_ami_session(links, ReaderTimes{}, stop);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().text(), "Connection refused");
}

TEST(EventReader, AFullQueueHoldsTheReaderWithoutLosingAnEvent) {
    FakeManager peer;
    constexpr int calls = 60;
    std::string burst;
    // All 60 events arrive in one answer, while the queue is made with room for 4. The reader has
    // to wait for the test to take events before it can go on.
    for (int i = 0; i < calls; ++i) burst += ringing_event(std::to_string(i));
    peer.on("QueueStatus", answer_status_with(burst));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ReaderRig reader(login_of(peer), ReaderTimes{}, 4);
    for (int i = 0; i < calls; ++i) {
        auto event = next_event(*reader.events);
        ASSERT_TRUE(event) << i;
        // The ids must come out as 0, 1, 2 and so on up to 59, which shows a lost, doubled or
        // misplaced event at once.
        EXPECT_EQ(event->call.id, std::to_string(i));
    }
    reader.stop();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    // Holding the reader back must not cost it the session.
    EXPECT_EQ(peer.connection_count(), 1u);
}

TEST(EventReader, ReadsALineThatIsNotUtf8WithTheBadBytesReplaced) {
    FakeManager peer;
    peer.on("QueueStatus", answer_status_with(""));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ReaderRig reader(login_of(peer));
    peer.wait_for_request("QueueStatus");
    // The bytes ff and fc cannot stand alone in UTF-8. One is in the number and one in the name,
    // and the ringing message behind them shows that reading goes on after both.
    peer.push_raw("Event: Newchannel\r\nChannel: PJSIP/t-1\r\nUniqueid: 9.1\r\nLinkedid: 9.1\r\n"
                  "CallerIDNum: 030\xff\r\nCallerIDName: M\xfcller\r\n\r\n" +
                  ringing_event("9.1"));
    auto event = next_event(*reader.events);
    ASSERT_TRUE(event);
    // The three bytes ef bf bd are U+FFFD, the replacement character, in UTF-8. The one bad byte
    // becomes one such character, and the digits before it stay.
    EXPECT_EQ(event->call.from_number, "030\xef\xbf\xbd");
    reader.stop();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ringing   9.1  from 030\xef\xbf\xbd to 101\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "reading events from " + peer.address() + " as quolix\n")
        << "the session went on";
    EXPECT_EQ(peer.connection_count(), 1u);
}

TEST(EventReader, SignalsPulseWhenQueuesOrContactsChange) {
    FakeManager peer;
    peer.on("QueueStatus", answer_status_with(""));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ReaderRig reader(login_of(peer));
    boost::asio::io_context context;
    // The listener must exist before the first message is pushed, or the signal of an early case
    // could pass unheard.
    auto listener = reader.links.pulse->listen(context.get_executor());
    peer.wait_for_request("QueueStatus");

    struct Case {
        const char* name;
        std::string text;
        bool pulse;
    } cases[] = {
        {"a contact that is only reachable", "Event: ContactStatus\r\nContactStatus: Reachable\r\n\r\n", false},
        {"a contact made", "Event: ContactStatus\r\nContactStatus: Created\r\n\r\n", true},
        {"a contact removed", "Event: ContactStatus\r\nContactStatus: Removed\r\n\r\n", true},
        {"a caller joins a queue", "Event: QueueCallerJoin\r\nQueue: 700\r\nCount: 1\r\n\r\n", true},
        {"a block of blanks", " \r\n\t\r\n\r\n", false},
    };
    // Every marker needs an id of its own, m1, m2 and so on, so that each is a new call that
    // starts to ring.
    int marker = 0;
    for (const auto& c : cases) {
        // A ringing call after the message tells the test the message was handled.
        peer.push_raw(c.text + ringing_event("m" + std::to_string(++marker)));
        ASSERT_TRUE(next_event(*reader.events)) << c.name;
        // The marker has come out, so a missing signal means that the message gave none, not that
        // it is still on its way. The cases that expect false also show that the marker's ringing
        // gives no signal here.
        EXPECT_EQ(listener->try_take(), c.pulse) << c.name;
        // Signals left over are taken away, or they would count for the next case.
        while (listener->try_take()) {
        }
    }
    reader.stop();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace quolix::calls
