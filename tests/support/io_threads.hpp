#pragma once
// An io_context run by threads of its own for the length of a test, for servers that the test
// talks to from its own thread.

#include <thread>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "core/blocking_pool_wait.hpp"

namespace quolix::testing {

class IoThreads {
public:
    explicit IoThreads(int count = 2) : context_(count), guard_(boost::asio::make_work_guard(context_)) {
        for (int i = 0; i < count; ++i) threads_.emplace_back([this] { context_.run(); });
    }
    ~IoThreads() {
        // Jobs on the blocking pool that coroutines here awaited may still hold the executor.
        wait_for_blocking_work();
        context_.stop();
        for (auto& thread : threads_) thread.join();
    }
    IoThreads(const IoThreads&) = delete;
    IoThreads& operator=(const IoThreads&) = delete;

    boost::asio::any_io_executor executor() { return context_.get_executor(); }

private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
    std::vector<std::thread> threads_;
};

}  // namespace quolix::testing
