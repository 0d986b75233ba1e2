#pragma once
// The one asynchronous runtime of the process: worker threads that run every coroutine, and a
// pool for blocking work (database, curl, Argon2, archives) that coroutines await.

#include <functional>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/result.hpp"

namespace quolix {

template <class T = void>
using Task = boost::asio::awaitable<T>;

// Threads of the blocking pool: enough that a few slow database calls or mails never starve it.
inline constexpr std::size_t blocking_threads = 16;

// The process's arguments as texts (argument 0 included), as start_runtime found them.
const std::vector<std::string>& process_arguments();

// Settings of the process as a whole (a closed pipe costs a failed write, not the process; the
// allocator keeps in one arena what the process frees, blocks of more than 32 MiB aside, until
// give_back_free_memory hands it back). start_runtime makes them before anything else runs; a
// program that times the service's work outside it makes them too, so that the work runs as it
// does in the service.
void prepare_process();

// Builds the runtime (one worker thread per processor and the blocking pool), blocks on
// `main_task` until it finishes, and gives the process's exit status: 0 on success; 1 after
// printing "Error: " and the error's debug form; 101 when the runtime cannot be built.
int start_runtime(int argc, char** argv, std::function<Task<Status>()> main_task);

// The executor of the worker threads. Only valid while start_runtime runs.
boost::asio::any_io_executor runtime_executor();

// The pool for blocking calls. Exists for the life of the process.
boost::asio::thread_pool& blocking_pool();

// Hands the allocator's free memory back to the system, on the blocking pool. For after large
// work and once work stops: the allocator otherwise keeps what the threads freed.
Task<void> give_back_free_memory();

// Ends the process at once with `status`. For the serve path's own exits (a lost database, a
// server that stopped), which must not wait for tasks that never end.
[[noreturn]] void exit_process(int status);

namespace detail {

// The outcome of a job as the awaiting coroutine takes it: the value, or nothing for void.
template <class R>
struct PoolOutcome {
    std::optional<R> value;
    R take() { return std::move(*value); }
};
template <>
struct PoolOutcome<void> {
    void take() {}
};

}  // namespace detail

// Runs `work` on the blocking pool and resumes the awaiting coroutine on its own executor with
// the result. An exception thrown by `work` reaches the awaiting coroutine.
//
// One job on the pool runs the work and hands the result straight to the awaiting coroutine's
// executor: a hand-over wakes one pool thread and one worker, and nothing else. What the work
// holds goes before its result is handed over, so that the awaiting coroutine finds it freed (a
// large upload taken by value is freed before the memory of its request goes back).
//
// A blocking call cannot be interrupted, so a cancellation of the awaiting coroutine (a client
// that leaves an event stream, the losing side of `||`) does not reach the job: it runs to its
// end and hands its result over, and the awaiting coroutine meets the cancellation at its next
// wait.
template <class F>
Task<std::invoke_result_t<F>> run_blocking(F work) {
    using R = std::invoke_result_t<F>;
    using Outcome = detail::PoolOutcome<R>;
    auto initiate = [](auto handler, F work) {
        auto resume = boost::asio::get_associated_executor(handler);
        // Tracked work: the awaiting coroutine's context stays running until the result is back.
        auto guard = boost::asio::make_work_guard(resume);
        boost::asio::post(blocking_pool(), [handler = std::move(handler), work = std::optional<F>(std::move(work)),
                                            guard = std::move(guard)]() mutable {
            std::exception_ptr thrown;
            Outcome outcome;
            try {
                if constexpr (std::is_void_v<R>) {
                    (*work)();
                } else {
                    outcome.value.emplace((*work)());
                }
            } catch (...) {
                thrown = std::current_exception();
            }
            work.reset();
            auto resume = guard.get_executor();
            boost::asio::dispatch(resume, [handler = std::move(handler), thrown, outcome = std::move(outcome)]() mutable {
                std::move(handler)(thrown, std::move(outcome));
            });
            guard.reset();
        });
    };
    Outcome outcome = co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                                          void(std::exception_ptr, Outcome)>(
        initiate, boost::asio::use_awaitable, std::move(work));
    co_return outcome.take();
}

}  // namespace quolix
