/*
 * Checks how stored callback requests become calls: a pass takes at most one due request from the
 * `callbacks` table, counts the attempt there and asks the manager to originate the call through
 * the request's queue. `dial_one_callback` is a single pass, `dial_callbacks` repeats passes at an
 * interval. What one pass leaves for the next, such as attempts, last try and outcome, lives in
 * the database row, so the tests steer time by writing timestamps in the past instead of waiting.
 * Each test then compares three things: the lines printed, the row and what reached the fake
 * manager.
 */
#include "manager/callback_dialer.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include "support/fake_manager.hpp"
#include "support/run_task.hpp"
#include "support/test_state.hpp"

namespace quolix::manager {
namespace {

using namespace std::chrono_literals;
using testing::FakeManager;
using testing::run_task;
using testing::TestState;

// Queue 700 has a ready agent (22) beside a paused and a signed-out one; queue 701 has only a
// paused agent.
constexpr const char* queues = R"sql(
INSERT INTO endpoints (extension, secret) VALUES ('21', 's'), ('22', 's'), ('23', 's');
INSERT INTO call_queues (number) VALUES ('700'), ('701');
INSERT INTO call_queue_members (queue_number, extension, signed_in, paused) VALUES
    ('700', '21', true, true), ('700', '22', true, false), ('700', '23', false, false),
    ('701', '21', true, true), ('701', '23', false, false);
)sql";

// A row of `callbacks` reduced to what can be compared exactly: the times of the last try and of
// completion depend on the clock, so only whether they are set is kept.
struct Stored {
    int attempts = 0;
    bool tried = false;
    bool done = false;
    std::string outcome;
    bool operator==(const Stored&) const = default;
};

// Lets gtest print a row when a comparison fails, for example "{attempts 3, tried 1, done 0, ''}".
std::ostream& operator<<(std::ostream& out, const Stored& s) {
    return out << "{attempts " << s.attempts << ", tried " << s.tried << ", done " << s.done << ", '" << s.outcome << "'}";
}

// gtest builds a new fixture for each test, so each starts with the same queues and a manager that
// accepts calls. Tests that need a refusal replace the Originate handler. `t` is declared after
// `peer` and therefore destroyed first, while the peer its login points to still exists.
struct CallbackDialer : ::testing::Test {
    CallbackDialer() {
        t.database.execute(queues);
        t.state->ami = AmiLogin{peer.address(), peer.username(), peer.secret()};
        peer.on("Originate", FakeManager::success("Originate successfully queued"));
    }

    void ask(const std::string& queue, const std::string& number, const std::string& asked_ago,
             int attempts = 0, const std::string& last_try_ago = "") {
        // An empty `last_try_ago` means never tried and is stored as NULL; "61 minutes" becomes a
        // time just over an hour in the past.
        const std::string last_try = last_try_ago.empty() ? "NULL" : "now() - interval '" + last_try_ago + "'";
        t.database.execute("INSERT INTO callbacks (queue, number, asked_at, attempts, last_try) VALUES ('" + queue +
                           "', '" + number + "', now() - interval '" + asked_ago + "', " + std::to_string(attempts) +
                           ", " + last_try + ")");
    }

    Stored stored(const std::string& number) {
        // A connection of its own sees only what the dialer has committed.
        pqxx::connection c(t.database.conninfo());
        pqxx::nontransaction work(c);
        // `exec_params1` throws unless exactly one row matches, so a test may store a number only
        // once. The outcome has to be non-NULL to be read as a string; an open request holds the
        // empty text.
        auto row = work.exec_params1(
            "SELECT attempts, last_try IS NOT NULL, done_at IS NOT NULL, outcome FROM callbacks WHERE number = $1", number);
        return {row[0].as<int>(), row[1].as<bool>(), row[2].as<bool>(), row[3].as<std::string>()};
    }

    // One pass; gives what it wrote on stdout and stderr.
    std::pair<std::string, std::string> pass() {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        run_task([this]() -> Task<> { co_await dial_one_callback(*t.state); });
        // gtest allows one capture per stream at a time, so both must be collected here before
        // another pass can start.
        std::string out = ::testing::internal::GetCapturedStdout();
        return {out, ::testing::internal::GetCapturedStderr()};
    }

    // A session also sends its login and logoff; only the calls themselves are of interest here.
    std::vector<FakeManager::Request> originates() const {
        std::vector<FakeManager::Request> found;
        for (auto& request : peer.requests()) {
            if (request.action() == "Originate") found.push_back(request);
        }
        return found;
    }

    FakeManager peer;
    TestState t;
};

TEST_F(CallbackDialer, PlacesTheOlderRequestFirstAndTheNextAPassLater) {
    // The younger request is stored first, so the order of insertion cannot be what puts 0171222
    // in front.
    ask("700", "030111", "5 minutes");
    ask("700", "0171222", "10 minutes");

    ::testing::internal::CaptureStdout();
    // `passes` ends the loop, which makes it possible to wait for it here; the short interval
    // keeps the test quick.
    run_task([this]() -> Task<> { co_await dial_callbacks(t.state, {.every = 1ms, .passes = 1}); });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "callback  0171222 placed through queue 700, out through quolix-internal\n");
    EXPECT_EQ(stored("0171222"), (Stored{1, true, true, "placed"}));
    EXPECT_EQ(stored("030111"), (Stored{0, false, false, ""})) << "one request per pass";

    auto [out, err] = pass();
    EXPECT_EQ(out, "callback  030111 placed through queue 700, out through quolix-internal\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(stored("030111"), (Stored{1, true, true, "placed"}));

    auto placed = originates();
    ASSERT_EQ(placed.size(), 2u);
    // Asterisk calls `Channel` first and runs `Exten` in `Context` once it is answered: an agent
    // of queue 700 picks up, then the caller's number is dialled. The timeout is in milliseconds,
    // so the queue is rung for 60 seconds. With `Async` the manager answers at once, so "placed"
    // means accepted by Asterisk and not answered by anyone.
    const FakeManager::Fields want = {
        {"Action", "Originate"},   {"Channel", "Local/700@quolix-dial"}, {"Context", "quolix-internal"},
        {"Exten", "0171222"},      {"Priority", "1"},                    {"CallerID", "700"},
        {"Timeout", "60000"},      {"Async", "true"},                    {"ActionID", "quolix-originate"},
    };
    EXPECT_EQ(placed[0].fields, want);
    EXPECT_EQ(placed[1].get("Exten"), "030111");

    EXPECT_EQ(pass(), std::make_pair(std::string(), std::string())) << "nothing open is left";
    EXPECT_EQ(originates().size(), 2u);
}

// A number written before the callback route kept only digits: a code such as *97 would be run
// for the agent who answers, "&" or "," would stand in the dial plan's arguments.
TEST_F(CallbackDialer, AStoredNumberThatIsNotDigitsIsGivenUpWithoutACall) {
    for (const std::string number : {"*97", "0171&PJSIP/1@t", "0171,s", "+49171", " 0171"}) {
        // Leaves each round with its own request as the only one, since a pass takes one at a
        // time.
        t.database.execute("DELETE FROM callbacks");
        ask("700", number, "5 minutes");
        auto [out, err] = pass();
        EXPECT_EQ(out, "") << number;
        EXPECT_EQ(err, "callback  " + number + " given up on: it is no number to call\n") << number;
        // Closed with no attempt counted, unlike a request that is given up after its tries.
        EXPECT_EQ(stored(number), (Stored{0, false, true, "given up"})) << number;
    }
    EXPECT_EQ(originates().size(), 0u);
}

// A request without a ready agent is neither called nor counted, so waiting for agents uses up
// none of its tries.
TEST_F(CallbackDialer, PassesOverAQueueWhoseAgentsAreAllPausedOrSignedOut) {
    ask("701", "0171222", "10 minutes");
    ask("702", "0171333", "9 minutes");  // a queue with no members at all
    EXPECT_EQ(pass(), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(stored("0171222"), (Stored{0, false, false, ""}));
    EXPECT_EQ(peer.connection_count(), 0u);

    t.database.execute("UPDATE call_queue_members SET paused = false WHERE queue_number = '701' AND extension = '21'");
    pass();
    EXPECT_EQ(stored("0171222"), (Stored{1, true, true, "placed"})) << "taken as soon as somebody is ready";
}

TEST_F(CallbackDialer, ARefusedCallStaysOpenForAnHourAndIsGivenUpAfterThreeTries) {
    peer.on("Originate", FakeManager::error("Originate failed"));
    // Two tries are used and the last one is 61 minutes old, so the request is just due for its
    // third.
    ask("700", "0171222", "3 hours", 2, "61 minutes");

    auto [out, err] = pass();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "callback  0171222 not placed: asterisk refused the call: Message: Originate failed\n");
    EXPECT_EQ(stored("0171222"), (Stored{3, true, false, ""})) << "the third try counts";
    EXPECT_EQ(originates().size(), 1u);

    EXPECT_EQ(pass(), std::make_pair(std::string(), std::string())) << "not again within the hour";
    EXPECT_EQ(originates().size(), 1u);

    // Moves the third try out of the hour. The next pass finds the request due with 3 attempts and
    // closes it instead of calling, so the final refusal and the giving up are more than an hour
    // apart.
    t.database.execute("UPDATE callbacks SET last_try = now() - interval '61 minutes'");
    auto [out_later, err_later] = pass();
    EXPECT_EQ(out_later, "");
    EXPECT_EQ(err_later, "callback  0171222 given up on after 3 tries\n");
    EXPECT_EQ(stored("0171222"), (Stored{3, true, true, "given up"}));
    EXPECT_EQ(originates().size(), 1u) << "no fourth call";
}

TEST_F(CallbackDialer, AManagerThatCannotBeReachedCountsTheAttempt) {
    // The peer still runs, but the login now points to a port where no manager is expected.
    t.state->ami.address = "127.0.0.1:1";
    ask("700", "0171222", "1 minute");
    auto [out, err] = pass();
    EXPECT_EQ(out, "");
    // `rfind` from position 0 tests for a prefix; the reason after it is left open.
    EXPECT_EQ(err.rfind("callback  0171222 not placed: ", 0), 0u) << err;
    EXPECT_EQ(stored("0171222"), (Stored{1, true, false, ""}));
}

TEST_F(CallbackDialer, AStandbyTouchesNothing) {
    t.state->live_machine = "live.example.org";
    ask("700", "0171222", "1 minute");
    // With 3 tries and the last one 2 hours old, a live machine would give this request up; on a
    // standby even that write must not happen.
    ask("700", "0171333", "2 hours", 3, "2 hours");
    run_task([this]() -> Task<> { co_await dial_callbacks(t.state, {.every = 1ms, .passes = 3}); });
    EXPECT_EQ(stored("0171222"), (Stored{0, false, false, ""}));
    EXPECT_EQ(stored("0171333"), (Stored{3, true, false, ""}));
    EXPECT_EQ(peer.connection_count(), 0u);
}

TEST_F(CallbackDialer, AnAttemptThatCannotBeCountedPlacesNothing) {
    // The trigger fires on updates that set `attempts`, so `ask` can still insert, while counting
    // fails. The count has to be stored before the manager is contacted: a refused call that left
    // no count could be repeated without ever reaching the limit of three.
    t.database.execute(R"sql(
        CREATE FUNCTION refuse_counting() RETURNS trigger LANGUAGE plpgsql AS
            $$ BEGIN RAISE EXCEPTION 'the disk is full'; END $$;
        CREATE TRIGGER refuse_counting BEFORE UPDATE OF attempts ON callbacks
            FOR EACH ROW EXECUTE FUNCTION refuse_counting();
    )sql");
    ask("700", "0171222", "1 minute");
    // The second round shows that the failed count changed nothing: the request is still open and
    // due at once.
    for (int i = 0; i < 2; ++i) {
        auto [out, err] = pass();
        EXPECT_EQ(out, "");
        EXPECT_EQ(err.rfind("callback  0171222 not placed: the attempt could not be counted: ", 0), 0u) << err;
        EXPECT_NE(err.find("the disk is full"), std::string::npos) << err;
    }
    EXPECT_EQ(stored("0171222"), (Stored{0, false, false, ""}));
    EXPECT_EQ(peer.connection_count(), 0u) << "the caller's phone is never rung";
}

TEST_F(CallbackDialer, AWithdrawnRequestIsNotPlaced) {
    // Inserted directly because `ask` only writes open requests. The pass must leave the outcome
    // "forgotten" as it is.
    t.database.execute("INSERT INTO callbacks (queue, number, done_at, outcome) VALUES ('700', '0171222', now(), 'forgotten')");
    EXPECT_EQ(pass(), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(stored("0171222"), (Stored{0, false, true, "forgotten"}));
    EXPECT_EQ(peer.connection_count(), 0u);
}

}  // namespace
}  // namespace quolix::manager
