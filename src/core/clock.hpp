#pragma once
// The wall clock as the system's texts and ages count it (whole seconds since 1970-01-01 UTC), and
// intervals as the tasks' timers can wait them.

#include <chrono>
#include <cstdint>

namespace quolix {

// Seconds since 1970-01-01 00:00:00 UTC; 0 when the clock stands before that.
std::int64_t unix_now();

// A number of seconds from the configuration as a timer's wait: anything beyond what the steady
// clock can count (about 146 years) waits that long instead of overflowing.
std::chrono::milliseconds timer_seconds(std::uint64_t seconds);

}  // namespace quolix
