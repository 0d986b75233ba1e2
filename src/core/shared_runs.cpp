#include "core/shared_runs.hpp"

#include <exception>
#include <mutex>
#include <utility>

#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>

namespace quolix {
namespace {

// One run and everyone who waits for it. Closing the channel wakes them all at once; the
// outcome is written before, and the channel's own lock makes it seen after.
struct Round {
    Round(boost::asio::any_io_executor executor, SharedRuns::Work work) : done(std::move(executor)), work(std::move(work)) {}
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> done;
    SharedRuns::Work work;
    std::optional<std::string> outcome;
};

}  // namespace

struct SharedRuns::Rounds {
    std::mutex mutex;
    bool running = false;
    // The round that callers join now: it begins when the running one has ended.
    std::shared_ptr<Round> next;
};

namespace {

// Runs the given round, then every round that gathered callers meanwhile, one after the other.
Task<void> run_rounds(std::shared_ptr<SharedRuns::Rounds> rounds, std::shared_ptr<Round> round) {
    while (round) {
        std::optional<std::string> outcome;
        try {
            outcome = co_await round->work();
        } catch (const std::exception& e) {
            outcome = std::string(e.what());
        }
        round->outcome = std::move(outcome);
        round->done.close();
        {
            std::lock_guard lock(rounds->mutex);
            round = std::exchange(rounds->next, nullptr);
            if (!round) rounds->running = false;
        }
    }
}

}  // namespace

SharedRuns::SharedRuns() : rounds_(std::make_shared<Rounds>()) {}

SharedRuns::~SharedRuns() = default;

Task<std::optional<std::string>> SharedRuns::run(Work work) {
    auto executor = co_await boost::asio::this_coro::executor;
    std::shared_ptr<Round> mine;
    bool starts = false;
    {
        std::lock_guard lock(rounds_->mutex);
        if (!rounds_->next) rounds_->next = std::make_shared<Round>(executor, std::move(work));
        mine = rounds_->next;
        if (!rounds_->running) {
            rounds_->running = true;
            rounds_->next = nullptr;
            starts = true;
        }
    }
    // The run goes on in a task of its own, so that this caller answers as soon as its round has
    // ended, not when the rounds after it have.
    if (starts) boost::asio::co_spawn(executor, run_rounds(rounds_, mine), boost::asio::detached);
    boost::system::error_code closed;
    co_await mine->done.async_receive(boost::asio::redirect_error(boost::asio::use_awaitable, closed));
    co_return mine->outcome;
}

}  // namespace quolix
