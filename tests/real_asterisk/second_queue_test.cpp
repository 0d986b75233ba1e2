// A caller whose longest wait in one queue runs out goes on to the next queue. Giving up there is
// giving up: the record says abandoned, its wait is both waits, and the board counts the call in
// each queue it waited in, with the wait it spent there.

#include <string>
#include <vector>

#include "core/text.hpp"
#include "real_asterisk/local_clock.hpp"
#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"
#include "real_asterisk/queue_wait.hpp"
#include "support/temp_dir.hpp"

namespace quolix::testing::real {
namespace {

TEST_F(RealAsterisk, ACallerWhoGivesUpInASecondQueueAbandonedIt) {
    // The agent's phone rings and is never picked up; it goes with the case, as other cases count
    // 207 as an extension without a phone.
    Phone gerd(office.bundle(), office.run(), "second207", "207", office.extension("207"), office.sip_port(),
               {"--auto-answer", "180"});
    for (const char* name : {"776", "777"}) office.watch(name);
    EXPECT_TRUE(made("queue.add", {{"queue_number", "777"}, {"queue_label", "Zweite"}, {"queue_wait", "40"},
                                   {"queue_agents", "207"}}));
    EXPECT_TRUE(made("queue.add", {{"queue_number", "776"}, {"queue_label", "Erste"}, {"queue_wait", "5"},
                                   {"queue_agents", "207"}, {"queue_unanswered", "777"}}));
    EXPECT_TRUE(rx_shows("queue show 776", "207"));
    EXPECT_TRUE(rx_shows("queue show 777", "207"));
    // The board counts today's calls: the call and the look at the board fall on one day.
    ASSERT_TRUE(away_from_midnight());
    const std::size_t mark = office.log_mark();
    const std::size_t steps = office.steps_mark();
    const auto seen = office.call_ids();

    call_from_inside(office, "776");
    ASSERT_TRUE(office.steps_show("quolix: queue 777 from", steps, 30s)) << office.steps_since(steps);
    // A few seconds into the second queue, the caller hangs up.
    ASSERT_TRUE(waited_in_queue(office, "777", "Local/776@quolix-internal-", 2));
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    EXPECT_NE(office.steps_since(steps).find("UserEvent(QuolixQueueTimeout"), std::string::npos)
        << "the first queue's wait did not run out\n" << office.steps_since(steps);

    const auto calls = office.ended_calls(seen, 1);
    ASSERT_EQ(calls.size(), 1u);
    CallRow call = calls.front();
    EXPECT_EQ(call["queue"], "777");
    EXPECT_EQ(call["abandoned"], "t") << "the caller gave up in the second queue";
    // The wait is both stays, as Asterisk's queue log counts them in whole seconds: the first ran
    // out, the caller left the second. Only this call ever waited in either queue.
    std::int64_t logged = 0;
    for (const std::string& line : split(read_file(office.run() / "log" / "queue_log"), '\n')) {
        const auto fields = split(line, '|');
        if (fields.size() < 8 || (fields[2] != "776" && fields[2] != "777")) continue;
        if (fields[4] == "EXITWITHTIMEOUT" || fields[4] == "ABANDON") logged += std::stoll(fields[7]);
    }
    ASSERT_FALSE(call["waited_ms"].empty());
    EXPECT_GE(logged, 7) << "five seconds in the first queue, two or more in the second";
    EXPECT_NEAR(std::stod(call["waited_ms"]), static_cast<double>(logged * 1000), 2100.0);

    // The board counts the call where it waited: in the first queue the wait that ran out, in
    // the second the caller who gave up.
    const nlohmann::json first = board_row(office, "776");
    const nlohmann::json second = board_row(office, "777");
    ASSERT_TRUE(first.is_object() && second.is_object()) << office.api("/api/v1/board").dump();
    EXPECT_EQ(first["abandoned"], 0) << first.dump();
    EXPECT_EQ(first["answered"], 0) << first.dump();
    EXPECT_GE(first["average_wait"].get<int>(), 4) << first.dump();
    EXPECT_EQ(second["abandoned"], 1) << second.dump();
    EXPECT_GE(second["average_wait"].get<int>(), 1) << second.dump();

    for (const char* queue : {"776", "777"}) EXPECT_TRUE(made("queue.remove", {{"key", queue}, {"confirm", "yes"}}));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
