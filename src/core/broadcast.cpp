#include "core/broadcast.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

namespace quolix {

struct Broadcast::Inbox {
    Inbox(boost::asio::any_io_executor executor, std::size_t room) : channel(std::move(executor), room) {}
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> channel;
};

Broadcast::Broadcast(std::size_t room) : room_(room) {}

Broadcast::~Broadcast() {
    std::lock_guard lock(mutex_);
    for (auto& weak : inboxes_) {
        if (auto inbox = weak.lock()) inbox->channel.close();
    }
}

void Broadcast::send() {
    std::lock_guard lock(mutex_);
    std::erase_if(inboxes_, [](const std::weak_ptr<Inbox>& weak) {
        auto inbox = weak.lock();
        if (!inbox) return true;
        inbox->channel.try_send(boost::system::error_code{});  // A full inbox has lagged: drop.
        return false;
    });
}

std::unique_ptr<Broadcast::Listener> Broadcast::listen(boost::asio::any_io_executor executor) {
    auto inbox = std::make_shared<Inbox>(std::move(executor), room_);
    std::lock_guard lock(mutex_);
    inboxes_.push_back(inbox);
    return std::make_unique<Listener>(std::move(inbox));
}

std::size_t Broadcast::listener_count() const {
    std::lock_guard lock(mutex_);
    std::size_t alive = 0;
    for (const auto& weak : inboxes_) alive += weak.expired() ? 0 : 1;
    return alive;
}

Broadcast::Listener::Listener(std::shared_ptr<Inbox> inbox) : inbox_(std::move(inbox)) {}

Broadcast::Listener::~Listener() = default;

Task<bool> Broadcast::Listener::wait() {
    auto [error] = co_await inbox_->channel.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return !error;
}

bool Broadcast::Listener::try_take() {
    return inbox_->channel.try_receive([](boost::system::error_code) {});
}

}  // namespace quolix
