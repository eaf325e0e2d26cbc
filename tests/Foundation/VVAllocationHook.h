/// The replaced global operator new/delete of the benchmarks and of the
/// suites that watch the heap: every allocation is counted and the largest
/// block asked for is kept; the live heap is added up too where
/// ZELMIO_ALLOCATION_HOOK_LIVE_BYTES is defined before the include (it costs
/// a look at the block's size on every allocation and release, which the
/// timed benchmarks are spared).
///
/// Include this header from exactly one source file of an executable: the
/// replacement operators are ordinary (non-inline) definitions, as a
/// replacement must be, so a second including file in the same executable
/// would define them twice and fail to link. Allocations made by the
/// libraries and plug-ins the executable loads come through them as well.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef ZELMIO_ALLOCATION_HOOK_LIVE_BYTES
#include <malloc.h>
#endif

/// Heap allocations made through the global operator new since the start.
inline std::atomic<std::uint64_t> vvAllocationCount{0};
/// The largest block asked of the global operator new since the start or
/// since it was last set to 0.
inline std::atomic<std::size_t> vvLargestAllocation{0};
/// The usable size of every live block (what the heap really holds for it, a
/// few bytes above the request); kept only with
/// ZELMIO_ALLOCATION_HOOK_LIVE_BYTES.
inline std::atomic<std::int64_t> vvLiveHeapBytes{0};

namespace VVAllocationHook {

inline void* allocate(std::size_t size) noexcept {
    vvAllocationCount.fetch_add(1, std::memory_order_relaxed);
    std::size_t largest = vvLargestAllocation.load(std::memory_order_relaxed);
    while (size > largest && !vvLargestAllocation.compare_exchange_weak(largest, size)) {
    }
    void* block = std::malloc(size == 0 ? 1 : size);
#ifdef ZELMIO_ALLOCATION_HOOK_LIVE_BYTES
    if (block)
        vvLiveHeapBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(block)),
                                  std::memory_order_relaxed);
#endif
    return block;
}

inline void release(void* block) noexcept {
#ifdef ZELMIO_ALLOCATION_HOOK_LIVE_BYTES
    if (block)
        vvLiveHeapBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)),
                                  std::memory_order_relaxed);
#endif
    std::free(block);
}

} // namespace VVAllocationHook

// The aligned forms are left to the library: nothing watched uses them. GCC
// does not see that these replacements pair malloc with free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    if (void* address = VVAllocationHook::allocate(size))
        return address;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return VVAllocationHook::allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return VVAllocationHook::allocate(size);
}
void operator delete(void* address) noexcept {
    VVAllocationHook::release(address);
}
void operator delete[](void* address) noexcept {
    VVAllocationHook::release(address);
}
void operator delete(void* address, std::size_t) noexcept {
    VVAllocationHook::release(address);
}
void operator delete[](void* address, std::size_t) noexcept {
    VVAllocationHook::release(address);
}
