#pragma once
// An event reader thread against the fake manager peer, with AmiEvents on a pool of its own, and
// a way to take the events it queues without waiting for ever.

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "calls/event_reader.hpp"
#include "support/fake_manager.hpp"
#include "support/run_task.hpp"

namespace quolix::calls::testing {

// How long a test waits for an event before it fails.
inline constexpr std::chrono::seconds patience{10};

inline AmiLogin login_of(const quolix::testing::FakeManager& peer) {
    return {peer.address(), peer.username(), peer.secret()};
}

// The next event of the queue; nothing when none came within the patience.
inline std::optional<CallEvent> next_event(AmiEvents& events) {
    using namespace boost::asio::experimental::awaitable_operators;
    std::optional<CallEvent> taken;
    quolix::testing::run_task([&]() -> Task<> {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, patience);
        auto first = co_await (events.pop() || timer.async_wait(boost::asio::use_awaitable));
        if (first.index() == 0) taken = std::move(std::get<0>(first));
    }, 1);
    if (!taken) ADD_FAILURE() << "no call event came";
    return taken;
}

class ReaderRig {
public:
    explicit ReaderRig(AmiLogin login, ReaderTimes times = {}, std::size_t room = ami_events_room)
        : events(std::make_shared<AmiEvents>(pool_.get_executor(), room)) {
        links = EventReaderLinks{.login = std::move(login),
                                 .events = events,
                                 .live = std::make_shared<SharedLiveStatus>(),
                                 .ami_up = std::make_shared<std::atomic<bool>>(false),
                                 .login_refused = std::make_shared<std::atomic<bool>>(false),
                                 .pulse = manager::make_pulse()};
        thread_ = std::thread(run_ami_reader, links, times, stop_);
    }
    ~ReaderRig() { stop(); }

    // Ends the reader and waits for its thread.
    void stop() {
        if (!thread_.joinable()) return;
        stop_->request();
        events->close();  // a reader waiting on a full queue lets go too
        thread_.join();
    }

private:
    boost::asio::thread_pool pool_{1};

public:
    std::shared_ptr<AmiEvents> events;
    EventReaderLinks links;

private:
    std::shared_ptr<ReaderStop> stop_ = std::make_shared<ReaderStop>();
    std::thread thread_;
};

}  // namespace quolix::calls::testing
