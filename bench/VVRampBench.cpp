// One ramp step: the ramp's "Tick" handed to its "system" clock unit, whose
// step calls the ramp's drive callback, which runs the "linear" function
// unit's single-value calculation, moves the current values and calls the
// owner's step callback. Beside it a plain reference doing the same
// arithmetic (advance the date, position = date / duration, weight through a
// function pointer, the interpolation loop) and calling the owner through a
// std::function. Value counts 1 and 16.
//
// The ramp and its reference are timed in alternating batches of kBatch
// steps (VVAlternatingRounds.h), so load on the machine shifts both alike:
// the benchmark's time is the ramp's, "ramp_ns" one ramp step,
// "reference_ns" one reference step and "ratio" the median of the rounds'
// quotients (ramp / reference) with their range.
// "allocations" is the number of heap allocations per ramp step, counted by
// the replaced global operator new of VVAllocationCounter.h over
// kCountedCalls steps outside the timed loop; it must be 0.
//
// Needs the shipped plug-ins (clock "system", function "linear") beside the
// foundation library, as a build tree has them. The clock is made without
// its timer, so only the loop steps it.
// Run (Release build), the figures being the medians:
//   build/bin/VVRampBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "VVAllocationCounter.h"
#include "VVAlternatingRounds.h"
#include "VVBenchRequire.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVObject.h"
#include "VVRamp.h"
#include "VVStandInClockTickAll.h"
#include "VVValue.h"

namespace {

constexpr int kCountedCalls = 1000;
/// Steps per timed batch of each side.
constexpr int kBatch = 64;

/// Long enough that no run reaches the end of the ramp.
constexpr double kDuration = 1.0e15;
constexpr double kGranularity = 1.0;

void startLibraries() {
    static const bool started = [] {
        VVDSPInit(nullptr); // finds the shipped plug-ins beside the foundation library
        VVModularInit(nullptr, false);
        return true;
    }();
    (void)started;
}

/// The owner's step callback: keeps the last value where the compiler must
/// compute it.
void sinkStep(void* baton, std::uint32_t count, double* values) {
    double& sink = *static_cast<double*>(baton);
    sink += values[count - 1];
    benchmark::DoNotOptimize(sink);
}

/// count values, scale * i + offset for i from 0.
VVValue valuesFrom(std::int64_t count, double scale, double offset) {
    VVValue values;
    for (std::int64_t i = 0; i < count; ++i)
        values.append(scale * static_cast<double>(i) + offset);
    return values;
}

/// The same arithmetic without the framework.
struct PlainRamp {
    std::vector<double> start, target, current;
    double date = 0.0;
    double duration = kDuration;
    double granularity = kGranularity;
    double speed = 1.0;
    double (*shape)(double) = nullptr;
    std::function<void(std::uint32_t, double*)> callback;

    void tick() {
        date += granularity * speed;
        const double weight = shape(date / duration);
        for (std::size_t i = 0; i < current.size(); ++i)
            current[i] = start[i] + (target[i] - start[i]) * weight;
        callback(static_cast<std::uint32_t>(current.size()), current.data());
    }
};

double linearShape(double x) {
    return x;
}

void BM_RampStep(benchmark::State& state) {
    startLibraries();
    const VVStandInTickedClocks ticked(ZELMIO_BENCH_EXTENSIONS_DIR, {"system"});
    if (!ticked.isActive()) {
        state.SkipWithError("the system clock is not loaded from " ZELMIO_BENCH_EXTENSIONS_DIR);
        return;
    }
    double sink = 0.0;
    VVObject ramp(kVVSym_Ramp,
                  VVValue(reinterpret_cast<void*>(&sinkStep), static_cast<void*>(&sink)));
    VVObjectBase* instance = ramp.instance();
    VVValue output;
    if (instance->setAttributeValue(VVSymbol("drive"), "system") != kVVErrNone ||
        dynamic_cast<VVRamp*>(instance)->getFunctionUnit() == nullptr) {
        state.SkipWithError("the system clock or the linear function is not loaded");
        return;
    }
    VVBenchRequire(instance->setAttributeValue(VVSymbol("driveParameterValue"),
                                               VVValue(VVSymbol("granularity"), kGranularity)));
    VVBenchRequire(
        instance->sendMessage(VVSymbol("Set"), valuesFrom(state.range(0), 1.0, 0.0), output));
    VVBenchRequire(
        instance->sendMessage(VVSymbol("Target"), valuesFrom(state.range(0), 2.0, 1.0), output));
    if (instance->sendMessage(kVVSym_Go, VVValue(kDuration), output) != kVVErrNone) {
        state.SkipWithError("the ramp did not start");
        return;
    }

    PlainRamp plain;
    const auto count = static_cast<std::size_t>(state.range(0));
    for (std::size_t i = 0; i < count; ++i) {
        plain.start.push_back(static_cast<double>(i));
        plain.target.push_back(2.0 * static_cast<double>(i) + 1.0);
    }
    plain.current = plain.start;
    double (*shape)(double) = &linearShape;
    benchmark::DoNotOptimize(shape); // opaque to the compiler, as the function unit is
    plain.shape = shape;
    double plainSink = 0.0;
    plain.callback = [&plainSink](std::uint32_t n, double* values) {
        sinkStep(&plainSink, n, values);
    };

    {
        VVAllocationCounter allocations(state, kCountedCalls);
        for (int i = 0; i < kCountedCalls; ++i)
            VVBenchRequire(instance->sendMessage(kVVSym_Tick));
    }
    VVAlternatingRounds(state, kBatch, "ramp")
        .run([&] { benchmark::DoNotOptimize(instance->sendMessage(kVVSym_Tick)); },
             [&] {
                 plain.tick();
                 benchmark::ClobberMemory();
             });
    benchmark::DoNotOptimize(sink);
    benchmark::DoNotOptimize(plainSink);
}

} // namespace

BENCHMARK(BM_RampStep)->Arg(1)->Arg(16)->UseManualTime();

BENCHMARK_MAIN();
