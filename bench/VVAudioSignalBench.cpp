// VVAudioSignal::copy of a two-channel signal into another, beside memcpy of
// the same channel vectors. Vector sizes 64 and 512.
//
// Each benchmark times copy and a reference in alternating batches of kBatch
// calls (VVAlternatingRounds.h), so load on the machine shifts both alike:
// the benchmark's time is the copies', "copy_ns" one copy, "reference_ns"
// one reference and "ratio" the median of the rounds' quotients with their
// range. The reference is the memcpy of both channels with their pointers and
// size held in registers; with table:1, the same memcpy with the four channel
// pointers read from the signals on each call (the reads any copy taking
// signals must make).
// "allocations" counts the heap allocations per copy (replaced global
// operator new, over 1000 copies outside the timed loop); it must be 0.
//
// Run (Release build), the figures being the medians:
//   build/bin/VVAudioSignalBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "VVAllocationCounter.h"
#include "VVAlternatingRounds.h"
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
    const std::size_t bytes = frames * sizeof(double);
    auto copy = [&] {
        (void)VVAudioSignal::copy(*source.signal, *destination.signal, 0); // same sizes
        benchmark::ClobberMemory();
    };
    VVAlternatingRounds rounds(state, kBatch, "copy");
    if (state.range(1) == 0) {
        rounds.run(copy, [&] {
            for (unsigned short c = 0; c < kChannels; ++c)
                std::memcpy(to[c], from[c], bytes);
            benchmark::ClobberMemory();
        });
    } else {
        rounds.run(copy, [&] {
            double* const to0 = destination.signal->getSampleVector(0);
            double* const to1 = destination.signal->getSampleVector(1);
            const double* const from0 = source.signal->getSampleVector(0);
            const double* const from1 = source.signal->getSampleVector(1);
            std::memcpy(to0, from0, bytes);
            std::memcpy(to1, from1, bytes);
            benchmark::ClobberMemory();
        });
    }
}
BENCHMARK(BM_AudioSignalCopy)
    ->ArgNames({"frames", "table"})
    ->Args({64, 0})
    ->Args({512, 0})
    ->Args({64, 1})
    ->Args({512, 1})
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
