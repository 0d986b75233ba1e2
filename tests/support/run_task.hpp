#pragma once
// Runs a coroutine to its end on an io_context of its own, for tests of async code.

#include <exception>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "core/blocking_pool_wait.hpp"
#include "core/runtime.hpp"

namespace quolix::testing {

template <class F>
void run_task(F task, int threads = 2) {
    boost::asio::io_context context(threads);
    std::exception_ptr failure;
    boost::asio::co_spawn(context, task(), [&](std::exception_ptr e) { failure = e; });
    std::vector<std::thread> workers;
    for (int i = 1; i < threads; ++i) workers.emplace_back([&] { context.run(); });
    context.run();
    for (auto& w : workers) w.join();
    // A job on the blocking pool may hold the context's executor a moment after its result.
    wait_for_blocking_work();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace quolix::testing
