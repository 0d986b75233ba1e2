/*
 * Checks how tracked calls become JSON event bodies and how those bodies reach HTTP receivers,
 * including retries, pauses and the lines printed about the outcome. The first test uses no
 * network and compares the dumped JSON text. The delivery tests start fake HTTP peers, and those
 * that drain a queue fill and close it before the delivery task reads it, so the task can come to
 * an end. They then compare the printed text with the requests the peer recorded, while two tests
 * call post_call_event directly and look at the outcome it returns.
 */
#include "calls/call_event_deliveries.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "calls/call_event_fan_out.hpp"
#include "support/fake_http_peer.hpp"
#include "support/run_task.hpp"
#include "support/test_state.hpp"

namespace quolix::calls {
namespace {

using namespace std::chrono_literals;
using quolix::testing::FakeHttpPeer;
using quolix::testing::run_task;

constexpr EpochMs t0 = 1'765'000'000'000;
// Three pauses separate four attempts, and zeros let the retry tests run without waiting.
constexpr RetryPauses no_pauses = {0ms, 0ms, 0ms};

TEST(CallEventBody, TheNineMembersOfEachEvent) {
    TrackedCall ringing{.id = "c1", .from_number = "+49 30 1", .started_at = t0};
    // Ring time counts from here, not from started_at. The calls below are copied from one
    // another, so each later state keeps the earlier fields.
    ringing.ringing_at = t0 + 100;
    TrackedCall answered = ringing;
    answered.dialled = "101";
    answered.answered_by = "101";
    answered.human_answered_at = t0 + 4100;
    TrackedCall ended = answered;
    // 61999 ms after the answer must give a duration of 61: whole seconds are cut, not rounded,
    // and ringing time is left out.
    ended.ended_at = t0 + 4100 + 61999;
    ended.hangup_cause = "16";
    TrackedCall unanswered = ringing;
    // 12900 ms of ringing gives 12 ring seconds, while counting from started_at would give 13.
    // Without an answer the duration stays 0 although the call has ended.
    unanswered.ended_at = t0 + 100 + 12900;
    struct Case {
        const char* name;
        CallEventKind kind;
        TrackedCall call;
        const char* body;
    } cases[] = {
        {"still ringing", CallEventKind::ringing, ringing,
         R"({"answered":false,"call_id":"c1","callerid_name":"","cause":"","duration":0,"event":"call.ringing","from":"+49 30 1","ring_seconds":0,"to":""})"},
        {"answered after four seconds", CallEventKind::answered, answered,
         R"({"answered":true,"call_id":"c1","callerid_name":"101","cause":"","duration":0,"event":"call.answered","from":"+49 30 1","ring_seconds":4,"to":"101"})"},
        {"ended 61.999 seconds later", CallEventKind::ended, ended,
         R"({"answered":true,"call_id":"c1","callerid_name":"101","cause":"16","duration":61,"event":"call.ended","from":"+49 30 1","ring_seconds":4,"to":"101"})"},
        {"rang 12.9 seconds, never answered", CallEventKind::ended, unanswered,
         R"({"answered":false,"call_id":"c1","callerid_name":"","cause":"","duration":0,"event":"call.ended","from":"+49 30 1","ring_seconds":12,"to":""})"},
    };
    for (const auto& c : cases) {
        // The comparison is on text, so member order and spacing count as well as values.
        EXPECT_EQ(build_call_event_body(make_call_projection(c.kind, c.call)).dump(), c.body) << c.name;
    }
}

struct Captured {
    std::string out;
    std::string err;
};

// Runs one receiver's delivery task over the given events to its end, and what it printed.
template <class Deliver>
Captured deliver(Deliver task) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The task has to finish before the captures are read, since reading them also ends the
    // capturing.
    run_task(std::move(task));
    return {::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
}

std::shared_ptr<ProjectionQueue> queue_of(boost::asio::any_io_executor executor, std::vector<CallProjection> events) {
    auto queue = std::make_shared<ProjectionQueue>(executor);
    // A refused put fails the test here, rather than showing up later as a missing delivery.
    for (auto& event : events) EXPECT_TRUE(queue->try_put(std::move(event)));
    // Closing comes after the puts: queued events can still be taken, and the reader then learns
    // that no more will follow.
    queue->close();
    return queue;
}

const CallProjection ringing{.call_id = "c1", .from = "0301", .event = "call.ringing"};

TEST(CallEventDeliveries, AReceiverThatAnswersOnTheThirdAttempt) {
    const std::vector<FakeHttpPeer::Answer> script = {{.status = 500}, {.status = 500}, {.status = 204}};
    FakeHttpPeer plugin(FakeHttpPeer::script(script));
    FakeHttpPeer integration(FakeHttpPeer::script(script));
    auto said = deliver([&]() -> Task<> {
        // The queue is built on the executor that runs this coroutine, which is only known inside
        // it.
        auto executor = co_await boost::asio::this_coro::executor;
        co_await deliver_to_plugin("crm", make_integration_client(plugin.url("/events"), "hook-secret"),
                                   queue_of(executor, {ringing}), no_pauses);
        co_await deliver_to_integration(make_integration_client(integration.url("/calls"), ""),
                                        queue_of(executor, {ringing}), no_pauses);
    });
    // The deliveries are awaited one after the other, which fixes the order of these lines. Only
    // the integration's line tells the number of attempts.
    EXPECT_EQ(said.out, "plugin    crm heard call.ringing  c1\nprojected call.ringing  c1  after 3 attempts\n");
    EXPECT_EQ(said.err, "");
    ASSERT_EQ(plugin.requests().size(), 3u);
    // Index 2 is the accepted third attempt, so these checks show that a retry still carries the
    // full headers and body.
    const auto posted = plugin.requests()[2];
    EXPECT_EQ(posted.method, "POST");
    EXPECT_EQ(posted.target, "/events");
    EXPECT_EQ(posted.header("authorization"), "Bearer hook-secret");
    EXPECT_EQ(posted.header("content-type"), "application/json");
    EXPECT_EQ(posted.body, build_call_event_body(ringing).dump());
    // An empty token still sends the header, with nothing after the scheme and its space.
    EXPECT_EQ(integration.requests()[0].header("authorization"), "Bearer ");
}

TEST(CallEventDeliveries, FourRefusalsLoseTheEventAndTheNextOneStillGoes) {
    // The four 404 answers use up every attempt for c1, leaving the 200 for c2.
    FakeHttpPeer integration(FakeHttpPeer::script({{.status = 404}, {.status = 404}, {.status = 404}, {.status = 404},
                                                   {.status = 200}}));
    CallProjection next = ringing;
    next.call_id = "c2";
    auto said = deliver([&]() -> Task<> {
        auto executor = co_await boost::asio::this_coro::executor;
        co_await deliver_to_integration(make_integration_client(integration.url(), "t"),
                                        queue_of(executor, {ringing, next}), no_pauses);
    });
    EXPECT_EQ(said.err, "LOST      call.ringing  c1  after 4 attempts: HTTP 404 Not Found\n");
    // A first-attempt success prints no attempt count.
    EXPECT_EQ(said.out, "projected call.ringing  c2\n");

    FakeHttpPeer plugin(FakeHttpPeer::answer({.status = 503}));
    said = deliver([&]() -> Task<> {
        auto executor = co_await boost::asio::this_coro::executor;
        co_await deliver_to_plugin("crm", make_integration_client(plugin.url(), "s"), queue_of(executor, {ringing}),
                                   no_pauses);
    });
    EXPECT_EQ(said.err, "LOST      call.ringing  c1  for plugin crm after 4 attempts: HTTP 503 Service Unavailable\n");
}

TEST(CallEventDeliveries, AReceiverThatTookTheEventWithALongAnswerHeardIt) {
    // The answer's body is never read: two MiB of it do not turn a success into four attempts.
    FakeHttpPeer integration(FakeHttpPeer::answer({.status = 200, .body = std::string(2 << 20, 'x')}));
    DeliveryOutcome outcome;
    run_task([&]() -> Task<> {
        // The client is held in this coroutine's frame, so the reference passed on stays valid
        // until the post completes.
        auto target = make_integration_client(integration.url(), "");
        outcome = co_await post_call_event(*target, ringing, no_pauses);
    });
    EXPECT_TRUE(outcome.delivered) << outcome.error;
    EXPECT_EQ(outcome.attempts, 1);
    EXPECT_EQ(integration.requests().size(), 1u);
}

TEST(CallEventDeliveries, PausesComeBetweenTheAttempts) {
    FakeHttpPeer refusing(FakeHttpPeer::answer({.status = 500}));
    const auto started = std::chrono::steady_clock::now();
    DeliveryOutcome outcome;
    run_task([&]() -> Task<> {
        auto target = make_integration_client(refusing.url(), "");
        outcome = co_await post_call_event(*target, ringing, {10ms, 20ms, 40ms});
    });
    // Four attempts have three gaps, 10 + 20 + 40 = 70 ms. Only a lower bound is checked, so a
    // slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 70ms);
    EXPECT_FALSE(outcome.delivered);
    EXPECT_EQ(outcome.attempts, 4);
    EXPECT_EQ(refusing.requests().size(), 4u);
}

TEST(CallEventDeliveries, NoIntegrationAddressNoTarget) {
    // A missing address gives a null client even when a token is set, so callers must check before
    // dereferencing.
    EXPECT_EQ(make_integration_client("", "token"), nullptr);
}

}  // namespace
}  // namespace quolix::calls
