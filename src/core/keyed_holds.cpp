#include "core/keyed_holds.hpp"

#include <utility>

#include <boost/asio/this_coro.hpp>

#include "core/text.hpp"

namespace quolix {

KeyedHolds& things_in_making() {
    static KeyedHolds holds;
    return holds;
}

std::string thing_in_making(std::string_view action, std::string_view key) {
    const std::string_view noun = action.substr(0, action.find('.'));
    return std::string(noun) + "." + std::string(trim(key));
}

Task<KeyedHolds::Hold> KeyedHolds::hold(std::string name) {
    const boost::asio::any_io_executor executor = co_await boost::asio::this_coro::executor;
    Semaphore* gate = nullptr;
    {
        std::lock_guard lock(mutex_);
        Entry& entry = entries_[name];
        if (!entry.gate) entry.gate = std::make_unique<Semaphore>(executor, 1);
        ++entry.users;
        gate = entry.gate.get();
    }
    // The entry stays while this task counts among its users, so the gate outlives the wait.
    Semaphore::Permit permit = co_await gate->acquire();
    co_return Hold(this, std::move(name), std::move(permit));
}

void KeyedHolds::let_go(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(name);
    if (found == entries_.end()) return;
    if (--found->second.users == 0) entries_.erase(found);
}

KeyedHolds::Hold& KeyedHolds::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        release();
        owner_ = std::exchange(other.owner_, nullptr);
        name_ = std::move(other.name_);
        permit_ = std::move(other.permit_);
    }
    return *this;
}

KeyedHolds::Hold::~Hold() { release(); }

void KeyedHolds::Hold::release() {
    if (owner_ == nullptr) return;
    // The permit first: the next waiter may go on before this one's count is taken off.
    permit_ = Semaphore::Permit();
    std::exchange(owner_, nullptr)->let_go(name_);
}

}  // namespace quolix
