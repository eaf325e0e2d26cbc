/// Heap allocation counting for the benchmarks: counting replacements of the
/// global operator new/delete, and VVAllocationCounter, which reports the
/// allocations made while it lives as a benchmark counter.
///
/// Include this header from exactly one source file of an executable. Every
/// benchmark is its own single-file executable, so its .cpp is that file. The
/// replacement operators below are ordinary (non-inline) definitions, as a
/// replacement must be: a second including file in the same executable would
/// define them twice and fail to link.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

/// Heap allocations made through the global operator new since the start.
inline std::atomic<std::uint64_t> vvAllocationCount{0};

// Counting replacements of the global allocation functions (the aligned forms
// are left to the library: nothing measured uses them). GCC does not see
// that these replacements pair malloc with free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    vvAllocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* address = std::malloc(size == 0 ? 1 : size))
        return address;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    vvAllocationCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}
void operator delete(void* address) noexcept {
    std::free(address);
}
void operator delete[](void* address) noexcept {
    std::free(address);
}
void operator delete(void* address, std::size_t) noexcept {
    std::free(address);
}
void operator delete[](void* address, std::size_t) noexcept {
    std::free(address);
}

/// Counts the heap allocations made while it lives and, when it ends, sets
/// the benchmark counter `name` to them: per benchmark iteration, or per call
/// over a given number of calls made outside the timed loop.
class VVAllocationCounter {
public:
    /// Reports the allocations per iteration of the benchmark loop (0 when the
    /// loop ran no iteration).
    explicit VVAllocationCounter(benchmark::State& state, const char* name = "allocations")
        : mState(state), mName(name), mCalls(0), mStart(current()) {}
    /// Reports the allocations per call, over calls calls (calls > 0).
    VVAllocationCounter(benchmark::State& state, int calls, const char* name = "allocations")
        : mState(state), mName(name), mCalls(calls), mStart(current()) {}
    VVAllocationCounter(const VVAllocationCounter&) = delete;
    VVAllocationCounter& operator=(const VVAllocationCounter&) = delete;
    ~VVAllocationCounter() {
        const auto count = static_cast<double>(current() - mStart);
        const double divisor =
            mCalls > 0 ? static_cast<double>(mCalls) : static_cast<double>(mState.iterations());
        mState.counters[mName] = divisor > 0 ? count / divisor : 0.0;
    }

private:
    static std::uint64_t current() noexcept {
        return vvAllocationCount.load(std::memory_order_relaxed);
    }

    benchmark::State& mState;
    const char* mName;
    int mCalls;
    std::uint64_t mStart;
};
