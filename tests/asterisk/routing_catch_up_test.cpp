// A change stored while Asterisk did not answer goes live once Asterisk answers again: the
// catch-up stays quiet while Asterisk is silent, applies when it answers, and leaves a live
// routing alone.

#include "asterisk/routing_catch_up.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/applying_state.hpp"
#include "support/run_task.hpp"

namespace quolix::asterisk {
namespace {

using namespace std::chrono_literals;
using quolix::testing::ApplyingState;
using quolix::testing::FakeManager;
using quolix::testing::run_task;

// A hung Asterisk is waited for this long per read: only where it stays silent.
const manager::AmiTimes quick{.read = 300ms, .connect = 300ms, .reload = 300ms};
// An Asterisk that answers is given seconds, as a busy machine may need.
const manager::AmiTimes patient{.read = 20s, .connect = 20s, .reload = 20s};

std::size_t reloads_since(const FakeManager& peer, std::size_t from) {
    std::size_t count = 0;
    const auto requests = peer.requests();
    for (std::size_t i = from; i < requests.size(); ++i) count += requests[i].action() == "Reload" ? 1 : 0;
    return count;
}

template <class F>
auto quietly(F run) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto result = run();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    return result;
}

TEST(RoutingCatchUp, AppliesOnceAsteriskAnswersAgainAndNotBefore) {
    ApplyingState a;
    AppState& state = *a.t.state;
    state.applier = std::make_shared<AsteriskApplier>(quick);
    // The change: written, and answered 202 since Asterisk took the connection and said nothing.
    a.peer.fault("Login", FakeManager::Fault::silent);
    const auto why = quietly([&] {
        std::optional<std::string> said;
        run_task([&]() -> Task<> { said = co_await state.applier->apply_routing(state); });
        return said;
    });
    ASSERT_TRUE(why.has_value());
    ASSERT_FALSE(state.routing_live.load());
    // From here on every apply meets an Asterisk that answers.
    state.applier = std::make_shared<AsteriskApplier>(patient);

    std::atomic<bool> refuse_reloads{false};
    a.peer.on("Reload", [&](const FakeManager::Request& request) {
        return refuse_reloads ? FakeManager::error("No such module")(request) : FakeManager::success()(request);
    });
    const struct {
        const char* name;
        bool silent;
        bool refused;
        CatchUp want;
        bool reloaded;
        bool live;
    } steps[] = {
        {"Asterisk still silent", true, false, CatchUp::asterisk_silent, false, false},
        {"Asterisk answers and refuses the reload", false, true, CatchUp::failed, true, false},
        {"Asterisk answers and takes it", false, false, CatchUp::applied, true, true},
        {"nothing left to catch up", false, false, CatchUp::live_already, false, true},
    };
    for (const auto& step : steps) {
        a.peer.fault("Login", step.silent ? FakeManager::Fault::silent : FakeManager::Fault::none);
        refuse_reloads = step.refused;
        const std::size_t asked = a.peer.requests().size();
        const CatchUp looked = quietly([&] {
            CatchUp out{};
            run_task([&]() -> Task<> { out = co_await catch_up_routing_once(state, step.silent ? quick : patient); });
            return out;
        });
        EXPECT_EQ(looked, step.want) << step.name;
        EXPECT_EQ(reloads_since(a.peer, asked) > 0, step.reloaded) << step.name;
        EXPECT_EQ(state.routing_live.load(), step.live) << step.name;
    }
}

}  // namespace
}  // namespace quolix::asterisk
