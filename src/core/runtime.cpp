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
#include "core/connection_lanes.hpp"
#include "core/env.hpp"
#include "core/log.hpp"
#include "core/system_errors.hpp"

namespace quolix {
namespace {

std::vector<std::string> arguments;
boost::asio::io_context* running_context = nullptr;

// Free memory the allocator keeps at the top of its arena before it hands any back by itself: far
// more than the process holds, so that only a trim asked for hands it back.
constexpr int most_kept_free = 512 << 20;
// The largest block taken from the arena; a larger one is mapped from the system on its own.
constexpr int largest_arena_block = 32 << 20;

}  // namespace

void prepare_process() {
    // A reader of standard output or standard error that went away must cost a log line, not the
    // process: writes to a closed pipe then fail with EPIPE instead of raising SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // The memory a request frees is kept for the next one while requests come, and handed back
    // once they stop (give_back_memory_when_quiet) or after a large body (give_back_free_memory):
    // given back at every free, a large answer's memory faulted in again page by page, which cost
    // the list of 3,000 extensions two thirds of its time. So nothing is handed back when freed
    // (the trim bound far above what the process holds), and blocks up to 32 MiB come from the
    // arena, where they are taken again; larger ones (an administrator's upload) are mapped from
    // the system and go back when freed. Setting these also keeps the allocator from moving its
    // bounds on its own.
    mallopt(M_TRIM_THRESHOLD, most_kept_free);
    mallopt(M_MMAP_THRESHOLD, largest_arena_block);
    // One arena for every thread. The threads mostly wait on the database and the network, and
    // the allocator hands back the free memory of its first arena whole when asked, but never the
    // top of the others: with an arena per thread, a burst of reads left tens of megabytes behind.
    mallopt(M_ARENA_MAX, 1);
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
    // After the context: the connections left on the lanes go before what they used of it, and
    // after the blocking pool's last jobs, which may hand a result to one.
    std::unique_ptr<ConnectionLanes> lanes;
    try {
        context.emplace(static_cast<int>(workers));
        guard.emplace(context->get_executor());  // the workers wait for work until the main task ends
        blocking_pool();
        for (unsigned i = 0; i < workers; ++i) threads.emplace_back([&context] { context->run(); });
        lanes = std::make_unique<ConnectionLanes>(workers, context->get_executor());
    } catch (const std::exception& e) {
        // The threads already started are ended with the process.
        print_err(std::string("Failed building the Runtime: ") + e.what());
        exit_process(101);
    }
    running_context = &*context;
    set_connection_lanes(lanes.get());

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
    set_connection_lanes(nullptr);
    lanes->stop();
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
