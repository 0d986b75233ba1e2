// A queue with an agent: a caller is answered by the agent, and a pause pressed through the
// plugin door shows in Asterisk's own view of the queue.

#include <fmt/format.h>

#include "real_asterisk/office.hpp"

namespace quolix::testing::real {
namespace {

// A queue with the one agent, made through the plugin door.
::testing::AssertionResult make_queue(Office& office, const std::string& number, const std::string& agent) {
    office.watch(number);
    Pressed added = office.press("queue.add", {{"queue_number", number}, {"queue_label", "Support " + number}});
    if (added.refused) return ::testing::AssertionFailure() << "queue.add: " << added.said;
    Pressed member = office.press("queue.member", {{"agent_queue", number}, {"agent_extension", agent}, {"agent_on", "yes"}});
    if (member.refused || !member.applied) return ::testing::AssertionFailure() << "queue.member: " << member.said;
    return ::testing::AssertionSuccess();
}

// The agent's extension is made while Asterisk runs: Asterisk follows its phone's registration,
// so the queue takes the caller instead of turning them away as if nobody could answer.
TEST_F(RealAsterisk, AQueueCallerIsAnsweredByTheAgent) {
    office.extension("205");
    office.extension("206");
    Phone& agent = office.phone("205");
    Phone& caller = office.phone("206");
    ASSERT_TRUE(make_queue(office, "701", "205"));
    EXPECT_TRUE(rx_shows("queue show 701", "205"));
    EXPECT_TRUE(rx_shows("pjsip show endpoint 205", "Not in use"));

    const auto seen = office.call_ids();
    const std::size_t agent_mark = agent.log_size();
    const std::size_t caller_mark = caller.log_size();
    const std::size_t log_mark = office.log_mark();
    caller.call("701");
    // The queue answers the caller itself, then rings the agent.
    EXPECT_TRUE(caller.log_shows("state changed to CONFIRMED", caller_mark));
    EXPECT_TRUE(agent.log_shows("Incoming call", agent_mark, 10s));
    agent.answer();
    EXPECT_TRUE(agent.log_shows("state changed to CONFIRMED", agent_mark));
    EXPECT_TRUE(rx_shows("bridge show all", " 2 basic "));
    caller.hang_up();
    EXPECT_TRUE(caller.log_shows("is DISCONNECTED", caller_mark));
    auto calls = office.ended_calls(seen, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["from_number"], "206");
    EXPECT_EQ(calls[0]["answered_by"], "205");
    EXPECT_EQ(office.errors_since(log_mark), std::vector<std::string>{});
}

// Asterisk shows a pause's reason at once, and a later pause without one shows none: it does not
// keep the reason of the pause before.
TEST_F(RealAsterisk, APausePressedAtTheDoorShowsInQueueShow) {
    office.extension("205");
    // Its phone is there, so the agent taking calls again shows as not in use.
    office.phone("205");
    ASSERT_TRUE(make_queue(office, "702", "205"));
    EXPECT_TRUE(rx_shows("queue show 702", "205"));
    EXPECT_TRUE(made("agent.pause", {{"agent", "702/205"}, {"pause_reason", "Mittag"}, {"paused", "yes"}}));
    // The door answers once Asterisk has it: no waiting.
    const std::string shown = office.rx("queue show 702");
    EXPECT_NE(shown.find("(paused:Mittag"), std::string::npos) << shown;
    EXPECT_TRUE(made("agent.pause", {{"agent", "702/205"}, {"paused", "no"}}));
    EXPECT_TRUE(rx_shows("queue show 702", "(Not in use)"));
    EXPECT_TRUE(made("agent.pause", {{"agent", "702/205"}, {"paused", "yes"}}));
    const std::string again = office.rx("queue show 702");
    EXPECT_NE(again.find("(paused"), std::string::npos) << again;
    EXPECT_EQ(again.find("Mittag"), std::string::npos) << again;
    EXPECT_TRUE(made("agent.pause", {{"agent", "702/205"}, {"paused", "no"}}));
}

// A queue whose only agent is paused sends its callers on as if nobody had answered, and Asterisk
// has nothing to warn about: any caller from outside could otherwise fill its log.
TEST_F(RealAsterisk, AQueueWhoseOnlyAgentIsPausedSendsItsCallersOn) {
    office.extension("205");
    office.extension("206");
    office.phone("205");
    Phone& caller = office.phone("206");
    ASSERT_TRUE(make_queue(office, "721", "205"));
    EXPECT_TRUE(made("agent.pause", {{"agent", "721/205"}, {"paused", "yes"}}));
    EXPECT_TRUE(rx_shows("queue show 721", "(paused"));
    EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", "none"}}));
    const std::size_t log_mark = office.log_mark();

    const auto seen = office.call_ids();
    const std::size_t caller_mark = caller.log_size();
    const std::size_t steps = office.steps_mark();
    caller.call("721");
    EXPECT_TRUE(office.steps_show("@quolix-unanswered:", steps));
    caller.hang_up();
    EXPECT_TRUE(caller.log_shows("is DISCONNECTED", caller_mark));
    // The call was the queue's, though Asterisk never saw it join: the queue's figures count it.
    auto calls = office.ended_calls(seen, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["queue"], "721");
    EXPECT_EQ(office.errors_since(log_mark), std::vector<std::string>{});
    EXPECT_TRUE(made("agent.pause", {{"agent", "721/205"}, {"paused", "no"}}));
}

}  // namespace
}  // namespace quolix::testing::real
