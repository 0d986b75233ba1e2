#include "core/connection_lanes.hpp"

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "core/runtime.hpp"

namespace quolix {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// The threads one coroutine ran on, step after step: a timer's wait, a hand-over to the blocking
// pool and back, and a post of its own.
Task<std::vector<std::thread::id>> steps_on_threads() {
    std::vector<std::thread::id> seen{std::this_thread::get_id()};
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer timer(executor, 1ms);
    co_await timer.async_wait(asio::use_awaitable);
    seen.push_back(std::this_thread::get_id());
    const std::thread::id pool_thread = co_await run_blocking([] { return std::this_thread::get_id(); });
    EXPECT_NE(pool_thread, seen.front()) << "the job ran on the blocking pool";
    seen.push_back(std::this_thread::get_id());
    co_await asio::post(executor, asio::use_awaitable);
    seen.push_back(std::this_thread::get_id());
    co_return seen;
}

std::vector<std::thread::id> run_on(const asio::any_io_executor& lane) {
    std::promise<std::vector<std::thread::id>> done;
    asio::co_spawn(lane, steps_on_threads(), [&done](std::exception_ptr thrown, std::vector<std::thread::id> seen) {
        if (thrown) {
            done.set_exception(thrown);
        } else {
            done.set_value(std::move(seen));
        }
    });
    auto future = done.get_future();
    if (future.wait_for(10s) != std::future_status::ready) throw std::runtime_error("the lane never finished");
    return future.get();
}

TEST(ConnectionLanes, EachLaneRunsWhatItWasGivenOnOneThreadAndLanesAreTakenInTurn) {
    asio::thread_pool shared(1);
    ConnectionLanes lanes(2, shared.get_executor());
    EXPECT_TRUE(lanes.shared() == asio::any_io_executor(shared.get_executor()));
    ASSERT_EQ(lanes.size(), 2u);
    const auto first = run_on(lanes.next());
    const auto second = run_on(lanes.next());
    const auto third = run_on(lanes.next());
    for (const auto* seen : {&first, &second, &third}) {
        ASSERT_EQ(seen->size(), 4u);
        for (std::thread::id step : *seen) EXPECT_EQ(step, seen->front()) << "every step on the lane's one thread";
        EXPECT_NE(seen->front(), std::this_thread::get_id());
    }
    EXPECT_NE(first.front(), second.front()) << "the next lane is another thread";
    EXPECT_EQ(third.front(), first.front()) << "after the last lane comes the first again";
    EXPECT_EQ(ConnectionLanes(0, shared.get_executor()).size(), 1u) << "never fewer than one lane";
}

TEST(ConnectionLanes, StoppingEndsTheLanesWhileWhatRunsOnThemStillWaits) {
    asio::thread_pool shared(1);
    auto lanes = std::make_unique<ConnectionLanes>(2, shared.get_executor());
    std::promise<void> waiting;
    asio::co_spawn(
        lanes->next(),
        [&waiting]() -> Task<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::hours(1));
            waiting.set_value();
            co_await timer.async_wait(asio::use_awaitable);
        },
        asio::detached);
    ASSERT_EQ(waiting.get_future().wait_for(10s), std::future_status::ready);
    lanes->stop();
    lanes->stop();  // a second stop finds nothing left to end
    lanes.reset();  // and what waited goes with the lanes
}

}  // namespace
}  // namespace quolix
