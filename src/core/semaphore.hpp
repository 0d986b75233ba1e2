#pragma once
// A counting semaphore for tasks: at most `permits` holders at a time; the others wait.

#include <cstddef>
#include <memory>
#include <optional>

#include <boost/asio/any_io_executor.hpp>

#include "core/runtime.hpp"

namespace quolix {

class Semaphore {
public:
    class Permit;

    Semaphore(boost::asio::any_io_executor executor, std::size_t permits);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Waits until a permit is free; the permit is given back when the Permit is destroyed.
    Task<Permit> acquire();
    // A permit when one is free right now, else none: the caller does not wait.
    std::optional<Permit> try_acquire();

private:
    struct Slots;
    std::shared_ptr<Slots> slots_;
};

class Semaphore::Permit {
public:
    Permit() = default;
    explicit Permit(std::shared_ptr<Slots> slots) : slots_(std::move(slots)) {}
    Permit(Permit&& other) noexcept = default;
    Permit& operator=(Permit&& other) noexcept;
    ~Permit();

private:
    void release();
    std::shared_ptr<Slots> slots_;
};

}  // namespace quolix
