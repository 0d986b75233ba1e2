#pragma once
// A value behind its own blocking lock, taken for one read or one update and never across a wait
// for the network or the database (so threads outside the runtime may use it as well).

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace quolix {

template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}

    // A copy of the value.
    T copy() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Runs `change(value)` under the lock and gives what it gives.
    template <class F>
    auto update(F&& change) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(change)(value_);
    }
    template <class F>
    auto read(F&& look) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(look)(static_cast<const T&>(value_));
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// A value read often and written rarely: readers share the lock.
template <class T>
class SharedLocked {
public:
    explicit SharedLocked(T value = {}) : value_(std::move(value)) {}
    T copy() const {
        std::shared_lock lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::unique_lock lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::shared_mutex mutex_;
    T value_;
};

}  // namespace quolix
