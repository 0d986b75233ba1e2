#include "calls/wake_ups.hpp"

#include <gtest/gtest.h>

#include "support/fake_http_peer.hpp"
#include "support/run_task.hpp"

namespace quolix::calls {
namespace {

using namespace std::chrono_literals;
using quolix::testing::FakeHttpPeer;
using quolix::testing::run_task;
using Kind = WakeOutcome::Kind;

const WakeMessage call_wake{
    .pn_provider = "apns",
    .pn_prid = "alias-1",
    .kind = WakeKind::call,
    .to = "101",
    .sender = "030123",
    .call_id = "c1",
};

WakeOutcome send(const WakeClient& client, const WakeMessage& message = call_wake) {
    WakeOutcome outcome;
    run_task([&]() -> Task<> { outcome = co_await send_wake_up(client, message, "pbx.example"); });
    return outcome;
}

TEST(WakeUp, ThePushServiceAnswerDecides) {
    struct Case {
        const char* name;
        FakeHttpPeer::Answer answer;
        WakeOutcome want;
    } cases[] = {
        {"200 with an empty body", {.status = 200}, {.kind = Kind::woken}},
        {"204 without a body", {.status = 204}, {.kind = Kind::woken}},
        {"200 that says already ringing", {.status = 200, .body = R"({"state":"already ringing"})"},
         {.kind = Kind::already_ringing}},
        {"202 already ringing among other words", {.status = 202, .body = "phone is already ringing now"},
         {.kind = Kind::already_ringing}},
        {"already ringing is compared in its letter case", {.status = 200, .body = "Already Ringing"},
         {.kind = Kind::woken}},
        {"404 with a body is a retired alias", {.status = 404, .body = "already ringing"}, {.kind = Kind::alias_retired}},
        {"503 with a blank-padded word", {.status = 503, .body = "  busy \n"},
         {.reason = "503 Service Unavailable: busy"}},
        {"500 without a body ends in a colon", {.status = 500}, {.reason = "500 Internal Server Error: "}},
        {"a code without a reason phrase", {.status = 599, .body = "odd"}, {.reason = "599 <unknown status code>: odd"}},
        {"a 301 is not followed", {.status = 301, .body = "moved"}, {.reason = "301 Moved Permanently: moved"}},
    };
    for (const auto& c : cases) {
        FakeHttpPeer peer(FakeHttpPeer::answer(c.answer));
        EXPECT_EQ(send(make_wake_client(peer.url("/v1/wake"), "push-token")), c.want) << c.name;
        ASSERT_EQ(peer.requests().size(), 1u) << c.name;
    }
}

TEST(WakeUp, SendsTheTenMembersWithTheBearerToken) {
    FakeHttpPeer peer(FakeHttpPeer::answer({.status = 200}));
    WakeMessage message = call_wake;
    message.kind = WakeKind::message;
    message.body = "Hallo \"du\"\n\xC3\xBC";
    message.dedup = "msg:101:abc:7";
    message.from = "f";
    message.call_id = "";
    EXPECT_EQ(send(make_wake_client(peer.url("/v1/wake"), "push-token"), message).kind, Kind::woken);

    const auto request = peer.wait_for_request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/wake");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("authorization"), "Bearer push-token");
    EXPECT_EQ(request.body,
              R"({"body":"Hallo \"du\"\n)" "\xC3\xBC" R"(","call_id":"","dedup":"msg:101:abc:7","from":"f",)"
              R"("kind":"message","pbx_domain":"pbx.example","pn_prid":"alias-1","pn_provider":"apns",)"
              R"("sender":"030123","to":"101"})");
}

TEST(WakeUp, WithoutATokenNoAuthorizationIsSent) {
    FakeHttpPeer peer(FakeHttpPeer::answer({.status = 200}));
    EXPECT_EQ(send(make_wake_client(peer.url("/v1/wake"), "")).kind, Kind::woken);
    const auto request = peer.wait_for_request();
    EXPECT_EQ(request.headers.count("authorization"), 0u);
    EXPECT_EQ(request.body,
              R"({"body":"","call_id":"c1","dedup":"","from":"","kind":"call","pbx_domain":"pbx.example",)"
              R"("pn_prid":"alias-1","pn_provider":"apns","sender":"030123","to":"101"})");
}

TEST(WakeUp, ASilentServiceIsRefusedAtTheTimeLimit) {
    FakeHttpPeer peer(FakeHttpPeer::answer({.silent = true}));
    const auto started = std::chrono::steady_clock::now();
    const WakeOutcome outcome = send(make_wake_client(peer.url("/v1/wake"), "push-token", 300ms));
    // libcurl measures the limit on its own clock, in whole milliseconds: it may end a hair before
    // this clock says 300 ms, but never long before.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);
    EXPECT_EQ(outcome.kind, Kind::refused);
    EXPECT_NE(outcome.reason.find("timed out"), std::string::npos) << outcome.reason;
}

TEST(WakeUp, NothingIsSentThatCannotBeSerialised) {
    FakeHttpPeer peer(FakeHttpPeer::answer({.status = 200}));
    WakeMessage message = call_wake;
    message.sender = "caller \xFF";
    EXPECT_EQ(send(make_wake_client(peer.url("/v1/wake"), "t"), message),
              (WakeOutcome{.reason = "the wake-up did not serialise"}));
    EXPECT_TRUE(peer.requests().empty());
}

TEST(WakeUp, AnEmptyAddressIsRefusedWithTheClientsError) {
    const WakeOutcome outcome = send(make_wake_client("", "t"));
    EXPECT_EQ(outcome.kind, Kind::refused);
    EXPECT_FALSE(outcome.reason.empty());
}

}  // namespace
}  // namespace quolix::calls
