#include "web/live_stream.hpp"

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "actions/press.hpp"
#include "credentials/passwords.hpp"
#include "credentials/tokens.hpp"
#include "served.hpp"
#include "support/run_task.hpp"
#include "support/test_state.hpp"
#include "web/guards.hpp"
#include "web/sign_in.hpp"

namespace quolix::web {
namespace {

using namespace std::chrono_literals;
using quolix::testing::run_task;
using quolix::testing::TestState;
using testing::Client;
using testing::Served;
using Clock = std::chrono::steady_clock;

constexpr const char* event = "data: changed\n\n";
constexpr const char* keep_alive = ":\n\n";

// The routes of an open screen: signing in, and the live stream behind the session guard.
Router screen_routes(const std::shared_ptr<AppState>& state, LiveStreamTimes times) {
    Router router;
    auto& guarded = router.group();
    guarded.guard(session_guard(state));
    guarded.get("/api/surface/live", live_stream(state, times));
    router.group().post("/api/login", sign_in(state));
    return router;
}

std::size_t occurrences(const std::string& text, std::string_view needle) {
    std::size_t found = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++found;
    return found;
}

// Waits, without a fixed pause, until the condition holds; false when it never did.
bool eventually(const std::function<bool()>& holds) {
    const auto give_up = Clock::now() + testing::client_patience;
    while (!holds()) {
        if (Clock::now() > give_up) return false;
        std::this_thread::yield();
    }
    return true;
}

class LiveStream : public ::testing::Test {
protected:
    void SetUp() override {
        t.database.execute(
            "INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'x', true), ('ben', 'x', false);"
            "INSERT INTO sessions (fingerprint, user_id, expires_at) VALUES "
            "('" + fingerprint_token("anna-session") + "', (SELECT id FROM users WHERE username = 'anna'), now() + interval '1 day'),"
            "('" + fingerprint_token("ben-session") + "', (SELECT id FROM users WHERE username = 'ben'), now() + interval '1 day')");
    }

    // Opens the stream as anna and reads its header.
    void open(Client& client) {
        client.send(Client::request_text("GET", "/api/surface/live", {"cookie: quolix_session=anna-session"}, std::nullopt));
        const auto head = client.receive_head();
        ASSERT_EQ(head.status, 200u);
        EXPECT_EQ(head.headers.get("content-type"), "text/event-stream");
        EXPECT_EQ(head.headers.get("cache-control"), "no-cache");
    }

    TestState t;
};

TEST_F(LiveStream, OnlyAdministratorsListen) {
    Served served(screen_routes(t.state, {}));
    struct Case {
        const char* name;
        std::vector<std::string> headers;
        unsigned status;
        std::string body;
    } cases[] = {
        {"signed in without administrator rights", {"cookie: quolix_session=ben-session"}, 403,
         "this is the administration screen, and you do not administer"},
        {"not signed in", {}, 401, "sign in first"},
    };
    for (const Case& c : cases) {
        Client client(served.port());
        const auto reply = client.request("GET", "/api/surface/live", c.headers);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
    }
    EXPECT_EQ(t.state->pulse->listener_count(), 0u) << "nobody was subscribed";
}

TEST_F(LiveStream, ABurstGivesOneEventAtOnceAndOneMoreAfterTheGap) {
    // The gap is room for the client to read the first event and send the next two changes
    // before it ends, however busy the machine; the keep-alive comes well after the gap.
    const LiveStreamTimes times{.gap = 3s, .keep_alive = 6s};
    Served served(screen_routes(t.state, times));
    Client client(served.port());
    open(client);

    const auto first_sent = Clock::now();
    t.state->pulse->send();
    EXPECT_EQ(client.receive_stream_until(event), event) << "a change after a quiet time comes at once";
    t.state->pulse->send();
    t.state->pulse->send();
    EXPECT_EQ(client.receive_stream_until(std::string(event) + event), std::string(event) + event);
    EXPECT_GE(Clock::now() - first_sent, times.gap) << "the second waits out the gap after the first";

    const std::string body = client.receive_stream_until(keep_alive);
    EXPECT_EQ(body, std::string(event) + event + keep_alive) << "three changes, two events";
}

TEST_F(LiveStream, AnIdleStreamCarriesKeepAlivesOnly) {
    Served served(screen_routes(t.state, {.keep_alive = 20ms}));
    Client client(served.port());
    open(client);
    EXPECT_EQ(client.receive_stream_until(std::string(keep_alive) + keep_alive), std::string(keep_alive) + keep_alive);
}

TEST_F(LiveStream, TwoScreensAreIndependentAndALeavingOneFreesItsListener) {
    Served served(screen_routes(t.state, {.gap = 10ms}));
    Client staying(served.port());
    std::optional<Client> leaving(std::in_place, served.port());
    open(staying);
    open(*leaving);
    EXPECT_EQ(t.state->pulse->listener_count(), 2u);

    t.state->pulse->send();
    EXPECT_EQ(staying.receive_stream_until(event), event);
    EXPECT_EQ(leaving->receive_stream_until(event), event);

    leaving->close();
    leaving.reset();
    EXPECT_TRUE(eventually([&] { return t.state->pulse->listener_count() == 1; })) << "the listener goes with its client";

    t.state->pulse->send();
    EXPECT_EQ(occurrences(staying.receive_stream_until(std::string(event) + event), event), 2u);
}

TEST_F(LiveStream, ASignedInAdministratorHearsAPressedAction) {
    t.database.execute("UPDATE users SET password_hash = '" + hash_password("correct horse").value() +
                       "' WHERE username = 'anna'");
    Served served(screen_routes(t.state, {}));

    Client signing_in(served.port());
    const auto signed_in = signing_in.request("POST", "/api/login", {"content-type: application/json"},
                                              R"({"username": "anna", "password": "correct horse"})");
    ASSERT_EQ(signed_in.status, 200u) << signed_in.body;
    const std::string cookie = signed_in.headers.get("set-cookie").value_or("");

    Client screen(served.port());
    screen.send(Client::request_text("GET", "/api/surface/live", {"cookie: " + cookie.substr(0, cookie.find(';'))},
                                     std::nullopt));
    ASSERT_EQ(screen.receive_head().status, 200u);

    run_task([&]() -> Task<> {
        const ActionRequest pressed{.request = {{"action", "contact.add"},
                                                {"arguments", {{"number", "0302"}, {"name", "Dora"}}}},
                                    .administrator = true,
                                    .language = Language::english};
        const PressResult result = co_await press_action(*t.state, pressed);
        EXPECT_FALSE(result.refused) << result.sentence;
    });
    EXPECT_EQ(screen.receive_stream_until(event), event);
}

}  // namespace
}  // namespace quolix::web
