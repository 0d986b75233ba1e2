#pragma once
// Counts the heap a test program holds: operator new and delete are replaced here, so the peak of
// the heap in use can be read around one call. The replacements are definitions, not inline: a
// test program includes this header in exactly one of its files.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace quolix::testing {

inline std::atomic<std::size_t> heap_in_use{0};
inline std::atomic<std::size_t> heap_peak{0};

inline void count_allocation(void* pointer) {
    const std::size_t now = heap_in_use.fetch_add(malloc_usable_size(pointer)) + malloc_usable_size(pointer);
    std::size_t peak = heap_peak.load();
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
    }
}

// The heap in use at its peak while `work` runs, above what was in use when it began.
template <typename Work>
std::size_t heap_peak_during(Work&& work) {
    const std::size_t before = heap_in_use.load();
    heap_peak.store(before);
    work();
    return heap_peak.load() - before;
}

}  // namespace quolix::testing

void* operator new(std::size_t size) {
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (!pointer) throw std::bad_alloc();
    quolix::testing::count_allocation(pointer);
    return pointer;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (pointer) quolix::testing::count_allocation(pointer);
    return pointer;
}

void operator delete(void* pointer) noexcept {
    if (!pointer) return;
    quolix::testing::heap_in_use.fetch_sub(malloc_usable_size(pointer));
    std::free(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { operator delete(pointer); }
