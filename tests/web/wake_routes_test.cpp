#include "web/wake_routes.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "calls/wake_ups.hpp"
#include "support/fake_http_peer.hpp"
#include "support/test_state.hpp"
#include "web/dialplan_asking.hpp"

namespace quolix::web {
namespace {

using namespace std::chrono_literals;
using quolix::testing::FakeHttpPeer;
using quolix::testing::TestState;
using testing::ask_route;

constexpr const char* contact_101 = "sip:101@10.0.0.5:5072^3Btransport=udp^3Bpn-prid=alias-101";

// Extensions 101 (woken, registered with an alias), 102 (never woken), 103 (woken, no alias
// known), and a push service on loopback that answers what the test says.
struct WakeRoutes : ::testing::Test {
    WakeRoutes() {
        t.database.execute(R"sql(
            INSERT INTO endpoints (extension, secret, wake_driver) VALUES
                ('101', 's', 'ruvato-gateway'), ('102', 's', 'none'), ('103', 's', 'ruvato-gateway');
            INSERT INTO wake_aliases (extension, alias) VALUES ('102', 'alias-102');
        )sql");
        add_contact("c-101", "101", contact_101, 1000);
        t.state->sip_domain.set("pbx.example");
        t.state->wake = calls::make_wake_client(push.url("/v1/wake"), "push-token");
    }

    void add_contact(const std::string& id, const std::string& endpoint, const std::string& uri, long long expires) {
        t.database.execute("INSERT INTO ps_contacts (id, endpoint, uri, expiration_time) VALUES ('" + id + "', '" +
                           endpoint + "', '" + uri + "', " + std::to_string(expires) + ")");
    }

    // Serves the two routes, /wake waiting at most `longest` and looking every 5 ms.
    Router routes(std::chrono::milliseconds longest = 5s) {
        Router router;
        auto& group = router.group();
        group.get("/wake/{extension}", wake_phone(t.state, {.longest = longest, .every = 5ms}));
        group.get("/message-wake/{extension}", wake_phone_for_message(t.state));
        return router;
    }

    // The wake-up the push service received last, as JSON.
    nlohmann::json last_wake_up() { return nlohmann::json::parse(push.requests().back().body); }

    std::string stored_alias(const std::string& extension) {
        return t.database.first_text("SELECT coalesce((SELECT alias FROM wake_aliases WHERE extension = '" + extension +
                                     "'), '(none)')");
    }

    FakeHttpPeer::Handler push_answers = FakeHttpPeer::answer({.status = 200});
    FakeHttpPeer push{[this](const FakeHttpPeer::Request& request) { return push_answers(request); }};
    TestState t;
};

TEST_F(WakeRoutes, WhatEndsAWakeUpBeforeAnythingIsSent) {
    const Router router = routes();
    struct Case {
        const char* name;
        const char* target;
        const char* extension;  // as the route decodes it
        const char* answer;
    } cases[] = {
        {"no such extension", "/wake/999?caller=030123&call_id=c1", "999", "unknown-extension"},
        {"an extension that is not digits is looked up all the same", "/wake/a'%3B--", "a';--", "unknown-extension"},
        {"wake driver none, though an alias is stored", "/wake/102", "102", "not-wanted"},
        {"no alias known", "/wake/103", "103", "no-alias"},
        {"message: no such extension", "/message-wake/999?body=hi", "999", "no-message-wake"},
        {"message: wake driver none", "/message-wake/102?body=hi", "102", "no-message-wake"},
        {"message: no alias known", "/message-wake/103?body=hi", "103", "no-message-wake"},
    };
    for (const auto& c : cases) {
        auto asked = ask_route(router, c.target);
        EXPECT_EQ(asked.status, 200u) << c.name;
        EXPECT_EQ(asked.body, c.answer) << c.name;
        EXPECT_EQ(asked.out, std::string("wake      ") + c.extension + "  " + c.answer + "\n") << c.name;
        EXPECT_EQ(asked.err, "") << c.name;
    }
    EXPECT_TRUE(push.requests().empty());
}

TEST_F(WakeRoutes, ADatabaseErrorIsSaidOnTheCallRouteAndFoldedOnTheMessageRoute) {
    t.database.execute("ALTER TABLE endpoints RENAME COLUMN wake_driver TO woken_by");
    const Router router = routes();
    auto call = ask_route(router, "/wake/101");
    EXPECT_EQ(call.body.rfind("database-error ", 0), 0u) << call.body;
    EXPECT_NE(call.body.find("wake_driver"), std::string::npos) << call.body;
    EXPECT_EQ(call.body.find('\n'), std::string::npos) << call.body;
    EXPECT_EQ(call.out, "wake      101  " + call.body + "\n");
    auto message = ask_route(router, "/message-wake/101");
    EXPECT_EQ(message.body, "no-message-wake");
    EXPECT_TRUE(push.requests().empty());
}

TEST_F(WakeRoutes, ACallWakeUpCarriesTheCallerAndTheCallId) {
    push_answers = FakeHttpPeer::answer({.status = 200, .body = "already ringing"});
    const Router router = routes();
    auto asked = ask_route(router, "/wake/101?secret=x&caller=030123&call_id=c0&call_id=c1&other=y");
    EXPECT_EQ(asked.body, "already-ringing");
    EXPECT_EQ(asked.out, "wake      101  already-ringing\n");
    const auto request = push.wait_for_request();
    EXPECT_EQ(request.header("authorization"), "Bearer push-token");
    EXPECT_EQ(request.body,
              R"({"body":"","call_id":"c1","dedup":"","from":"","kind":"call","pbx_domain":"pbx.example",)"
              R"("pn_prid":"alias-101","pn_provider":"apns","sender":"030123","to":"101"})");

    // Without caller and call id the wake-up goes all the same, with both empty.
    ask_route(router, "/wake/101");
    EXPECT_EQ(last_wake_up()["sender"], "");
    EXPECT_EQ(last_wake_up()["call_id"], "");
}

TEST_F(WakeRoutes, ARetiredAliasIsForgottenBeforeTheAnswer) {
    push_answers = FakeHttpPeer::answer({.status = 404, .body = "unknown alias"});
    t.database.execute("DELETE FROM ps_contacts");
    t.database.execute("INSERT INTO wake_aliases (extension, alias) VALUES ('101', 'alias-old')");
    const Router router = routes(60s);
    auto asked = ask_route(router, "/wake/101");
    EXPECT_EQ(asked.body, "refused alias retired");
    EXPECT_EQ(asked.out,
              "wake      101 alias retired by the wake service, forgotten\n"
              "wake      101  refused alias retired\n");
    EXPECT_EQ(last_wake_up()["pn_prid"], "alias-old") << "the stored alias, since no contact is left";
    EXPECT_EQ(stored_alias("101"), "(none)");

    // The message route forgets the same way, with its prefix.
    add_contact("c-101b", "101", "sip:101@h^3Bpn-prid=alias-new", 2000);
    auto message = ask_route(router, "/message-wake/101");
    EXPECT_EQ(message.body, "message-refused alias retired");
    EXPECT_EQ(message.out,
              "wake      101 alias retired by the wake service, forgotten\n"
              "wake      101  message-refused alias retired\n");
    EXPECT_EQ(stored_alias("101"), "(none)");
}

TEST_F(WakeRoutes, ARefusedWakeUpAnswersAtOnceWithTheReason) {
    push_answers = FakeHttpPeer::answer({.status = 503, .body = " busy "});
    // A wait for the phone would take an hour: the answer comes without one.
    const Router router = routes(std::chrono::hours(1));
    auto asked = ask_route(router, "/wake/101");
    EXPECT_EQ(asked.body, "refused 503 Service Unavailable: busy");
    EXPECT_EQ(asked.out, "wake      101  refused 503 Service Unavailable: busy\n");
    EXPECT_EQ(stored_alias("101"), "alias-101") << "learned from the contact, and kept";

    auto message = ask_route(router, "/message-wake/101");
    EXPECT_EQ(message.body, "message-refused 503 Service Unavailable: busy");
}

TEST_F(WakeRoutes, WokenOnceTheNewestContactChangesDuringTheWait) {
    struct Case {
        const char* name;
        bool registered_before;
        const char* change;  // SQL the phone's registration amounts to, run once the push service was asked
    } cases[] = {
        {"a contact appears where there was none", false,
         "INSERT INTO ps_contacts (id, endpoint, uri, expiration_time) VALUES ('c-new', '101', 'sip:101@10.0.0.9', 9000)"},
        {"the contact changes", true, "UPDATE ps_contacts SET uri = 'sip:101@10.0.0.9^3Bpn-prid=alias-101'"},
        {"a newer contact comes", true,
         "INSERT INTO ps_contacts (id, endpoint, uri, expiration_time) VALUES ('c-new', '101', 'sip:101@10.0.0.9', 9000)"},
        {"the only contact disappears", true, "DELETE FROM ps_contacts"},
    };
    const Router router = routes(60s);
    t.database.execute("INSERT INTO wake_aliases (extension, alias) VALUES ('101', 'alias-101')");
    for (const auto& c : cases) {
        t.database.execute("DELETE FROM ps_contacts");
        if (c.registered_before) add_contact("c-101", "101", contact_101, 1000);
        const std::size_t asked_before = push.requests().size();
        // The phone registers once it has been woken, while the route waits.
        std::thread phone([&] {
            push.wait_for_request(asked_before + 1);
            t.database.execute(c.change);
        });
        auto asked = ask_route(router, "/wake/101?caller=030123&call_id=c1");
        phone.join();
        EXPECT_EQ(asked.body, "woken") << c.name;
        EXPECT_EQ(asked.out, "wake      101  woken\n") << c.name;
    }
}

TEST_F(WakeRoutes, ASilentPhoneIsWokenWithoutReturnAfterTheWait) {
    const Router router = routes(300ms);
    const auto started = std::chrono::steady_clock::now();
    auto asked = ask_route(router, "/wake/101");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_EQ(asked.body, "woken-no-return");
    EXPECT_EQ(asked.out, "wake      101  woken-no-return\n");
}

TEST_F(WakeRoutes, AMessageWakeUpCarriesItsTextAndItsKey) {
    const Router router = routes();
    auto asked = ask_route(router, "/message-wake/101?sender=22&body=Hallo%20du&call_id=abc&cseq=7&secret=x");
    EXPECT_EQ(asked.body, "message-woken");
    EXPECT_EQ(asked.out, "wake      101  message-woken\n");
    EXPECT_EQ(push.wait_for_request().body,
              R"({"body":"Hallo du","call_id":"","dedup":"msg:101:abc:7","from":"","kind":"message",)"
              R"("pbx_domain":"pbx.example","pn_prid":"alias-101","pn_provider":"apns","sender":"22","to":"101"})");

    // Without its parameters the key keeps its places.
    ask_route(router, "/message-wake/101");
    EXPECT_EQ(last_wake_up()["dedup"], "msg:101::");

    push_answers = FakeHttpPeer::answer({.status = 200, .body = "already ringing"});
    EXPECT_EQ(ask_route(router, "/message-wake/101").body, "message-already-ringing");
}

}  // namespace
}  // namespace quolix::web
