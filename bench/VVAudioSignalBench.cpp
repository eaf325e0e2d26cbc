// VVAudioSignal::copy of a two-channel signal into another, beside memcpy of
// the same channel vectors. Vector sizes 64 and 512.
//
// Each benchmark times copy and two references in alternating batches of
// kBatch calls, so load on the machine shifts all alike: the benchmark's time
// is one batch of copies, "copy_ns" one copy, "memcpy_ns" the memcpy of both
// channels with their pointers and size held in registers, and "ratio" the
// quotient copy / memcpy over the whole run. "table_memcpy_ns" is the same
// memcpy with the four channel pointers read from the signals on each call
// (the reads any copy taking signals must make), "table_ratio" copy / that.
// "allocations" counts the heap allocations per copy (replaced global
// operator new, over 1000 copies outside the timed loop); it must be 0.
//
// Run (Release build), the figures being the medians:
//   build/bin/VVAudioSignalBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "VVAllocationCounter.h"
#include "VVAudioSignal.h"
#include "VVBenchRequire.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"

namespace {

constexpr unsigned short kChannels = 2;
constexpr int kBatch = 64;
constexpr int kCountedCalls = 1000;

/// Releases a signal made by name at the end of its scope.
struct ReleasedSignal {
    VVAudioSignal* signal = nullptr;
    ReleasedSignal() = default;
    ReleasedSignal(const ReleasedSignal&) = delete;
    ReleasedSignal& operator=(const ReleasedSignal&) = delete;
    ~ReleasedSignal() { VVBenchRequire(VVObjectBaseRelease(&signal)); }
};

void makeSignal(ReleasedSignal& holder, unsigned short frames) {
    VVBenchRequire(VVObjectBaseInstantiate(kVVSym_audiosignal, &holder.signal, kChannels));
    VVBenchRequire(holder.signal->allocWithVectorSize(frames));
    for (unsigned short c = 0; c < kChannels; ++c)
        for (unsigned short j = 0; j < frames; ++j)
            holder.signal->getSampleVector(c)[j] = std::sin(0.01 * j + c);
}

void BM_AudioSignalCopy(benchmark::State& state) {
    static const bool started = [] {
        VVDSPInit(nullptr);
        return true;
    }();
    (void)started;
    const auto frames = static_cast<unsigned short>(state.range(0));
    ReleasedSignal source;
    ReleasedSignal destination;
    makeSignal(source, frames);
    makeSignal(destination, frames);
    if (source.signal == nullptr || destination.signal == nullptr) {
        state.SkipWithError("no signals");
        return;
    }
    {
        VVAllocationCounter counter(state, kCountedCalls);
        for (int i = 0; i < kCountedCalls; ++i)
            VVBenchRequire(VVAudioSignal::copy(*source.signal, *destination.signal, 0));
    }

    // The reference copies the same vectors with memcpy.
    const double* from[kChannels] = {source.signal->getSampleVector(0),
                                     source.signal->getSampleVector(1)};
    double* to[kChannels] = {destination.signal->getSampleVector(0),
                             destination.signal->getSampleVector(1)};
    using Clock = std::chrono::steady_clock;
    Clock::duration copyTime{};
    Clock::duration memcpyTime{};
    Clock::duration tableTime{};
    const std::size_t bytes = frames * sizeof(double);
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            benchmark::DoNotOptimize(VVAudioSignal::copy(*source.signal, *destination.signal, 0));
            benchmark::ClobberMemory();
        }
        const auto middle = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            for (unsigned short c = 0; c < kChannels; ++c)
                std::memcpy(to[c], from[c], bytes);
            benchmark::ClobberMemory();
        }
        const auto tableStart = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            double* const to0 = destination.signal->getSampleVector(0);
            double* const to1 = destination.signal->getSampleVector(1);
            const double* const from0 = source.signal->getSampleVector(0);
            const double* const from1 = source.signal->getSampleVector(1);
            std::memcpy(to0, from0, bytes);
            std::memcpy(to1, from1, bytes);
            benchmark::ClobberMemory();
        }
        const auto end = Clock::now();
        copyTime += middle - start;
        memcpyTime += tableStart - middle;
        tableTime += end - tableStart;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    const auto perCall = [calls](Clock::duration time) {
        return std::chrono::duration<double, std::nano>(time).count() / calls;
    };
    const auto quotient = [](Clock::duration a, Clock::duration b) {
        return b.count() > 0 ? static_cast<double>(a.count()) / static_cast<double>(b.count())
                             : 0.0;
    };
    state.counters["copy_ns"] = perCall(copyTime);
    state.counters["memcpy_ns"] = perCall(memcpyTime);
    state.counters["table_memcpy_ns"] = perCall(tableTime);
    state.counters["ratio"] = quotient(copyTime, memcpyTime);
    state.counters["table_ratio"] = quotient(copyTime, tableTime);
}
BENCHMARK(BM_AudioSignalCopy)->Arg(64)->Arg(512)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
