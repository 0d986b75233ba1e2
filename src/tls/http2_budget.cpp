/*
 * Sums the connections' signed changes in one atomic that orders no other memory.
 */
#include "tls/http2_budget.hpp"

#include <atomic>

namespace quolix::tls {
namespace {

std::atomic<std::int64_t> process_held{0};

}  // namespace

std::size_t http2_process_held() {
    const std::int64_t held = process_held.load(std::memory_order_relaxed);
    // A negative count reads as 0; cast, it would become a huge size.
    return held > 0 ? static_cast<std::size_t>(held) : 0;
}

void change_http2_process_held(std::int64_t change) { process_held.fetch_add(change, std::memory_order_relaxed); }

}  // namespace quolix::tls
