#include "core/semaphore.hpp"

#include <boost/asio/experimental/concurrent_channel.hpp>

namespace quolix {

// The taken permits are the messages in a channel of `permits` room: taking one sends (and
// waits while the channel is full), giving it back receives one.
struct Semaphore::Slots {
    Slots(boost::asio::any_io_executor executor, std::size_t permits) : taken(std::move(executor), permits) {}
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> taken;
};

Semaphore::Semaphore(boost::asio::any_io_executor executor, std::size_t permits)
    : slots_(std::make_shared<Slots>(std::move(executor), permits)) {}

Semaphore::~Semaphore() = default;

Task<Semaphore::Permit> Semaphore::acquire() {
    co_await slots_->taken.async_send(boost::system::error_code{}, boost::asio::use_awaitable);
    co_return Permit(slots_);
}

std::optional<Semaphore::Permit> Semaphore::try_acquire() {
    if (!slots_->taken.try_send(boost::system::error_code{})) return std::nullopt;
    return Permit(slots_);
}

Semaphore::Permit& Semaphore::Permit::operator=(Permit&& other) noexcept {
    if (this != &other) {
        release();
        slots_ = std::move(other.slots_);
    }
    return *this;
}

Semaphore::Permit::~Permit() { release(); }

void Semaphore::Permit::release() {
    if (!slots_) return;
    slots_->taken.try_receive([](boost::system::error_code) {});
    slots_.reset();
}

}  // namespace quolix
