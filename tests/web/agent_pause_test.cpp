#include "web/agent_pause.hpp"

#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include "support/fake_manager.hpp"
#include "support/told_pauses.hpp"
#include "support/test_state.hpp"
#include "web/dialplan_asking.hpp"

namespace quolix::web {
namespace {

using quolix::testing::TestState;
using testing::ask_route;
using testing::route_alone;

struct AgentPause : ::testing::Test {
    AgentPause() {
        t.database.execute(R"sql(
            INSERT INTO endpoints (extension, secret) VALUES ('21', 's'), ('22', 's'), ('23', 's');
            INSERT INTO call_queues (number) VALUES ('700'), ('701'), ('702');
            INSERT INTO call_queue_members (queue_number, extension, signed_in, paused, pause_reason) VALUES
                ('700', '21', true, true, 'at lunch'), ('701', '21', true, false, ''),
                ('702', '21', false, false, ''), ('700', '22', true, false, '');
        )sql");
        peer.on("QueuePause", quolix::testing::FakeManager::success());
        t.state->ami = {peer.address(), peer.username(), peer.secret()};
    }

    std::vector<std::string> told() { return quolix::testing::told_pauses(peer); }

    // Each membership of the extension as "queue paused reason", by queue.
    std::vector<std::string> memberships(const std::string& extension) {
        pqxx::connection c(t.database.conninfo());
        pqxx::nontransaction work(c);
        std::vector<std::string> rows;
        for (const auto& row : work.exec_params(
                 "SELECT queue_number || ' ' || paused || ' ' || pause_reason FROM call_queue_members "
                 "WHERE extension = $1 ORDER BY queue_number",
                 extension)) {
            rows.push_back(row[0].as<std::string>());
        }
        return rows;
    }

    // The live state's paused flag of every (queue, member) it holds, as "queue member paused".
    std::vector<std::string> live() {
        return t.state->live->with([](LiveStatus& live) {
            std::vector<std::string> entries;
            for (const auto& [key, member] : live.members) {
                entries.push_back(key.first + " " + key.second + " " + (member.paused ? "true" : "false"));
            }
            return entries;
        });
    }

    TestState t;
    quolix::testing::FakeManager peer;
    Router router = route_alone("/agent/{extension}", toggle_agent_pause(t.state));
};

TEST_F(AgentPause, OnePressPausesEveryQueueAndTheNextBringsTheAgentBack) {
    auto paused = ask_route(router, "/agent/21?secret=x");
    EXPECT_EQ(paused.body, "paused") << "running in one queue is enough to pause everywhere";
    EXPECT_EQ(paused.out, "agent     21 paused in 3 queue(s)\n");
    EXPECT_EQ(memberships("21"), (std::vector<std::string>{"700 true ", "701 true ", "702 true "}))
        << "signed out or not, and the old reason is gone";
    EXPECT_EQ(live(), (std::vector<std::string>{"700 21 true", "701 21 true", "702 21 true"}));
    EXPECT_EQ(memberships("22"), std::vector<std::string>{"700 false "}) << "other agents stay as they are";
    EXPECT_EQ(told(), (std::vector<std::string>{"700 PJSIP/21 true ", "701 PJSIP/21 true "}))
        << "Asterisk drops the old reason; the signed-out membership is in no queue of Asterisk's";

    auto back = ask_route(router, "/agent/21");
    EXPECT_EQ(back.body, "back");
    EXPECT_EQ(back.out, "agent     21 back in 3 queue(s)\n");
    EXPECT_EQ(memberships("21"), (std::vector<std::string>{"700 false ", "701 false ", "702 false "}));
    EXPECT_EQ(live(), (std::vector<std::string>{"700 21 false", "701 21 false", "702 21 false"}));
    EXPECT_EQ(told().size(), 4u);
    EXPECT_EQ(told().back(), "701 PJSIP/21 false ");
}

TEST_F(AgentPause, AnExtensionWithoutQueuesIsNotInAQueue) {
    for (const char* target : {"/agent/23", "/agent/999", "/agent/21%27%20OR%20true--"}) {
        auto asked = ask_route(router, target);
        EXPECT_EQ(asked.status, 200u) << target;
        EXPECT_EQ(asked.body, "not-in-a-queue") << target;
        EXPECT_EQ(asked.out + asked.err, "") << target;
    }
    EXPECT_TRUE(live().empty());
    EXPECT_EQ(memberships("21"), (std::vector<std::string>{"700 true at lunch", "701 false ", "702 false "}));
}

}  // namespace
}  // namespace quolix::web
