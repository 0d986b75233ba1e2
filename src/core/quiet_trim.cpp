#include "core/quiet_trim.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quolix {
namespace {

std::atomic<std::uint64_t> noted{0};

}  // namespace

void note_memory_work() { noted.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t memory_work_noted() { return noted.load(std::memory_order_relaxed); }

bool QuietTrim::due(std::uint64_t now) {
    const std::uint64_t work = now - seen_;
    seen_ = now;
    // For a while after a burst was found over, what its connections free as they end (a TLS
    // connection lingers for its goodbye) goes back at each look that found work, while the few
    // requests after the burst go on; a new burst ends that while.
    if (settling_ > 0) {
        --settling_;
        if (work > 0 && work * burst_over_fraction <= ended_burst_) {
            worked_ = false;
            busiest_ = work;
            return true;
        }
        if (work > 0) settling_ = 0;
    }
    if (work > 0) {
        worked_ = true;
        busiest_ = std::max(busiest_, work);
    }
    if (!worked_) return false;
    // Work goes on at a burst's pace: the memory is kept for what comes next.
    if (work > 0 && work * burst_over_fraction > busiest_) return false;
    // Quiet, or the burst is over: what comes after it is measured against itself from now on.
    if (work > 0) {
        ended_burst_ = busiest_;
        settling_ = settle_looks;
    }
    worked_ = false;
    busiest_ = work;
    return true;
}

Task<void> give_back_memory_when_quiet(std::chrono::milliseconds every) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    QuietTrim trim;
    for (;;) {
        timer.expires_after(every);
        co_await timer.async_wait(boost::asio::use_awaitable);
        if (trim.due(memory_work_noted())) co_await give_back_free_memory();
    }
}

}  // namespace quolix
