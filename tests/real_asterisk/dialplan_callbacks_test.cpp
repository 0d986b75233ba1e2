// During calls the dial plan calls back to quolix (wake-ups, recording on demand, the agent's
// toggle, a waiting caller asking to be called back), and Asterisk logs no error line about it.
// The caller lookup of an inbound call is the trunk's case.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "real_asterisk/office.hpp"
#include "support/http_client.hpp"
#include "support/temp_dir.hpp"

namespace quolix::testing::real {
namespace {

// A queue that offers a waiting caller to be called back, with the one agent, made through the
// plugin door.
::testing::AssertionResult make_callback_queue(Office& office, const std::string& number, const std::string& agent) {
    office.watch(number);
    const std::vector<std::pair<std::string, nlohmann::json>> presses = {
        {"queue.add", {{"queue_number", number}, {"queue_label", "Rückruf"}}},
        {"queue.member", {{"agent_queue", number}, {"agent_extension", agent}, {"agent_on", "yes"}}},
        {"queue.update",
         {{"key", number}, {"queue_label", "Rückruf"}, {"queue_strategy", "ringall"}, {"queue_wait", "0"},
          {"recording", ""}, {"queue_announce", ""}, {"queue_callback", "yes"}}},
    };
    for (const auto& [action, arguments] : presses) {
        Pressed pressed = office.press(action, arguments);
        if (pressed.refused || !pressed.applied) return ::testing::AssertionFailure() << action << ": " << pressed.said;
    }
    return ::testing::AssertionSuccess();
}

// Every log Asterisk writes in its run folder (its messages, the steps' own log, the console's
// output, the queue log), one after the other.
std::string every_asterisk_log(const Office& office) {
    std::string all;
    for (const std::string& name : files_in(office.run() / "log")) {
        std::ifstream in(office.run() / "log" / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    return all;
}

// Asterisk's messages up to verbose level 5 in a log of their own (log/verbose5) while it lives.
// "core set verbose" from the command line reaches only that short-lived console, never a log.
class VerboseFiveLog {
public:
    explicit VerboseFiveLog(Office& office) : office_(office) {
        office_.rx("logger add channel verbose5 notice,warning,error,verbose(5)");
    }
    ~VerboseFiveLog() { office_.rx("logger remove channel verbose5"); }
    VerboseFiveLog(const VerboseFiveLog&) = delete;
    VerboseFiveLog& operator=(const VerboseFiveLog&) = delete;

private:
    Office& office_;
};

// At verbose 5 Asterisk logs every step with its arguments and says what a reload sets: the
// dial-plan secret is in neither, through applies and calls that call back to quolix, which
// takes them by the login the dial plan's globals give. The forms of the secret that earlier dial
// plans sent are refused once the service has made its own dial plan live.
TEST_F(RealAsterisk, TheDialPlansCallsBackToQuolixLeaveNoErrorLine) {
    VerboseFiveLog verbose_five(office);
    // A message of level 5 reaches the log: the check below reads all that level 5 writes.
    office.rx("dialplan add extension s,1,\"Verbose(5,quolix level five)\" into verbose-probe");
    office.rx("dialplan add extension s,2,Hangup() into verbose-probe");
    office.rx("channel originate Local/s@verbose-probe application Wait 1");
    EXPECT_TRUE(poll_until(
        [&] { return read_file(office.run() / "log" / "verbose5").find("quolix level five") != std::string::npos; },
        15s));
    office.rx("dialplan remove context verbose-probe");

    office.extension("201");
    office.extension("202");
    const std::string gerd_secret = office.extension("207");
    Phone& anna = office.phone("201");
    Phone& bernd = office.phone("202");
    const std::size_t mark = office.log_mark();
    std::size_t said = office.service_out().size();

    // A call wakes the phone it rings first; the callee asks for a recording with *3.
    auto seen = office.call_ids();
    std::size_t anna_mark = anna.log_size();
    const std::size_t bernd_mark = bernd.log_size();
    anna.call("202");
    EXPECT_TRUE(bernd.log_shows("Incoming call", bernd_mark));
    bernd.answer();
    EXPECT_TRUE(bernd.log_shows("state changed to CONFIRMED", bernd_mark));
    EXPECT_TRUE(anna.log_shows("state changed to CONFIRMED", anna_mark));
    EXPECT_TRUE(service_says("wake      202  ", said));
    bernd.press("*3");
    EXPECT_TRUE(service_says("recording asked for on PJSIP/20", said));
    // The recording runs once the code's subroutine is back in the call: the caller's channel
    // dials again, and the file is there. A hang-up before that would cut the subroutine short.
    const auto monitor = office.run() / "var" / "spool" / "asterisk" / "monitor";
    EXPECT_TRUE(poll_until([&] { return !files_in(monitor).empty(); }, 15s)) << monitor;
    EXPECT_TRUE(rx_shows("core show channels concise", "!quolix-extension!202!"));
    EXPECT_TRUE(poll_until(
        [&] {
            std::string channels = office.rx("core show channels concise");
            return channels.find("!Dial!PJSIP/202") != std::string::npos &&
                   channels.find("!Playback!") == std::string::npos && channels.find("!MixMonitor!") == std::string::npos;
        },
        15s));
    anna.hang_up();
    auto calls = office.ended_calls(seen, 1);
    ASSERT_EQ(calls.size(), 1u);
    const std::string id = calls[0]["id"];
    EXPECT_TRUE(std::filesystem::exists(monitor / fmt::format("quolix-{}.wav", id))) << id;
    EXPECT_TRUE(stored(fmt::format("SELECT file FROM recordings WHERE call_id = '{}'", id),
                       fmt::format("quolix-{}.wav", id)));

    // An agent who rings but does not answer, in a queue that offers to call back.
    Phone gerd(office.bundle(), office.run(), "ringing207", "207", gerd_secret, office.sip_port(),
               {"--auto-answer", "180"});
    ASSERT_TRUE(make_callback_queue(office, "703", "207"));

    // The agent steps out of the queues with *46 and comes back with it.
    for (const char* word : {"paused", "back"}) {
        said = office.service_out().size();
        const std::size_t gerd_mark = gerd.log_size();
        gerd.call("*46");
        EXPECT_TRUE(service_says(fmt::format("agent     207 {} in 1 queue(s)", word), said));
        EXPECT_TRUE(gerd.log_shows("is DISCONNECTED", gerd_mark));
    }
    EXPECT_TRUE(stored("SELECT paused::text FROM call_queue_members WHERE queue_number = '703'", "false"));

    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
    const std::string logs = every_asterisk_log(office);
    EXPECT_NE(logs.find("CURLOPT(httptimeout)=3"), std::string::npos) << "the steps before each call back are logged";
    EXPECT_EQ(logs.find(office.dialplan_secret()), std::string::npos) << "the dial-plan secret is in Asterisk's log";

    // The dial plan Asterisk runs came from the service's applies above: the secret in the query
    // or in the header of earlier dial plans no longer opens a call back.
    const std::string lookup = "/lookup?number=201";
    EXPECT_EQ(http_request(office.http_port(), "GET", lookup + "&secret=" + office.dialplan_secret()).status, 401);
    EXPECT_EQ(http_request(office.http_port(), "GET", lookup, {{"X-Quolix-Secret", office.dialplan_secret()}}).status,
              401);
    EXPECT_EQ(http_request(office.http_port(), "GET", lookup,
                           {{"Authorization", "Basic " + encode_base64("quolix:" + office.dialplan_secret())}})
                  .status,
              200);
}

// When the service cannot be reached, Asterisk logs the whole URL it asked for: the secret travels
// as the login the dial plan's globals give every call, so the log never holds it. A channel runs
// the dial plan's own option lines twice, as a call that calls back twice does, against a port
// where nothing listens.
TEST_F(RealAsterisk, AServiceThatCannotBeReachedLeavesNoSecretInAsterisksLog) {
    const std::size_t mark = office.log_mark();
    const std::string unreachable = "http://127.0.0.1:1/nowhere?asked=probe";
    std::vector<std::string> lines;
    for (int round = 0; round < 2; ++round) {
        lines.push_back("Set(CURLOPT(conntimeout)=2)");
        lines.push_back("Set(CURLOPT(httptimeout)=3)");
        lines.push_back("Set(WAKE=${CURL(" + unreachable + ")})");
    }
    lines.push_back("Hangup()");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        office.rx(fmt::format("dialplan add extension s,{},\"{}\" into curl-probe", i + 1, lines[i]));
    }
    office.rx("channel originate Local/s@curl-probe application Wait 1");
    EXPECT_TRUE(poll_until(
        [&] {
            const std::string log = office.asterisk_log().substr(mark);
            std::size_t first = log.find(unreachable);
            return first != std::string::npos && log.find(unreachable, first + 1) != std::string::npos;
        },
        30s))
        << office.asterisk_log().substr(mark);
    EXPECT_EQ(every_asterisk_log(office).find(office.dialplan_secret()), std::string::npos)
        << "the dial-plan secret is in Asterisk's log";
    office.rx("dialplan remove context curl-probe");
}

// A waiting caller presses 1 and is promised a call back; the dialer then rings the agent, and
// once the agent picks up, the caller. Both legs begin on Local channels, which have no SIP call
// id: the wake-up step before each ring runs on them without a warning.
TEST_F(RealAsterisk, AWaitingCallerAsksForACallBackAndIsCalledBack) {
    office.extension("201");
    const std::string gerd_secret = office.extension("207");
    Phone& anna = office.phone("201");
    Phone gerd(office.bundle(), office.run(), "callback207", "207", gerd_secret, office.sip_port(),
               {"--auto-answer", "180"});
    ASSERT_TRUE(make_callback_queue(office, "704", "207"));
    const std::size_t mark = office.log_mark();
    const std::size_t said = office.service_out().size();
    const auto seen = office.call_ids();

    std::size_t anna_mark = anna.log_size();
    const std::size_t gerd_mark = gerd.log_size();
    anna.call("704");
    EXPECT_TRUE(anna.log_shows("state changed to CONFIRMED", anna_mark));
    ASSERT_TRUE(rx_shows("queue show 704", "PJSIP/201-", 10s)) << "the caller never waited in the queue";
    anna.press("1");
    EXPECT_TRUE(service_says("callback  201 asked, from queue 704", said));
    EXPECT_TRUE(stored("SELECT number FROM callbacks WHERE queue = '704' AND done_at IS NULL", "201"));
    // Promised, the caller is hung up on.
    EXPECT_TRUE(anna.log_shows("is DISCONNECTED", anna_mark));

    // The dialer looks for due requests twice a minute.
    anna_mark = anna.log_size();
    ASSERT_TRUE(service_says("callback  201 placed through queue 704", said, 45s));
    EXPECT_TRUE(stored("SELECT outcome FROM callbacks WHERE queue = '704'", "placed"));
    // The call back waits in the queue as a caller of its own, and the queue rings the agent.
    ASSERT_TRUE(rx_shows("queue show 704", "Local/704@quolix-dial", 10s));
    ASSERT_TRUE(poll_until(
        [&] {
            std::istringstream channels(office.rx("core show channels concise"));
            for (std::string line; std::getline(channels, line);) {
                if (line.starts_with("PJSIP/207-") && line.find("!Ringing!") != std::string::npos) return true;
            }
            return false;
        },
        15s))
        << "the agent's phone never rang for the call back";
    EXPECT_TRUE(gerd.log_shows("Incoming call", gerd_mark));
    gerd.answer();
    ASSERT_TRUE(anna.log_shows("Incoming call", anna_mark));
    anna.answer();
    EXPECT_TRUE(anna.log_shows("state changed to CONFIRMED", anna_mark));
    EXPECT_TRUE(service_says("wake      201  ", said));
    // Each leg's answering phone has run the dial plan's steps of an answer before the call ends.
    EXPECT_TRUE(joined("PJSIP/207-"));
    EXPECT_TRUE(joined("PJSIP/201-"));
    gerd.hang_up();
    EXPECT_TRUE(anna.log_shows("is DISCONNECTED", anna_mark));
    // The call back is written down as the queue's call to the number it called back.
    auto calls = office.ended_calls(seen, 2);
    ASSERT_EQ(calls.size(), 2u);
    std::string shown;
    for (const auto& [name, value] : calls[1]) shown += name + "=" + value + " ";
    EXPECT_EQ(calls[1]["dialled"], "201") << shown;
    EXPECT_EQ(calls[1]["queue"], "704") << shown;
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
