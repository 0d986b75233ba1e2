#pragma once
// A broadcast of empty messages: every listener hears each send. A sender never waits; a
// listener that falls more than `room` messages behind loses the surplus, which for empty
// messages only means it wakes fewer times.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "core/runtime.hpp"

namespace quolix {

class Broadcast {
public:
    class Listener;

    explicit Broadcast(std::size_t room);
    ~Broadcast();
    Broadcast(const Broadcast&) = delete;
    Broadcast& operator=(const Broadcast&) = delete;

    // Wakes every listener; never waits.
    void send();

    // A new listener that hears every send from now on.
    std::unique_ptr<Listener> listen(boost::asio::any_io_executor executor);

    // Listeners alive now.
    std::size_t listener_count() const;

private:
    struct Inbox;
    std::size_t room_;
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<Inbox>> inboxes_;
};

class Broadcast::Listener {
public:
    explicit Listener(std::shared_ptr<Inbox> inbox);
    ~Listener();
    // Waits for the next message; false when the broadcast has ended.
    Task<bool> wait();
    // Takes a message that is already there, without waiting; false when there is none.
    bool try_take();

private:
    std::shared_ptr<Inbox> inbox_;
};

}  // namespace quolix
