// VVAudioSignal::copy of a two-channel signal into another, beside memcpy of
// the same channel vectors. Vector sizes 64 and 512.
//
// Each benchmark times copy and memcpy in alternating batches of kBatch
// calls, so load on the machine shifts both alike: the benchmark's time is one
// batch of copies, "copy_ns" one copy, "memcpy_ns" the memcpy of both channels
// and "ratio" their quotient (copy / memcpy) over the whole run.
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
    ~ReleasedSignal() { VVObjectBaseRelease(&signal); }
};

void makeSignal(ReleasedSignal& holder, unsigned short frames) {
    VVObjectBaseInstantiate(kVVSym_audiosignal, &holder.signal, kChannels);
    holder.signal->allocWithVectorSize(frames);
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
            VVAudioSignal::copy(*source.signal, *destination.signal, 0);
    }

    // The reference copies the same vectors with memcpy.
    const double* from[kChannels] = {source.signal->getSampleVector(0),
                                     source.signal->getSampleVector(1)};
    double* to[kChannels] = {destination.signal->getSampleVector(0),
                             destination.signal->getSampleVector(1)};
    using Clock = std::chrono::steady_clock;
    Clock::duration copyTime{};
    Clock::duration memcpyTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            VVAudioSignal::copy(*source.signal, *destination.signal, 0);
            benchmark::ClobberMemory();
        }
        const auto middle = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            for (unsigned short c = 0; c < kChannels; ++c)
                std::memcpy(to[c], from[c], frames * sizeof(double));
            benchmark::ClobberMemory();
        }
        const auto end = Clock::now();
        copyTime += middle - start;
        memcpyTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    state.counters["copy_ns"] = std::chrono::duration<double, std::nano>(copyTime).count() / calls;
    state.counters["memcpy_ns"] =
        std::chrono::duration<double, std::nano>(memcpyTime).count() / calls;
    state.counters["ratio"] = memcpyTime.count() > 0 ? static_cast<double>(copyTime.count()) /
                                                           static_cast<double>(memcpyTime.count())
                                                     : 0.0;
}
BENCHMARK(BM_AudioSignalCopy)->Arg(64)->Arg(512)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
