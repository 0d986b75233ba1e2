// Shared runs: callers who ask while a run is going share the next one, and each caller's
// outcome is that of a run that began after it asked.

#include "core/shared_runs.hpp"

#include <future>
#include <stdexcept>
#include <vector>

#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "support/run_task.hpp"

namespace quolix {
namespace {

namespace asio = boost::asio;
using testing::run_task;

// The work of the test: numbers its runs, remembers how many asks there were when each began,
// and holds its first run until the test lets it go.
struct CountedWork {
    int asks = 0;  // raised by a caller just before it asks, like a write before its apply
    std::vector<int> asks_at_start;
    std::promise<void> first_entered;
    std::promise<void> first_released;
    std::shared_future<void> release = first_released.get_future().share();

    SharedRuns::Work work() {
        return [this]() -> Task<std::optional<std::string>> {
            asks_at_start.push_back(asks);
            const int run = static_cast<int>(asks_at_start.size());
            if (run == 1) {
                first_entered.set_value();
                co_await run_blocking([this] { release.wait(); });
            }
            co_return "run " + std::to_string(run);
        };
    }
};

TEST(SharedRuns, AsksDuringARunShareTheNextRunAndEachSeesARunThatBeganAfterIt) {
    constexpr int later_asks = 8;
    SharedRuns runs;
    CountedWork counted;
    struct Ask {
        int number = 0;
        std::optional<std::string> outcome;
    };
    std::vector<Ask> asks(1 + later_asks);

    // One worker thread: the asks run in the order they were spawned, up to their wait.
    run_task(
        [&]() -> Task<> {
            auto executor = co_await asio::this_coro::executor;
            auto ask = [&](Ask& a) -> Task<> {
                a.number = ++counted.asks;
                a.outcome = co_await runs.run(counted.work());
            };
            asio::co_spawn(executor, ask(asks[0]), asio::detached);
            co_await run_blocking([&] { counted.first_entered.get_future().wait(); });
            for (int i = 1; i <= later_asks; ++i) asio::co_spawn(executor, ask(asks[i]), asio::detached);
            co_await asio::post(executor, asio::use_awaitable);  // every later ask is waiting now
            counted.first_released.set_value();
        },
        1);

    ASSERT_EQ(counted.asks_at_start.size(), 2u) << "the eight asks during the first run share one run";
    EXPECT_EQ(asks[0].outcome, "run 1");
    for (int i = 1; i <= later_asks; ++i) {
        EXPECT_EQ(asks[i].outcome, "run 2") << "ask " << i;
        EXPECT_GE(counted.asks_at_start[1], asks[i].number) << "run 2 began after ask " << i;
    }

    // Nothing is running now: a lone ask starts its own run at once.
    std::optional<std::string> lone;
    run_task([&]() -> Task<> { lone = co_await runs.run(counted.work()); });
    EXPECT_EQ(lone, "run 3");
}

TEST(SharedRuns, AWorkThatThrowsGivesItsTextAndTheNextAskRunsAgain) {
    SharedRuns runs;
    int ran = 0;
    auto failing = [&]() -> Task<std::optional<std::string>> {
        ++ran;
        throw std::runtime_error("the blocking task was cancelled");
        co_return std::nullopt;
    };
    std::optional<std::string> first, second;
    run_task([&]() -> Task<> {
        first = co_await runs.run(failing);
        second = co_await runs.run(failing);
    });
    EXPECT_EQ(first, "the blocking task was cancelled");
    EXPECT_EQ(second, "the blocking task was cancelled");
    EXPECT_EQ(ran, 2) << "an ask after a finished run is never answered by it";
}

}  // namespace
}  // namespace quolix
