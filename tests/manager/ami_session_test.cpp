/*
 * Checks one conversation with the Asterisk manager, from login through a single action to logoff,
 * against a fake peer that records what it is sent and answers as each test scripts it.
 * `send_ami_action` hands back the answer as it came, a refusal included, and fails when the login
 * is refused or the session breaks; `run_ami_action` makes a refused action a failure too. Two
 * tables carry most cases: replies that must be read as answers, and sessions that must fail with
 * an exact text. Handlers are set before the action is sent, since the whole session runs inside
 * that one call.
 */
#include "manager/ami_session.hpp"

#include <gtest/gtest.h>

#include "support/fake_manager.hpp"
#include "support/scoped_env.hpp"

namespace quolix::manager {
namespace {

using namespace std::chrono_literals;
using testing::FakeManager;
using Fault = FakeManager::Fault;

AmiLogin login_of(const FakeManager& peer) { return {peer.address(), peer.username(), peer.secret()}; }

// An address where nobody listens: a peer's port after the peer has gone.
std::string closed_address() {
    // The text is built first and `gone` destroyed after it, so the address is well formed yet
    // already dead when the caller gets it.
    FakeManager gone;
    return gone.address();
}

// `blocks` two-line blocks of noise and one blank line: the banner and the login's answer take 4
// lines, so an answer of 3 lines after 96 blocks ends on the 200th line; one more line is too many.
std::string noise(int blocks) {
    std::string text;
    for (int i = 0; i < blocks; ++i) text += "Event: Noise\r\n\r\n";
    return text + "\r\n";
}

// No ActionID here: the session appends the id it is given after these headers.
const AmiHeaders mute_headers = {{"Action", "MixMonitorMute"}, {"Channel", "PJSIP/101-00000001"}, {"State", "1"}};

TEST(AmiSession, WritesLoginActionAndLogoffInOneConversation) {
    FakeManager peer;
    peer.on("MixMonitorMute", FakeManager::success());
    auto answer = send_ami_action(login_of(peer), "quolix-test", mute_headers, "asterisk did not pause the recording");
    // gtest evaluates the streamed text only when the check fails, so `error()` is not touched on
    // a good answer.
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(*answer, (AmiAnswer{.success = true, .message = ""}));
    // Compared byte for byte: the order of the headers, the id placed last and the blank line that
    // ends each block all count.
    EXPECT_EQ(peer.received_text(0),
              "Action: Login\r\nUsername: quolix\r\nSecret: fake-manager-secret\r\nEvents: off\r\n\r\n"
              "Action: MixMonitorMute\r\nChannel: PJSIP/101-00000001\r\nState: 1\r\nActionID: quolix-test\r\n\r\n"
              "Action: Logoff\r\n\r\n");
    EXPECT_EQ(peer.connection_count(), 1u);
}

struct AnswerCase {
    const char* name;
    std::string reply;  // what the peer writes for the action, after the login's answer
    AmiAnswer want;
};

TEST(AmiSession, ReadsTheAnswerThatCarriesOurActionId) {
    // Blocks are read until one carries the id; those before it are passed over, whatever they
    // say. Inside that block the first Response and the first Message line decide. The message
    // keeps its key and inner spaces and loses only the white space around the line: "Message:
    // Channel not found  " becomes "Message:   Channel not found". Fields left out of a wanted
    // value stand for no success and an empty message, so `{}` is a refusal without text.
    const AnswerCase cases[] = {
        {"success", "Response: Success\r\nActionID: quolix-test\r\nMessage: Muted\r\n\r\n", {.success = true}},
        {"refusal keeps the whole trimmed message line",
         "Response: Error\r\nActionID: quolix-test\r\nMessage:   Channel not found  \r\n\r\n",
         {.success = false, .message = "Message:   Channel not found"}},
        {"no response line is no success", "ActionID: quolix-test\r\nMessage: odd\r\n\r\n", {.message = "Message: odd"}},
        {"no message line gives the empty text", "Response: Error\r\nActionID: quolix-test\r\n\r\n", {}},
        {"a success without our id is skipped",
         "Response: Success\r\nActionID: someone-else\r\n\r\nResponse: Error\r\nActionID: quolix-test\r\nMessage: no\r\n\r\n",
         {.message = "Message: no"}},
        {"the id anywhere in a line marks the answer",
         "Response: Success\r\nX-Note: ActionID: quolix-test\r\n\r\n",
         {.success = true}},
        {"white-space-only lines end a block",
         "Response: Error\r\nMessage: first\r\n \t \r\nResponse: Success\r\nActionID: quolix-test\r\n\r\n",
         {.success = true}},
        {"lines ended by a line feed alone",
         "Response: Error\nActionID: quolix-test\nMessage: bare\n\n",
         {.message = "Message: bare"}},
        {"the first response and message lines count",
         "Response: Error\r\nActionID: quolix-test\r\nMessage: one\r\nResponse: Success\r\nMessage: two\r\n\r\n",
         {.message = "Message: one"}},
        {"the 200th line may complete the answer", noise(96) + "Response: Success\r\nActionID: quolix-test\r\n\r\n",
         {.success = true}},
    };
    for (const auto& c : cases) {
        FakeManager peer;
        // The handler may hold `c` by reference because the peer that keeps it is destroyed at the
        // end of each round, before the table.
        peer.on("MixMonitorMute", [&](const FakeManager::Request&) { return c.reply; });
        auto answer = send_ami_action(login_of(peer), "quolix-test", mute_headers, "asterisk did not pause the recording");
        ASSERT_TRUE(answer) << c.name << ": " << answer.error().text();
        EXPECT_EQ(*answer, c.want) << c.name;
    }
}

TEST(AmiSession, RunTurnsARefusalIntoAFailure) {
    FakeManager peer;
    peer.on("MixMonitorMute", FakeManager::error("No such channel"));
    auto refused = run_ami_action(login_of(peer), "quolix-test", mute_headers, "asterisk did not pause the recording");
    ASSERT_FALSE(refused);
    // The failure is the caller's sentence, a colon and the whole message line with its key.
    EXPECT_EQ(refused.error().text(), "asterisk did not pause the recording: Message: No such channel");

    // A second handler for the same action replaces the first, so the peer now grants what it has
    // just refused.
    peer.on("MixMonitorMute", FakeManager::success());
    auto done = run_ami_action(login_of(peer), "quolix-test", mute_headers, "asterisk did not pause the recording");
    EXPECT_TRUE(done) << done.error().text();
}

// Asterisk answered and refused the login: the sentence names the variable and the restart.
const std::string refused_login =
    "Asterisk answered at {address} and refused the manager login of quolix: the secret it holds for quolix is not "
    "QUOLIX_AMI_SECRET. Asterisk reads manager.conf, which quolix writes with that secret, when it starts: restart "
    "Asterisk (systemctl restart asterisk)";

struct FailureCase {
    const char* name;
    std::function<void(FakeManager&)> arrange;
    std::function<AmiLogin(const FakeManager&)> login;
    std::string want;  // the failure text; "{address}" stands for the login's address
    std::chrono::milliseconds read = 5s;  // shorter only where the peer stays silent
};

TEST(AmiSession, FailuresOfTheSession) {
    auto wrong_secret = [](const FakeManager& peer) { return AmiLogin{peer.address(), peer.username(), "wrong"}; };
    auto no_change = [](FakeManager&) {};
    // The returned lambda needs its own copy of `text`: the parameter is gone by the time
    // `arrange` runs.
    auto reply = [](std::string text) {
        return [text](FakeManager& peer) { peer.on("MixMonitorMute", [text](const FakeManager::Request&) { return text; }); };
    };
    const FailureCase cases[] = {
        {"a refused login", no_change, wrong_secret, refused_login},
        {"a refused login, also when the action's answer would say success",
         [](FakeManager& peer) { peer.on("MixMonitorMute", FakeManager::success()); }, wrong_secret,
         refused_login},
        // The login is answered first, within the same limit: seconds, as a busy machine may need.
        {"a silent peer", [](FakeManager& peer) { peer.fault("MixMonitorMute", Fault::silent); }, login_of,
         "Connection timed out", 2s},
        {"a peer silent from the start", [](FakeManager& peer) { peer.fault("Login", Fault::silent); }, login_of,
         "Connection timed out", 100ms},
        {"a peer that closes mid-answer", [](FakeManager& peer) { peer.fault("MixMonitorMute", Fault::close_mid_answer); },
         login_of, "asterisk did not answer"},
        {"a peer that says goodbye without answering", reply(""), login_of, "asterisk did not answer"},
        {"an over-long line", [](FakeManager& peer) { peer.fault("MixMonitorMute", Fault::overlong_line); }, login_of,
         "asterisk sent a line longer than 65536 bytes"},
        {"text that is not UTF-8", reply("Response: Success\r\nMessage: \xff\xfe\r\n\r\n"), login_of,
         "stream did not contain valid UTF-8"},
        {"200 lines without the answer", reply(noise(96) + "\r\n" + "Response: Success\r\nActionID: quolix-test\r\n\r\n"),
         login_of, "asterisk did not answer"},
        {"nobody listening", no_change,
         [](const FakeManager& peer) { return AmiLogin{closed_address(), peer.username(), peer.secret()}; },
         "connecting to {address}: Connection refused"},
        {"an address without a port", no_change,
         [](const FakeManager& peer) { return AmiLogin{"127.0.0.1", peer.username(), peer.secret()}; },
         "connecting to {address}: invalid socket address"},
    };
    for (const auto& c : cases) {
        FakeManager peer;
        c.arrange(peer);
        // Built once and kept, since another call of `closed_address()` may give another port and
        // the wanted text must name the address really tried.
        AmiLogin login = c.login(peer);
        auto answer = send_ami_action(login, "quolix-test", mute_headers, "asterisk did not pause the recording",
                                      AmiTimes{.read = c.read});
        ASSERT_FALSE(answer) << c.name;
        std::string want = c.want;
        if (auto at = want.find("{address}"); at != std::string::npos) want.replace(at, 9, login.address);
        EXPECT_EQ(answer.error().text(), want) << c.name;
    }
}

TEST(AmiSession, ALineBreakInAValueIsRefusedBeforeConnecting) {
    // The protocol is made of lines: a break inside a value would start a header of its own, as
    // "Action: Hangup" would here, and "\r\n" alone would end the block early. A lone carriage
    // return or line feed is refused as well. The failure names the header and leaves out its
    // value.
    for (const char* value : {"PJSIP/1\r\nAction: Hangup", "PJSIP/1\rx", "PJSIP/1\nx", "\r\n"}) {
        FakeManager peer;
        AmiHeaders headers = {{"Action", "StopMixMonitor"}, {"Channel", value}};
        auto answer = send_ami_action(login_of(peer), "quolix-test", headers, "asterisk did not stop the recording");
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().text(), "asterisk did not stop the recording: Channel carries a line break");
        auto ran = run_ami_action(login_of(peer), "quolix-test", headers, "asterisk did not stop the recording");
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.error().text(), answer.error().text());
        EXPECT_EQ(peer.connection_count(), 0u) << "nothing may reach the peer";
    }
}

TEST(AmiSession, LoginFromTheEnvironment) {
    testing::ScopedEnv env;
    // Cleared first, because values set in the shell that runs the tests would otherwise stand in
    // for the defaults.
    env.unset("QUOLIX_AMI_ADDR").unset("QUOLIX_AMI_USER").unset("QUOLIX_AMI_SECRET");
    AmiLogin defaults = read_ami_login();
    EXPECT_EQ(defaults.address, "127.0.0.1:5038");
    EXPECT_EQ(defaults.username, "quolix");
    EXPECT_FALSE(defaults.secret.empty());

    env.set("QUOLIX_AMI_ADDR", "pbx.example:5039").set("QUOLIX_AMI_USER", "ops").set("QUOLIX_AMI_SECRET", "s3");
    // The second read must see the new values, so the login may not be remembered from the first
    // call.
    AmiLogin set = read_ami_login();
    EXPECT_EQ(set.address, "pbx.example:5039");
    EXPECT_EQ(set.username, "ops");
    EXPECT_EQ(set.secret, "s3");
}

}  // namespace
}  // namespace quolix::manager
