// What a call's record says, as the real Asterisk reports the call: a call back is the queue's
// call whichever half of its Local pair carries the wait and the answer, a trunk is never who
// answered (one removed during the call neither), a ringing agent is free on the wallboard, and a
// call made while the service stood still is written down when it happened.

#include <signal.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/queue_wait.hpp"
#include "real_asterisk/outside_call.hpp"
#include "real_asterisk/provider.hpp"
#include "support/temp_dir.hpp"

namespace quolix::testing::real {
namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::istringstream parts(text);
    for (std::string field; std::getline(parts, field, separator);) fields.push_back(field);
    return fields;
}

// A trunk `name` to `provider`, whose customers pick up, and a route for `pattern` over it.
::testing::AssertionResult make_trunk(Office& office, Provider& provider, const std::string& name,
                                      const std::string& user, const std::string& pattern) {
    office.watch(name);
    provider.answer_invites_with(picks_up);
    for (const auto& [action, arguments] : std::vector<std::pair<std::string, nlohmann::json>>{
             {"trunk.add",
              {{"trunk_name", name}, {"trunk_host", fmt::format("127.0.0.1:{}", provider.port())},
               {"trunk_user", user}, {"trunk_secret", "Kunde-1"}}},
             {"outbound.add", {{"route_pattern", pattern}, {"route_trunk", name}}},
         }) {
        Pressed pressed = office.press(action, arguments);
        if (pressed.refused || !pressed.applied) return ::testing::AssertionFailure() << action << ": " << pressed.said;
    }
    if (!provider.wait_for("REGISTER", "sip:" + user + "@")) return ::testing::AssertionFailure() << "no REGISTER";
    return ::testing::AssertionSuccess();
}

// The fields of `core show channels concise` of the first channel whose name begins with `prefix`
// (the channel first, its age in seconds twelfth); empty when there is none.
std::vector<std::string> channel_named(Office& office, const std::string& prefix) {
    for (const std::string& line : split(office.rx("core show channels concise"), '\n')) {
        if (line.starts_with(prefix)) return split(line, '!');
    }
    return {};
}

// Waits until the channel whose name begins with `prefix` is `seconds` old.
bool channel_aged(Office& office, const std::string& prefix, int seconds) {
    return poll_until(
        [&] {
            const auto fields = channel_named(office, prefix);
            return fields.size() > 11 && std::atoi(fields[11].c_str()) >= seconds;
        },
        30s);
}

// The call back the dialer places, as it asks Asterisk for it.
void call_back(Office& office, const std::string& queue, const std::string& number) {
    office.ami(fmt::format("Action: Originate\r\nChannel: Local/{0}@quolix-dial\r\nContext: quolix-internal\r\n"
                           "Exten: {1}\r\nPriority: 1\r\nCallerID: {0}\r\nTimeout: 60000\r\nAsync: true\r\n",
                           queue, number));
}

// The fields after the event of the last line of Asterisk's queue log for `queue` and `event`
// (whole seconds); empty when there is none.
std::vector<std::string> queue_logged(Office& office, const std::string& queue, const std::string& event) {
    std::vector<std::string> found;
    for (const std::string& line : split(read_file(office.run() / "log" / "queue_log"), '\n')) {
        auto fields = split(line, '|');
        if (fields.size() > 5 && fields[2] == queue && fields[4] == event) found.assign(fields.begin() + 5, fields.end());
    }
    return found;
}

// The record of the one call among `calls` to `dialled`.
CallRow record_to(const std::vector<CallRow>& calls, const std::string& dialled) {
    auto found = std::find_if(calls.begin(), calls.end(), [&](const CallRow& row) { return row.at("dialled") == dialled; });
    return found == calls.end() ? CallRow{} : *found;
}

double seconds_in_ms(const std::string& seconds) { return std::stod(seconds) * 1000; }

TEST_F(RealAsterisk, ACallBackIsTheQueuesCallOnItsRecord) {
    Provider provider("delta-4711", "Kunde-1");
    ASSERT_TRUE(make_trunk(office, provider, "delta", "delta-4711", "_555X."));
    const std::string gerd_secret = office.extension("207");
    Phone gerd(office.bundle(), office.run(), "records207", "207", gerd_secret, office.sip_port(),
               {"--auto-answer", "180"});
    office.watch("752");
    EXPECT_TRUE(made("queue.add", {{"queue_number", "752"}, {"queue_label", "Rückruf"}}));
    EXPECT_TRUE(made("queue.member", {{"agent_queue", "752"}, {"agent_extension", "207"}, {"agent_on", "yes"}}));
    EXPECT_TRUE(rx_shows("queue show 752", "(Not in use)"));
    const std::size_t mark = office.log_mark();

    // The customer picks up, waits while the agent's phone rings, and hangs up.
    auto seen = office.call_ids();
    std::size_t gerd_mark = gerd.log_size();
    call_back(office, "752", "5550101");
    ASSERT_TRUE(gerd.log_shows("Incoming call", gerd_mark, 20s));
    EXPECT_TRUE(waited_in_queue(office, "752", "Local/752@quolix-dial-", 2));
    const auto customer = channel_named(office, "PJSIP/delta-");
    ASSERT_FALSE(customer.empty());
    office.rx("channel request hangup " + customer[0]);
    ASSERT_TRUE(calls_ended(office));
    CallRow gave_up = record_to(office.ended_calls(seen, 1), "5550101");
    ASSERT_FALSE(gave_up.empty());
    EXPECT_EQ(gave_up["queue"], "752");
    EXPECT_EQ(gave_up["abandoned"], "t");
    EXPECT_EQ(gave_up["human_answered_at"], "") << "nobody of the office answered";
    EXPECT_EQ(gave_up["answered_by"], "");
    const auto abandon = queue_logged(office, "752", "ABANDON");
    ASSERT_EQ(abandon.size(), 3u);
    ASSERT_FALSE(gave_up["waited_ms"].empty());
    EXPECT_NEAR(std::stod(gave_up["waited_ms"]), seconds_in_ms(abandon[2]), 1500);

    // Another customer: the agent's phone rings (the board counts the agent as free, not on a
    // call), the agent picks up, and they talk.
    seen = office.call_ids();
    gerd_mark = gerd.log_size();
    call_back(office, "752", "5550102");
    ASSERT_TRUE(gerd.log_shows("Incoming call", gerd_mark, 20s));
    EXPECT_TRUE(rx_shows("queue show 752", "(Ringing)"));
    EXPECT_TRUE(stored("SELECT (ringing_at IS NOT NULL)::text FROM calls WHERE queue = '752' AND ended_at IS NULL",
                       "true"));
    const nlohmann::json board = office.api("/api/v1/board");
    const auto row = std::find_if(board.begin(), board.end(), [](const nlohmann::json& r) { return r["number"] == "752"; });
    ASSERT_NE(row, board.end()) << board.dump();
    EXPECT_EQ((*row)["waiting"], 1) << board.dump();
    EXPECT_EQ((*row)["free"], 1) << board.dump();
    EXPECT_EQ((*row)["on_call"], 0) << board.dump();
    ASSERT_TRUE(channel_aged(office, "PJSIP/207-", 2));
    gerd.answer();
    EXPECT_TRUE(gerd.log_shows("state changed to CONFIRMED", gerd_mark));
    ASSERT_TRUE(channel_aged(office, "PJSIP/207-", 7));
    gerd.hang_up();
    ASSERT_TRUE(calls_ended(office));
    CallRow talked = record_to(office.ended_calls(seen, 1), "5550102");
    ASSERT_FALSE(talked.empty());
    EXPECT_EQ(talked["queue"], "752");
    EXPECT_EQ(talked["answered_by"], "207");
    EXPECT_EQ(talked["abandoned"], "f");
    const auto connected = queue_logged(office, "752", "CONNECT");
    const auto completed = queue_logged(office, "752", "COMPLETEAGENT");
    ASSERT_EQ(connected.size(), 3u);
    ASSERT_EQ(completed.size(), 3u);
    ASSERT_FALSE(talked["waited_ms"].empty());
    ASSERT_FALSE(talked["talk_ms"].empty());
    EXPECT_NEAR(std::stod(talked["waited_ms"]), seconds_in_ms(connected[0]), 1500);
    EXPECT_NEAR(std::stod(talked["talk_ms"]), seconds_in_ms(completed[1]), 1500);
    // The agent is in no queue of this case's any more, as other cases count theirs, and the trunk
    // goes with its provider.
    EXPECT_TRUE(made("queue.remove", {{"key", "752"}, {"confirm", "yes"}}));
    EXPECT_TRUE(made("outbound.remove", {{"key", "_555X."}, {"confirm", "yes"}}));
    EXPECT_TRUE(made("trunk.remove", {{"key", "delta"}, {"confirm", "yes"}}));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// A caller from outside comes in through an inbound number to a queue: the call is to the queue,
// as one from a handset to the queue is.
TEST_F(RealAsterisk, AQueuesCallIsToTheQueueWhereverItCameIn) {
    office.extension("206");
    Phone& frida = office.phone("206");
    for (const char* name : {"753", "4930555753", "Tag und Nacht"}) office.watch(name);
    EXPECT_TRUE(made("queue.add", {{"queue_number", "753"}, {"queue_label", "Annahme"}}));
    EXPECT_TRUE(made("queue.member", {{"agent_queue", "753"}, {"agent_extension", "206"}, {"agent_on", "yes"}}));
    EXPECT_TRUE(made("schedule.add", {{"schedule_name", "Tag und Nacht"}, {"hours_from", "00:00"},
                                      {"hours_to", "23:59"}, {"hours_days", "mon-sun"},
                                      {"closed_announcement", "vm-goodbye"}}));
    EXPECT_TRUE(made("inbound.add", {{"inbound_did", "4930555753"}, {"inbound_target", "753"},
                                     {"inbound_schedule", "Tag und Nacht"}}));
    EXPECT_TRUE(rx_shows("queue show 753", "(Not in use)"));
    const std::size_t mark = office.log_mark();
    for (const std::string& way : {"Local/4930555753@quolix-inbound", "Local/753@quolix-internal"}) {
        SCOPED_TRACE(way);
        const auto seen = office.call_ids();
        const std::size_t rang = frida.log_size();
        office.rx("channel originate " + way + " application Wait 30");
        EXPECT_TRUE(frida.log_shows("Incoming call", rang, 20s));
        hang_up_all(office);
        ASSERT_TRUE(calls_ended(office));
        auto calls = office.ended_calls(seen, 1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0]["queue"], "753");
        EXPECT_EQ(calls[0]["dialled"], "753");
    }
    EXPECT_TRUE(made("inbound.remove", {{"key", "4930555753"}, {"confirm", "yes"}}));
    EXPECT_TRUE(made("queue.remove", {{"key", "753"}, {"confirm", "yes"}}));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// 201 calls out over trunk echo; while they talk, the route and the trunk are removed.
TEST_F(RealAsterisk, ATrunkRemovedDuringACallIsNotWhoAnswered) {
    Provider provider("echo-4712", "Kunde-1");
    ASSERT_TRUE(make_trunk(office, provider, "echo", "echo-4712", "_556X."));
    office.extension("201");
    Phone& anna = office.phone("201");
    const std::size_t mark = office.log_mark();
    const auto seen = office.call_ids();
    const std::size_t anna_mark = anna.log_size();
    anna.call("5560101");
    ASSERT_TRUE(anna.log_shows("state changed to CONFIRMED", anna_mark));
    EXPECT_TRUE(made("outbound.remove", {{"key", "_556X."}, {"confirm", "yes"}}));
    EXPECT_TRUE(made("trunk.remove", {{"key", "echo"}, {"confirm", "yes"}}));
    anna.hang_up();
    EXPECT_TRUE(anna.log_shows("is DISCONNECTED", anna_mark));
    auto calls = office.ended_calls(seen, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["dialled"], "5560101");
    EXPECT_NE(calls[0]["human_answered_at"], "") << "the far end picked up";
    EXPECT_EQ(calls[0]["answered_by"], "");
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// Whether a line of the steps after `from` says Asterisk plays the tone on a channel whose name
// begins with `channel`.
bool tone_played_on(Office& office, const std::string& channel, std::size_t from) {
    for (const std::string& line : split(office.steps_since(from), '\n')) {
        if (line.find("<" + channel) != std::string::npos && line.find("Playing 'beep.") != std::string::npos) return true;
    }
    return false;
}

// An extension whose calls are all recorded calls out: the far end hears the tone on its own leg
// when it answers, and the call is recorded once the two are joined. A far end that hangs up
// while the tone plays ends the call without a fault in the dial plan; a call that is not
// recorded plays no tone.
TEST_F(RealAsterisk, ARecordedCallOutPlaysTheToneToTheFarEnd) {
    Provider provider("lotse-4713", "Kunde-1");
    ASSERT_TRUE(make_trunk(office, provider, "lotse", "lotse-4713", "_557X."));
    office.extension("206");
    Phone& frida = office.phone("206");
    EXPECT_TRUE(made("endpoint.update", {{"key", "206"}, {"display_name", "Frida Hahn"}, {"recording", "all"}}));
    const std::size_t mark = office.log_mark();

    // Recorded, and joined after the tone.
    auto seen = office.call_ids();
    std::size_t steps = office.steps_mark();
    std::size_t frida_mark = frida.log_size();
    frida.call("5570101");
    ASSERT_TRUE(frida.log_shows("state changed to CONFIRMED", frida_mark));
    EXPECT_TRUE(joined("PJSIP/lotse-"));
    EXPECT_TRUE(tone_played_on(office, "PJSIP/lotse-", steps)) << office.steps_since(steps);
    EXPECT_FALSE(tone_played_on(office, "PJSIP/206-", steps)) << "the caller hears no tone of their own";
    frida.hang_up();
    EXPECT_TRUE(frida.log_shows("is DISCONNECTED", frida_mark));
    auto calls = office.ended_calls(seen, 1);
    ASSERT_EQ(calls.size(), 1u);
    const std::string id = calls[0]["id"];
    EXPECT_TRUE(stored(fmt::format("SELECT file FROM recordings WHERE call_id = '{}'", id),
                       fmt::format("quolix-{}.wav", id)));

    // The far end hangs up as soon as the tone begins.
    seen = office.call_ids();
    steps = office.steps_mark();
    frida_mark = frida.log_size();
    frida.call("5570102");
    ASSERT_TRUE(poll_until([&] { return tone_played_on(office, "PJSIP/lotse-", steps); }, 30s)) << office.steps_since(steps);
    const auto far_end = channel_named(office, "PJSIP/lotse-");
    if (!far_end.empty()) office.rx("channel request hangup " + far_end[0]);
    EXPECT_TRUE(frida.log_shows("is DISCONNECTED", frida_mark));
    EXPECT_EQ(office.ended_calls(seen, 1).size(), 1u);

    // Not recorded: no tone.
    EXPECT_TRUE(made("endpoint.update", {{"key", "206"}, {"display_name", "Frida Hahn"}, {"recording", ""}}));
    steps = office.steps_mark();
    frida_mark = frida.log_size();
    frida.call("5570103");
    ASSERT_TRUE(frida.log_shows("state changed to CONFIRMED", frida_mark));
    EXPECT_TRUE(joined("PJSIP/lotse-"));
    EXPECT_FALSE(tone_played_on(office, "PJSIP/lotse-", steps)) << office.steps_since(steps);
    frida.hang_up();
    EXPECT_TRUE(frida.log_shows("is DISCONNECTED", frida_mark));

    EXPECT_TRUE(made("outbound.remove", {{"key", "_557X."}, {"confirm", "yes"}}));
    EXPECT_TRUE(made("trunk.remove", {{"key", "lotse"}, {"confirm", "yes"}}));
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
}

// The service stands still (as under a load that holds it) while a call comes and goes: once it
// goes on, the call is written down at the moments it happened, not when the service read them.
TEST_F(RealAsterisk, ACallMadeWhileTheServiceStoodStillIsWrittenDownWhenItHappened) {
    const auto seen = office.call_ids();
    const int service = office.service_pid();
    ASSERT_GT(service, 0);
    ASSERT_EQ(::kill(service, SIGSTOP), 0);
    struct GoesOn {
        int pid;
        ~GoesOn() { ::kill(pid, SIGCONT); }
    } goes_on{service};
    const auto called = std::chrono::system_clock::now();
    // A number nothing answers: the caller hears so and the call ends by itself.
    office.rx("channel originate Local/9876@quolix-internal application Wait 10");
    EXPECT_TRUE(poll_until([&] { return office.rx("core show channels count").find("0 active channels") != std::string::npos; },
                           30s));
    const auto over = std::chrono::system_clock::now();
    // The service stands still a few seconds longer than the call lasted.
    poll_until([&] { return std::chrono::system_clock::now() > over + 4s; }, 10s);
    ASSERT_EQ(::kill(service, SIGCONT), 0);
    auto calls = office.ended_calls(seen, 1);
    ASSERT_EQ(calls.size(), 1u);
    const auto epoch_ms = [](std::chrono::system_clock::time_point moment) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    };
    const std::string ended = calls[0]["id"];
    const auto stored_ms = [&](const char* column) {
        return std::stoll(office.query(fmt::format("SELECT (extract(epoch FROM {}) * 1000)::bigint FROM calls "
                                                   "WHERE id = '{}'",
                                                   column, ended))
                              .value_or("0"));
    };
    EXPECT_GE(stored_ms("started_at"), epoch_ms(called) - 1000);
    EXPECT_LE(stored_ms("started_at"), epoch_ms(over));
    EXPECT_LE(stored_ms("ended_at"), epoch_ms(over));
}

}  // namespace
}  // namespace quolix::testing::real
