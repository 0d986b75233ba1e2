#pragma once
// The one asynchronous runtime of the process: worker threads that run every coroutine, and a
// pool for blocking work (database, curl, Argon2, archives) that coroutines await.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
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

// Settings of the process as a whole (a closed pipe costs a failed write, not the process; blocks
// of a megabyte or more are mapped from the system and given back when freed). start_runtime
// makes them before anything else runs; a program that times the service's work outside it
// makes them too, so that the work runs as it does in the service.
void prepare_process();

// Builds the runtime (one worker thread per processor and the blocking pool), blocks on
// `main_task` until it finishes, and gives the process's exit status: 0 on success; 1 after
// printing "Error: " and the error's debug form; 101 when the runtime cannot be built.
int start_runtime(int argc, char** argv, std::function<Task<Status>()> main_task);

// The executor of the worker threads. Only valid while start_runtime runs.
boost::asio::any_io_executor runtime_executor();

// The pool for blocking calls. Exists for the life of the process.
boost::asio::thread_pool& blocking_pool();

// Hands the free memory of every allocator arena back to the system, on the blocking pool. For
// after large work: the allocator otherwise keeps what the worker threads freed.
Task<void> give_back_free_memory();

// Ends the process at once with `status`. For the serve path's own exits (a lost database, a
// server that stopped), which must not wait for tasks that never end.
[[noreturn]] void exit_process(int status);

namespace detail {
template <class F>
Task<std::invoke_result_t<F>> call_on_pool(F work) {
    co_return work();
}
}  // namespace detail

// Runs `work` on the blocking pool and resumes the awaiting coroutine on its own executor with
// the result. An exception thrown by `work` reaches the awaiting coroutine.
//
// A blocking call cannot be interrupted, so a cancellation of the awaiting coroutine (a client
// that leaves an event stream, the losing side of `||`) does not reach the job: it runs to its
// end and hands its result over, and the awaiting coroutine meets the cancellation at its next
// wait. Passed on, the cancellation would be raised on the pool thread after the job, where
// nothing catches it, and end the process.
template <class F>
Task<std::invoke_result_t<F>> run_blocking(F work) {
    return boost::asio::co_spawn(blocking_pool(), detail::call_on_pool(std::move(work)),
                                 boost::asio::bind_cancellation_slot(boost::asio::cancellation_slot(),
                                                                     boost::asio::use_awaitable));
}

}  // namespace quolix
