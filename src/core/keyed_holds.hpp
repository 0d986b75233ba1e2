#pragma once
// Holds on names, for work that spans several transactions and must not interleave with other
// work on the same thing: while one task holds a name, a task that asks for the same name waits
// until it is let go. Names nobody holds or waits for take no room.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "core/runtime.hpp"
#include "core/semaphore.hpp"

namespace quolix {

class KeyedHolds {
public:
    class Hold;

    KeyedHolds() = default;
    KeyedHolds(const KeyedHolds&) = delete;
    KeyedHolds& operator=(const KeyedHolds&) = delete;

    // Waits until nobody else holds `name`, then holds it until the Hold goes.
    Task<Hold> hold(std::string name);

private:
    struct Entry {
        std::unique_ptr<Semaphore> gate;
        std::size_t users = 0;  // the holder and those waiting
    };
    void let_go(const std::string& name);

    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

// The things an API create is making, for the whole process: a create holds its thing from before
// its add until it has read the thing back and answered, and a removal of the same thing waits
// (decide holds it too), so the create answers with what it made and the removal removes what is
// there.
KeyedHolds& things_in_making();

// The name under which a thing is held while it is made: the noun of its action ("group" of
// "group.add" and of "group.remove") and its key as the actions read it, trimmed.
std::string thing_in_making(std::string_view action, std::string_view key);

class KeyedHolds::Hold {
public:
    Hold() = default;
    Hold(Hold&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), name_(std::move(other.name_)), permit_(std::move(other.permit_)) {}
    Hold& operator=(Hold&& other) noexcept;
    ~Hold();

private:
    friend class KeyedHolds;
    Hold(KeyedHolds* owner, std::string name, Semaphore::Permit permit)
        : owner_(owner), name_(std::move(name)), permit_(std::move(permit)) {}
    void release();

    KeyedHolds* owner_ = nullptr;
    std::string name_;
    Semaphore::Permit permit_;
};

}  // namespace quolix
