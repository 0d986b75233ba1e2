#include "core/runtime.hpp"

#include <malloc.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/blocking_pool_wait.hpp"
#include "core/env.hpp"
#include "core/log.hpp"
#include "core/system_errors.hpp"

namespace quolix {
namespace {

std::vector<std::string> arguments;
boost::asio::io_context* running_context = nullptr;

}  // namespace

void prepare_process() {
    // A reader of standard output or standard error that went away must cost a log line, not the
    // process: writes to a closed pipe then fail with EPIPE instead of raising SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Blocks of a megabyte or more (request bodies, files, archives) are mapped from the system
    // and given back when freed. Left to itself the allocator raises that bound after the first
    // large block is freed and then keeps later ones in its heaps, so that one large body would
    // hold tens of megabytes for the rest of the process's life.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

const std::vector<std::string>& process_arguments() { return arguments; }

boost::asio::thread_pool& blocking_pool() {
    // Made once and never destroyed. Destroying it at exit would join its threads, and a thread
    // still finishing a job then waits to hand the result to an executor that is already gone,
    // so the exit never comes. The process ends its threads when it ends.
    static boost::asio::thread_pool* const pool = new boost::asio::thread_pool(blocking_threads);
    return *pool;
}

boost::asio::any_io_executor runtime_executor() { return running_context->get_executor(); }

namespace {

// Occupies every thread of the blocking pool at once. Each thread runs one job at a time, so once
// all of them wait here, no job handed over before is still running.
bool occupy_every_pool_thread(std::chrono::milliseconds limit) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t arrived = 0;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    for (std::size_t i = 0; i < blocking_threads; ++i) {
        boost::asio::post(blocking_pool(), [gate] {
            std::unique_lock lock(gate->mutex);
            if (++gate->arrived == blocking_threads) gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
        });
    }
    std::unique_lock lock(gate->mutex);
    const bool all = gate->changed.wait_for(lock, limit, [&] { return gate->arrived == blocking_threads; });
    gate->open = true;
    gate->changed.notify_all();
    return all;
}

}  // namespace

void wait_for_blocking_work(std::chrono::milliseconds limit) {
    // Twice: an awaited job ends in two steps on the pool (the work, then handing the result
    // over), and the second step may be queued behind the first round of waits.
    if (occupy_every_pool_thread(limit)) occupy_every_pool_thread(limit);
}

Task<void> give_back_free_memory() {
    co_await run_blocking([] { malloc_trim(0); });
}

void exit_process(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

int start_runtime(int argc, char** argv, std::function<Task<Status>()> main_task) {
    arguments.assign(argv, argv + argc);
    prepare_process();

    unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    std::optional<boost::asio::io_context> context;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard;
    std::vector<std::thread> threads;
    try {
        context.emplace(static_cast<int>(workers));
        guard.emplace(context->get_executor());  // the workers wait for work until the main task ends
        blocking_pool();
        for (unsigned i = 0; i < workers; ++i) threads.emplace_back([&context] { context->run(); });
    } catch (const std::exception& e) {
        // The threads already started are ended with the process.
        print_err(std::string("Failed building the Runtime: ") + e.what());
        exit_process(101);
    }
    running_context = &*context;

    std::promise<std::optional<Error>> finished;
    boost::asio::co_spawn(*context, main_task(), [&finished](std::exception_ptr thrown, Status status) {
        if (thrown) {
            try {
                std::rethrow_exception(thrown);
            } catch (const std::exception& e) {
                finished.set_value(Error::sentence(e.what()));
            } catch (...) {
                finished.set_value(Error::sentence("unknown error"));
            }
            return;
        }
        finished.set_value(status ? std::nullopt : std::optional<Error>(status.error()));
    });
    std::optional<Error> error = finished.get_future().get();

    guard.reset();
    context->stop();
    for (auto& thread : threads) thread.join();
    // The context goes when this function returns; no job on the pool may still hold on to it.
    wait_for_blocking_work(std::chrono::seconds(2));
    running_context = nullptr;

    if (error) {
        // A sentence in the configured language ends in the system's own words of that language too.
        print_err("Error: " + translate_system_errors(configured_language(), error->debug()));
        return 1;
    }
    return 0;
}

}  // namespace quolix
