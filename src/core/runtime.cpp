#include "core/runtime.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "core/log.hpp"

namespace quolix {
namespace {

std::vector<std::string> arguments;
boost::asio::io_context* running_context = nullptr;

}  // namespace

const std::vector<std::string>& process_arguments() { return arguments; }

boost::asio::thread_pool& blocking_pool() {
    static boost::asio::thread_pool pool(blocking_threads);
    return pool;
}

boost::asio::any_io_executor runtime_executor() { return running_context->get_executor(); }

void exit_process(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

int start_runtime(int argc, char** argv, std::function<Task<Status>()> main_task) {
    arguments.assign(argv, argv + argc);

    unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    boost::asio::io_context context(static_cast<int>(workers));
    auto guard = boost::asio::make_work_guard(context);
    std::vector<std::thread> threads;
    try {
        blocking_pool();
        for (unsigned i = 0; i < workers; ++i) threads.emplace_back([&context] { context.run(); });
    } catch (const std::exception& e) {
        print_err(std::string("Failed building the Runtime: ") + e.what());
        exit_process(101);
    }
    running_context = &context;

    std::promise<std::optional<Error>> finished;
    boost::asio::co_spawn(context, main_task(), [&finished](std::exception_ptr thrown, Status status) {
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
    context.stop();
    for (auto& thread : threads) thread.join();
    running_context = nullptr;

    if (error) {
        print_err("Error: " + error->debug());
        return 1;
    }
    return 0;
}

}  // namespace quolix
