#pragma once
// The allocator's free memory goes back to the system once the work that freed it has stopped or
// has fallen far below its busiest. While requests come one after the other at the pace of a
// burst, the process keeps what the next one takes again: memory handed back and taken again
// faults in page by page, which costs a large answer several times its own work. Once the burst
// is over, nothing of it stays, whatever few requests still come (a wallboard, a poller).

#include <chrono>
#include <cstdint>

#include "core/runtime.hpp"

namespace quolix {

// How often the keeper looks whether work went on: free memory goes back between one and two
// such spans after a burst of work ended.
inline constexpr std::chrono::milliseconds quiet_look_every{1000};

// Notes that a piece of work that takes memory and frees it (a request) began, or ended, or that
// a connection ended. Safe from any thread.
void note_memory_work();

// The work noted so far.
std::uint64_t memory_work_noted();

// A look that finds no more than this share of the busiest look's work since the memory last went
// back finds the burst over.
inline constexpr std::uint64_t burst_over_fraction = 8;
// The looks after a burst was found over at which what its connections free as they end goes back:
// longer than a connection lingers for its goodbye.
inline constexpr int settle_looks = 10;

// Decides at each look whether the free memory goes back now, once work was noted since it last
// went back: at a look that found no work noted since the one before, or at one that found at
// most an eighth of the busiest look's work since the memory last went back (a burst is over,
// while a poller's few requests go on), and then at each of the next settle_looks looks that found
// some work, at most an eighth of the burst's busiest (what the burst's connections free as they
// end, seconds later).
class QuietTrim {
public:
    // `noted`: memory_work_noted() at this look.
    bool due(std::uint64_t noted);

private:
    std::uint64_t seen_ = 0;
    bool worked_ = false;      // work noted since the memory last went back
    std::uint64_t busiest_ = 0;  // the most work between two looks since then
    std::uint64_t ended_burst_ = 0;  // the busiest look of the burst last found over
    int settling_ = 0;               // the looks left after it
};

// Looks every `every` for the life of the process and hands the free memory back when QuietTrim
// says so (give_back_free_memory, on the blocking pool).
Task<void> give_back_memory_when_quiet(std::chrono::milliseconds every = quiet_look_every);

}  // namespace quolix
