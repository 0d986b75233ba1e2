#pragma once
// Waiting for the blocking pool to finish what it was handed, for whoever is about to destroy an
// executor that jobs on the pool may still touch. A job on the pool keeps a hold on the executor
// of the coroutine that awaits it for a moment after that coroutine has its result; destroying
// the executor within that moment corrupts the heap.

#include <chrono>

namespace quolix {

// Returns once every job handed to the blocking pool before this call has ended, or after
// `limit` when some job is still running then (a job that blocks for good must not hang the
// caller).
void wait_for_blocking_work(std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace quolix
