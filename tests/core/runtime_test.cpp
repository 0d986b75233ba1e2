#include "core/runtime.hpp"

#include <atomic>
#include <cstdint>
#include <future>
#include <optional>
#include <thread>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "core/blocking_pool_wait.hpp"
#include "core/bounded_queue.hpp"
#include "core/broadcast.hpp"
#include "core/semaphore.hpp"
#include "support/run_task.hpp"

namespace quolix {
namespace {

using testing::run_task;

namespace asio = boost::asio;

TEST(Runtime, RunBlockingRunsOnThePoolAndResumesWithTheResult) {
    run_task([]() -> Task<> {
        auto caller = std::this_thread::get_id();
        auto [value, worker] = co_await run_blocking([] { return std::pair(42, std::this_thread::get_id()); });
        EXPECT_EQ(value, 42);
        EXPECT_NE(worker, caller);
        co_await run_blocking([] {});
        bool caught = false;
        try {
            co_await run_blocking([]() -> int { throw std::runtime_error("broken"); });
        } catch (const std::runtime_error& e) {
            caught = std::string(e.what()) == "broken";
        }
        EXPECT_TRUE(caught);
    });
}

// A coroutine cancelled while its blocking job runs, as an event stream is when its client leaves
// during a database read: the job ends, the coroutine has its result, the process lives on.
TEST(Runtime, ACancellationWhileABlockingJobRunsLetsTheJobEnd) {
    asio::io_context context(1);
    asio::cancellation_signal signal;
    std::promise<void> started;
    std::promise<void> let_go;
    std::shared_future<void> gone = let_go.get_future().share();
    std::optional<int> result;
    bool failed = false;
    auto waiter = [&]() -> Task<> {
        result = co_await run_blocking([&started, gone] {
            started.set_value();
            gone.wait();
            return 5;
        });
    };
    asio::co_spawn(context, waiter(),
                   asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr e) { failed = e != nullptr; }));
    std::thread runner([&] { context.run(); });
    started.get_future().wait();
    // The cancellation goes out on the coroutine's own thread; the job is let go only after it.
    asio::post(context, [&] {
        signal.emit(asio::cancellation_type::terminal);
        asio::post(blocking_pool(), [&let_go] { let_go.set_value(); });
    });
    runner.join();
    wait_for_blocking_work();
    EXPECT_EQ(result, 5);
    EXPECT_FALSE(failed);
}

TEST(Runtime, WaitingForBlockingWorkSeesEveryEarlierJobEndAndGivesUpOnOneThatHangs) {
    // More jobs than threads, each busy for a while: all of them have ended when the wait returns.
    std::atomic<int> ended = 0;
    for (int i = 0; i < 3 * static_cast<int>(blocking_threads); ++i) {
        asio::post(blocking_pool(), [&ended] {
            volatile std::uint64_t sum = 0;
            for (std::uint64_t n = 0; n < 2'000'000; ++n) sum = sum + n;
            ++ended;
        });
    }
    wait_for_blocking_work();
    EXPECT_EQ(ended, 3 * static_cast<int>(blocking_threads));

    // A job that does not end until it is let go: the wait returns after its limit all the same,
    // and the pool serves again once the job ends.
    std::promise<void> let_go;
    std::shared_future<void> gone = let_go.get_future().share();
    asio::post(blocking_pool(), [gone] { gone.wait(); });
    wait_for_blocking_work(std::chrono::milliseconds(50));
    let_go.set_value();
    wait_for_blocking_work();
    std::promise<int> answer;
    asio::post(blocking_pool(), [&answer] { answer.set_value(7); });
    EXPECT_EQ(answer.get_future().get(), 7);
}

TEST(Runtime, BoundedQueueKeepsOrderAndRefusesWhenFull) {
    run_task([]() -> Task<> {
        auto ex = co_await asio::this_coro::executor;
        BoundedQueue<int> queue(ex, 2);
        EXPECT_TRUE(queue.try_push(1));
        EXPECT_TRUE(queue.try_push(2));
        EXPECT_FALSE(queue.try_push(3)) << "full";
        EXPECT_EQ(co_await queue.pop(), 1);
        EXPECT_TRUE(co_await queue.push(3));
        EXPECT_EQ(co_await queue.pop(), 2);
        EXPECT_EQ(co_await queue.pop(), 3);
        queue.close();
        EXPECT_EQ(co_await queue.pop(), std::nullopt);
    });
}

TEST(Runtime, BoundedQueueTakesFromAThreadOutsideTheRuntime) {
    run_task([]() -> Task<> {
        auto ex = co_await asio::this_coro::executor;
        BoundedQueue<int> queue(ex, 1);
        std::thread outside([&] {
            for (int i = 0; i < 5; ++i) queue.push_blocking(i);  // waits while the queue is full
        });
        for (int i = 0; i < 5; ++i) EXPECT_EQ(co_await queue.pop(), i);
        outside.join();
    });
}

TEST(Runtime, BroadcastReachesEveryListenerAndNeverWaits) {
    run_task([]() -> Task<> {
        auto ex = co_await asio::this_coro::executor;
        Broadcast signal(2);
        auto first = signal.listen(ex);
        auto second = signal.listen(ex);
        for (int i = 0; i < 10; ++i) signal.send();  // nobody listens yet: the sender goes on
        EXPECT_TRUE(co_await first->wait());
        EXPECT_TRUE(co_await first->wait());
        EXPECT_TRUE(co_await second->wait());
        EXPECT_EQ(signal.listener_count(), 2u);
        second.reset();
        EXPECT_EQ(signal.listener_count(), 1u);
    });
}

TEST(Runtime, SemaphoreLetsNoMoreThanItsPermitsIn) {
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    run_task(
        [&]() -> Task<> {
            auto ex = co_await asio::this_coro::executor;
            auto gate = std::make_shared<Semaphore>(ex, 2);
            auto done = std::make_shared<BoundedQueue<int>>(ex, 16);
            for (int i = 0; i < 8; ++i) {
                asio::co_spawn(
                    ex,
                    [&, gate, done]() -> Task<> {
                        auto permit = co_await gate->acquire();
                        int now = ++inside;
                        int seen = most.load();
                        while (now > seen && !most.compare_exchange_weak(seen, now)) {
                        }
                        co_await run_blocking([] { std::this_thread::yield(); });
                        --inside;
                        co_await done->push(1);
                    },
                    asio::detached);
            }
            for (int i = 0; i < 8; ++i) co_await done->pop();
        },
        4);
    EXPECT_LE(most.load(), 2);
    EXPECT_GE(most.load(), 1);
}

}  // namespace
}  // namespace quolix
