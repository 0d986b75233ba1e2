#include "core/clock.hpp"

#include <algorithm>

namespace quolix {

std::int64_t unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

std::chrono::milliseconds timer_seconds(std::uint64_t seconds) {
    // Half of the steady clock's range, so that now plus the wait still fits.
    constexpr std::uint64_t largest = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::duration::max()).count() / 2);
    return std::chrono::seconds(std::min(seconds, largest));
}

}  // namespace quolix
