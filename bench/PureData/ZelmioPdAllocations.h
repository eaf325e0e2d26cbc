/// The allocation count of the pd process, when the allocation shim is
/// preloaded (see ZelmioAllocationShim.cpp), as a benchmark counter.
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>

/// Reports the allocations made while it lives, per item (the items given
/// at its end), as the counter "allocations"; reports nothing without the
/// shim.
class ZelmioPdAllocations {
public:
    explicit ZelmioPdAllocations(benchmark::State& state) : mState(state), mStart(now()) {}
    ZelmioPdAllocations(const ZelmioPdAllocations&) = delete;
    ZelmioPdAllocations& operator=(const ZelmioPdAllocations&) = delete;

    /// Ends the count over items items.
    void finish(double items) {
        if (counter() != nullptr && items > 0)
            mState.counters["allocations"] = static_cast<double>(now() - mStart) / items;
    }

private:
    using Count = std::uint64_t (*)();
    static Count counter() {
        static const auto sCount =
            reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, "zelmio_allocation_count"));
        return sCount;
    }
    static std::uint64_t now() { return counter() ? counter()() : 0; }

    benchmark::State& mState;
    std::uint64_t mStart;
};
