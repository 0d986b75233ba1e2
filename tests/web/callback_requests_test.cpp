#include "web/callback_requests.hpp"

#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include "support/test_state.hpp"
#include "web/dialplan_asking.hpp"

namespace quolix::web {
namespace {

using quolix::testing::TestState;
using testing::ask_route;
using testing::route_alone;

struct CallbackRequests : ::testing::Test {
    // The office dials numbers beginning with 0 out over its trunk, and has extension 201.
    CallbackRequests() {
        t.database.execute(
            "INSERT INTO trunks (name, host, username, secret, is_active) VALUES ('carrier', 'sip.example.org', 'u', "
            "'s', true);"
            "INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks, caller_id, position, strip, prepend, "
            "note, is_active) VALUES ('_0X.', 'carrier', '', '', 1, 0, '', '', true);"
            "INSERT INTO endpoints (extension, display_name, secret) VALUES ('201', 'Anna Berg', 'secret-201');"
            "INSERT INTO call_queues (number, offer_callback) VALUES ('700', true), ('701', true)");
    }

    // The open and the done callbacks, each as "queue number", in the order they were asked.
    std::vector<std::string> stored(const char* which) {
        pqxx::connection c(t.database.conninfo());
        pqxx::nontransaction work(c);
        std::vector<std::string> rows;
        for (const auto& row : work.exec(std::string("SELECT queue || ' ' || number FROM callbacks WHERE ") + which +
                                         " ORDER BY id")) {
            rows.push_back(row[0].as<std::string>());
        }
        return rows;
    }

    TestState t;
    Router router = route_alone("/callback", take_callback_request(t.state));
};

TEST_F(CallbackRequests, NothingToCallBackWritesNothing) {
    const char* targets[] = {
        "/callback?queue=%20%20&number=01712345678", "/callback?number=01712345678",
        "/callback?queue=700&number=anonymous",      "/callback?queue=700&number=%2B",
        "/callback?queue=700",
    };
    for (const char* target : targets) {
        auto asked = ask_route(router, target);
        EXPECT_EQ(asked.status, 200u) << target;
        EXPECT_EQ(asked.body, "no number to call back") << target;
        EXPECT_EQ(asked.out + asked.err, "") << target;
    }
    EXPECT_TRUE(stored("true").empty());
}

TEST_F(CallbackRequests, WritesOneOpenCallbackInNationalForm) {
    auto first = ask_route(router, "/callback?queue=%20700%20&number=%2B49%20171%202345678");
    EXPECT_EQ(first.body, "ok");
    EXPECT_EQ(first.out, "callback  01712345678 asked, from queue 700\n");
    EXPECT_EQ(stored("done_at IS NULL"), std::vector<std::string>{"700 01712345678"});

    auto again = ask_route(router, "/callback?queue=700&number=0171%202345678&number=01712345678");
    EXPECT_EQ(again.body, "ok") << "an open duplicate is fine";
    EXPECT_EQ(again.out, "callback  01712345678 asked, from queue 700\n");
    EXPECT_EQ(stored("true").size(), 1u);

    EXPECT_EQ(ask_route(router, "/callback?queue=701&number=01712345678").body, "ok");
    EXPECT_EQ(stored("true").size(), 2u) << "another queue is another callback";

    t.database.execute("UPDATE callbacks SET done_at = now(), outcome = 'placed' WHERE queue = '700'");
    EXPECT_EQ(ask_route(router, "/callback?queue=700&number=004917112345678").body, "ok");
    EXPECT_EQ(ask_route(router, "/callback?queue=700&number=01712345678").body, "ok");
    EXPECT_EQ(stored("done_at IS NULL"), (std::vector<std::string>{"701 01712345678", "700 017112345678", "700 01712345678"}));
}

// A call back is promised only to a number the office can dial: otherwise an agent would be rung
// only to hear that the number is not in service, and the call back would count as placed.
TEST_F(CallbackRequests, ANumberNoRouteReachesIsRefusedWhileTheCallerWaits) {
    struct Case {
        const char* name;
        const char* target;
        const char* answer;
    } cases[] = {
        {"a number the route carries", "/callback?queue=700&number=01712345678", "ok"},
        {"an extension of the office", "/callback?queue=700&number=201", "ok"},
        {"a number nothing carries", "/callback?queue=700&number=4930555", "no route reaches the number"},
        {"an internal number nothing answers", "/callback?queue=700&number=299", "no route reaches the number"},
    };
    for (const auto& c : cases) EXPECT_EQ(ask_route(router, c.target).body, c.answer) << c.name;
    EXPECT_EQ(stored("true"), (std::vector<std::string>{"700 01712345678", "700 201"}));

    // With its only trunk off, the route carries nothing.
    t.database.execute("UPDATE trunks SET is_active = false");
    auto refused = ask_route(router, "/callback?queue=701&number=01712345678");
    EXPECT_EQ(refused.body, "no route reaches the number");
    EXPECT_EQ(refused.err, "callback  01712345678 refused, from queue 701: no route reaches it\n");
    EXPECT_EQ(stored("queue = '701'"), std::vector<std::string>{});
}

// Only a queue there is has agents to ring a caller back.
TEST_F(CallbackRequests, AQueueThatIsNotThereWritesNothingDown) {
    auto refused = ask_route(router, "/callback?queue=799&number=01712345678");
    EXPECT_EQ(refused.body, "no such queue");
    EXPECT_EQ(refused.err, "callback  01712345678 refused, from queue 799: there is no such queue\n");
    EXPECT_EQ(refused.out, "");

    t.database.execute("DELETE FROM call_queues WHERE number = '701'");
    EXPECT_EQ(ask_route(router, "/callback?queue=701&number=201").body, "no such queue") << "a queue removed";
    EXPECT_EQ(ask_route(router, "/callback?queue=700&number=201").body, "ok");
    EXPECT_EQ(stored("true"), std::vector<std::string>{"700 201"});
}

TEST_F(CallbackRequests, ARefusedInsertIsSaidInTheAnswerAndOnStderr) {
    t.database.execute(R"sql(
        CREATE FUNCTION refuse_callbacks() RETURNS trigger LANGUAGE plpgsql AS
            $$ BEGIN RAISE EXCEPTION 'no room for callbacks'; END $$;
        CREATE TRIGGER refuse_callbacks BEFORE INSERT ON callbacks
            FOR EACH ROW EXECUTE FUNCTION refuse_callbacks();
    )sql");
    auto asked = ask_route(router, "/callback?queue=700&number=01712345678");
    EXPECT_EQ(asked.status, 200u);
    EXPECT_EQ(asked.body.rfind("could not write it down: ", 0), 0u) << asked.body;
    EXPECT_NE(asked.body.find("no room for callbacks"), std::string::npos) << asked.body;
    const std::string error = asked.body.substr(std::string("could not write it down: ").size());
    EXPECT_EQ(asked.err, "callback  01712345678 could not be written down: " + error + "\n");
    EXPECT_EQ(asked.out, "");
    EXPECT_TRUE(stored("true").empty());
}

}  // namespace
}  // namespace quolix::web
