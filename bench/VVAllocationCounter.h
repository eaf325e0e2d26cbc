/// Heap allocation counting for the benchmarks: VVAllocationCounter reports
/// the allocations made while it lives as a benchmark counter, counted by the
/// replaced global operator new of the shared allocation hook.
///
/// Include this header from exactly one source file of an executable (it
/// brings the hook's replacement operators). Every benchmark is its own
/// single-file executable, so its .cpp is that file.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "VVAllocationHook.h"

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
