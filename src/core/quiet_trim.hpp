#pragma once
// The allocator's free memory goes back to the system once the work that freed it has stopped for
// a while. While requests come one after the other, the process keeps what the next one takes
// again: memory handed back and taken again faults in page by page, which costs a large answer
// several times its own work. Once they stop, nothing of the burst stays.

#include <chrono>
#include <cstdint>

#include "core/runtime.hpp"

namespace quolix {

// How often the keeper looks whether work went on: free memory goes back between one and two
// such spans after the last work was noted.
inline constexpr std::chrono::milliseconds quiet_look_every{1000};

// Notes that a piece of work that takes memory and frees it (a request) began, or ended. Safe from
// any thread.
void note_memory_work();

// The work noted so far.
std::uint64_t memory_work_noted();

// Decides at each look whether the free memory goes back now: after a look that found no work
// noted since the one before, when some was noted since the memory last went back.
class QuietTrim {
public:
    // `noted`: memory_work_noted() at this look.
    bool due(std::uint64_t noted);

private:
    std::uint64_t seen_ = 0;
    bool worked_ = false;  // work noted since the memory last went back
};

// Looks every `every` for the life of the process and hands the free memory back when QuietTrim
// says so (give_back_free_memory, on the blocking pool).
Task<void> give_back_memory_when_quiet(std::chrono::milliseconds every = quiet_look_every);

}  // namespace quolix
