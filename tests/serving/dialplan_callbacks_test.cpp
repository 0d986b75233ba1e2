// A caller asks for a callback through the assembled router, and the dialer places it.

#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include "manager/callback_dialer.hpp"
#include "serving/router_assembly.hpp"
#include "support/fake_manager.hpp"
#include "support/told_pauses.hpp"
#include "support/run_task.hpp"
#include "support/test_state.hpp"
#include "web/router.hpp"

namespace quolix {
namespace {

using namespace std::chrono_literals;
using testing::FakeManager;
using testing::run_task;
using testing::TestState;

// Sends requests through the assembled router to a test database, with a fake manager in
// Asterisk's place. The router is built before the constructor body runs, so the secret and the
// login set there reach it only through the shared t.state.
struct DialPlanCallbacks : ::testing::Test {
    DialPlanCallbacks() {
        // The least a callback needs: a queue that offers it, one member, and an active route
        // whose pattern _0X. covers numbers such as 01712345678 and leads to an active trunk.
        t.database.execute(R"sql(
            INSERT INTO endpoints (extension, secret) VALUES ('21', 's');
            INSERT INTO call_queues (number, offer_callback) VALUES ('700', true);
            INSERT INTO call_queue_members (queue_number, extension) VALUES ('700', '21');
            INSERT INTO trunks (name, host, username, secret, is_active) VALUES ('carrier', 'sip.example.org', 'u', 's', true);
            INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks, caller_id, position, strip, prepend, note,
                                         is_active) VALUES ('_0X.', 'carrier', '', '', 1, 0, '', '', true);
        )sql");
        t.state->dialplan_secret = "dial-plan-secret";
        t.state->ami = AmiLogin{peer.address(), peer.username(), peer.secret()};
        // Scripted answers for the two manager actions these tests cause, one to place a call and
        // one to pause a member.
        peer.on("Originate", FakeManager::success("Originate successfully queued"));
        peer.on("QueuePause", FakeManager::success());
    }

    // Runs the coroutine to its end before returning, so a test may check the database or the fake
    // manager straight afterwards.
    web::Response get(const std::string& target) {
        auto request = web::Request::make("GET", target);
        EXPECT_TRUE(request) << target;
        web::Response response;
        run_task([&]() -> Task<> { response = co_await router.answer(*request); });
        return response;
    }

    FakeManager peer;
    TestState t;
    // Must stay below t, since members are built in the order declared and this one needs t.state.
    web::Router router = assemble_router(t.state);
};

TEST_F(DialPlanCallbacks, ACallerAsksAndTheDialerCallsBackThroughTheQueue) {
    ::testing::internal::CaptureStdout();
    // The number decodes to +49 171 2345678. It is logged and stored as 01712345678: the country
    // prefix becomes a leading 0 and the spaces go.
    auto asked = get("/callback?secret=dial-plan-secret&queue=700&number=%2B49%20171%202345678");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "callback  01712345678 asked, from queue 700\n");
    EXPECT_EQ(asked.status, 200u);
    EXPECT_EQ(asked.body, "ok");
    {
        // A separate connection sees only committed rows, so this proves that the request was
        // really saved and is still waiting to be done.
        pqxx::connection c(t.database.conninfo());
        pqxx::nontransaction work(c);
        EXPECT_EQ(work.exec1("SELECT count(*) FROM callbacks WHERE done_at IS NULL AND queue = '700' AND "
                             "number = '01712345678'")[0].as<int>(), 1);
    }

    ::testing::internal::CaptureStdout();
    // Limited to one pass, so that the task ends and the test can go on.
    run_task([this]() -> Task<> { co_await manager::dial_callbacks(t.state, {.every = 1ms, .passes = 1}); });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "callback  01712345678 placed through queue 700, out through quolix-internal\n");
    auto originate = peer.wait_for_request("Originate");
    // The call goes into the queue first, and Context and Exten then name the caller's number for
    // the other leg. The timeout is in milliseconds, so 60000 is one minute.
    EXPECT_EQ(originate.get("Channel"), "Local/700@quolix-dial");
    EXPECT_EQ(originate.get("Context"), "quolix-internal");
    EXPECT_EQ(originate.get("Exten"), "01712345678");
    EXPECT_EQ(originate.get("CallerID"), "700");
    EXPECT_EQ(originate.get("Timeout"), "60000");
}

// Covers a secret that is missing, wrong or empty; each gets the same 401 and the same body.
TEST_F(DialPlanCallbacks, EveryRouteWantsTheDialPlanSecret) {
    for (const char* target : {"/callback?queue=700&number=0171", "/agent/21?secret=wrong",
                               "/recording/request?channel=PJSIP/21-1", "/recording/pause?secret=&channel=PJSIP/21-1"}) {
        auto refused = get(target);
        EXPECT_EQ(refused.status, 401u) << target;
        EXPECT_EQ(refused.body, "no") << target;
    }
    // Has to be checked before the accepted request below, which does connect to the manager.
    EXPECT_EQ(peer.connection_count(), 0u) << "a refused request tells Asterisk nothing";
    ::testing::internal::CaptureStdout();
    // Extension 21 is a member of queue 700 only, hence one queue in the log line and a single
    // pause sent.
    EXPECT_EQ(get("/agent/21?secret=dial-plan-secret").body, "paused");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "agent     21 paused in 1 queue(s)\n");
    EXPECT_EQ(testing::told_pauses(peer), std::vector<std::string>{"700 PJSIP/21 true "})
        << "the pause goes to Asterisk over the manager";
}

}  // namespace
}  // namespace quolix
