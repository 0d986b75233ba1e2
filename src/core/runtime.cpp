#include "core/runtime.hpp"

#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <optional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "core/log.hpp"

namespace quolix {
namespace {

std::vector<std::string> arguments;
boost::asio::io_context* running_context = nullptr;

// Settings of the process as a whole, made once before anything else runs.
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

}  // namespace

const std::vector<std::string>& process_arguments() { return arguments; }

boost::asio::thread_pool& blocking_pool() {
    // Made once and never destroyed. Destroying it at exit would join its threads, and a thread
    // still finishing a job then waits to hand the result to an executor that is already gone,
    // so the exit never comes. The process ends its threads when it ends.
    static boost::asio::thread_pool* const pool = new boost::asio::thread_pool(blocking_threads);
    return *pool;
}

boost::asio::any_io_executor runtime_executor() { return running_context->get_executor(); }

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
    running_context = nullptr;

    if (error) {
        print_err("Error: " + error->debug());
        return 1;
    }
    return 0;
}

}  // namespace quolix
