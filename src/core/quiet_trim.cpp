#include "core/quiet_trim.hpp"

#include <atomic>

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
    if (now != seen_) {
        seen_ = now;
        worked_ = true;
        return false;
    }
    if (!worked_) return false;
    worked_ = false;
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
