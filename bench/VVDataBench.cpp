// The road of one value through a data object: "Command" [x] on a "decimal"
// parameter in the configuration a decimal gets (its default "rampDrive",
// the ramp idle), given a range [0, 1] with clip mode "both" as a clipped
// parameter has it (the default clip mode is "none"), with a host callback and one
// observer of "value": parse, typed command, coercion, setter, clip, output
// to the host, then to the observer. Run once with the default drive and
// once with "rampDrive" "none" (label "default drive" / "drive none").
// Beside it a hand-written parameter doing the same work by the best plain
// means: read one number from the value, clip it to the range, apply the
// repetition filter, store it, call a plain `double` host callback and one
// observer (a function pointer and its baton). The commands alternate
// between two values, so every one is stored and output.
//
// Then one ramp step through a data object: a ramp's "Tick" to its "system"
// clock, the "linear" function, the data's step callback setting "value",
// the typed setter and the output, against the same plain interpolation
// calling the plain parameter. (The ramp is made beside the data with the
// data's step callback, as the data makes its own, so that the loop can tick
// it directly: the clock plug-in's tick-all copies its list of clocks.)
//
// Each framework side and its reference alternate in batches of kBatch calls
// (VVAlternatingRounds.h), so load on the machine shifts both alike: the
// benchmark's time is one batch through the data object, "data_ns" one call
// through it, "reference_ns" one reference call and "ratio" the median of
// the rounds' quotients (data / reference), with their range. "allocations"
// is the number of heap allocations per call through the data object,
// counted by the replaced global operator new of VVAllocationCounter.h over
// kCountedCalls calls outside the timed loop.
//
// Needs the shipped plug-ins (clock "system", function "linear") beside the
// foundation library, as a build tree has them. The clocks are made without
// their timer, so only the loop steps the ramp.
// Run (Release build), the figures being the medians:
//   build/bin/VVDataBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "VVBenchRequire.h"
#include "VVAllocationCounter.h"
#include "VVAlternatingRounds.h"
#include "VVAttribute.h"
#include "VVDSP.h"
#include "VVData.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVObject.h"
#include "VVStandInClockTickAll.h"
#include "VVValue.h"

namespace {

constexpr int kCountedCalls = 1000;
/// Calls per timed batch of each side.
constexpr int kBatch = 64;

void startLibraries() {
    static const bool started = [] {
        VVDSPInit(nullptr); // finds the shipped plug-ins beside the foundation library
        VVModularInit(nullptr, false);
        return true;
    }();
    (void)started;
}

double sSink = 0.0;

/// The host: keeps the value where the compiler must compute it.
VVErr hostOf(const VVValue&, const VVValue& data) {
    sSink += data[0].as<double>();
    benchmark::DoNotOptimize(sSink);
    return kVVErrNone;
}

/// The observer of "value".
VVErr observerOf(const VVValue&, const VVValue& data) {
    sSink -= data[0].as<double>() * 0.5;
    benchmark::DoNotOptimize(sSink);
    return kVVErrNone;
}

/// A "decimal" parameter with the host, one observer and the clip range;
/// drive null keeps the drive the type gives.
struct BenchData {
    explicit BenchData(const char* drive)
        : data(kVVSym_Data, VVValue(kVVSym_parameter)), observer(VVSymbol("callback")) {
        VVObjectBase& object = *data.instance();
        check(object.setAttributeValue(kVVSym_function, VVValue(reinterpret_cast<void*>(&hostOf))));
        check(object.setAttributeValue(VVSymbol("type"), VVValue(kVVSym_decimal)));
        if (drive)
            check(object.setAttributeValue(kVVSym_rampDrive, drive));
        check(object.setAttributeValue(kVVSym_rangeClipmode, VVValue(kVVSym_both)));
        check(observer.instance()->setAttributeValue(
            kVVSym_function, VVValue(reinterpret_cast<void*>(&observerOf))));
        VVAttribute* record = nullptr;
        check(object.findAttribute(kVVSym_value, &record));
        check(record->registerObserverForNotifications(observer));
    }
    /// A set-up step that fails leaves the figures meaningless: said loudly.
    static void check(VVErr err) {
        if (err != kVVErrNone)
            std::fprintf(stderr, "VVDataBench: set-up step failed (%d)\n", static_cast<int>(err));
    }
    VVObject data;
    VVObject observer;
};

/// The same work without the framework: a plain `double` host callback and
/// one observer, each a function pointer with its baton.
struct PlainParameter {
    using Callback = void (*)(void* baton, double value);
    double value = 0.0;
    double low = 0.0;
    double high = 1.0;
    bool repetitionsFilter = false;
    Callback host = nullptr;
    void* hostBaton = nullptr;
    Callback observer = nullptr;
    void* observerBaton = nullptr;

    void command(const VVValue& input) {
        if (input.empty() || !input[0].isNumerical())
            return;
        const double candidate = std::clamp(input[0].as<double>(), low, high);
        if (repetitionsFilter && candidate == value)
            return;
        value = candidate;
        host(hostBaton, value);
        observer(observerBaton, value);
    }
};

void plainHost(void*, double x) {
    sSink += x;
    benchmark::DoNotOptimize(sSink);
}

void plainObserver(void*, double x) {
    sSink -= x * 0.5;
    benchmark::DoNotOptimize(sSink);
}

PlainParameter plainParameter() {
    PlainParameter parameter;
    parameter.host = &plainHost;
    parameter.observer = &plainObserver;
    // Opaque to the compiler, as the data's attributes and callbacks are.
    benchmark::DoNotOptimize(parameter.low);
    benchmark::DoNotOptimize(parameter.high);
    benchmark::DoNotOptimize(parameter.repetitionsFilter);
    benchmark::DoNotOptimize(parameter.host);
    benchmark::DoNotOptimize(parameter.observer);
    return parameter;
}

/// Argument 0: the drive a decimal gets; 1: "rampDrive" "none".
void BM_DataCommand(benchmark::State& state) {
    startLibraries();
    const bool driveNone = state.range(0) != 0;
    BenchData bench(driveNone ? "none" : nullptr);
    VVObjectBase& data = *bench.data.instance();
    const VVValue commands[2] = {VVValue(0.5), VVValue(0.25)};
    VVValue output;
    BenchData::check(data.sendMessage(kVVSym_Command, commands[1], output)); // first output done
    std::size_t next = 0;
    auto command = [&] {
        benchmark::DoNotOptimize(data.sendMessage(kVVSym_Command, commands[next], output));
        next ^= 1;
    };
    {
        VVAllocationCounter allocations(state, kCountedCalls);
        for (int i = 0; i < kCountedCalls; ++i)
            command();
    }
    PlainParameter parameter = plainParameter();
    std::size_t plainNext = 0;
    auto reference = [&] {
        parameter.command(commands[plainNext]);
        plainNext ^= 1;
        benchmark::ClobberMemory();
    };
    VVAlternatingRounds(state, kBatch, "data").run(command, reference);
    state.SetLabel(driveNone ? "drive none" : "default drive");
}

//==============================================================================
// Ramp steps.

/// Long enough that no run reaches the end of the ramp.
constexpr double kDuration = 1.0e15;
constexpr double kGranularity = 20.0;

double linearShape(double x) {
    return x;
}

/// The same interpolation without the framework, calling the plain
/// parameter through a function pointer, as the ramp calls its step.
struct PlainRampStep {
    PlainParameter parameter = plainParameter();
    double date = 0.0;
    double start = 0.0;
    double target = 1.0;
    double current = 0.0;
    double (*shape)(double) = nullptr;
    void tick() {
        date += kGranularity;
        const double weight = shape(date / kDuration);
        current = start + (target - start) * weight;
        parameter.command(VVValue(current));
    }
};

void BM_DataRampStep(benchmark::State& state) {
    startLibraries();
    const VVStandInTickedClocks ticked(ZELMIO_BENCH_EXTENSIONS_DIR, {"system"});
    if (!ticked.isActive()) {
        state.SkipWithError("the system clock is not loaded from " ZELMIO_BENCH_EXTENSIONS_DIR);
        return;
    }
    BenchData bench("system"); // its own ramp is made only by a ramping command
    // A ramp stepping the data as its own does, through the data's step
    // callback, so that the loop can send "Tick" to it directly.
    VVObject ramp(kVVSym_Ramp, VVValue(reinterpret_cast<void*>(&VVDataRampCallback),
                                       static_cast<void*>(bench.data.instance())));
    VVObjectBase& instance = *ramp.instance();
    VVValue output;
    if (instance.setAttributeValue(VVSymbol("drive"), "system") != kVVErrNone ||
        vvEnvironment->isClassRegistered(VVSymbol("linear")) != kVVErrNone) {
        state.SkipWithError("the system clock or the linear function is not loaded");
        return;
    }
    VVBenchRequire(instance.setAttributeValue(VVSymbol("driveParameterValue"),
                               VVValue(VVSymbol("granularity"), kGranularity)));
    VVBenchRequire(instance.sendMessage(VVSymbol("Set"), VVValue(0.0), output));
    VVBenchRequire(instance.sendMessage(VVSymbol("Target"), VVValue(1.0), output));
    if (instance.sendMessage(kVVSym_Go, VVValue(kDuration), output) != kVVErrNone) {
        state.SkipWithError("the ramp did not start");
        return;
    }
    VVBenchRequire(instance.sendMessage(kVVSym_Tick)); // the first output is done
    {
        VVAllocationCounter allocations(state, kCountedCalls);
        for (int i = 0; i < kCountedCalls; ++i)
            VVBenchRequire(instance.sendMessage(kVVSym_Tick));
    }
    PlainRampStep plain;
    double (*shape)(double) = &linearShape;
    benchmark::DoNotOptimize(shape); // opaque to the compiler, as the function unit is
    plain.shape = shape;
    benchmark::DoNotOptimize(plain.start);
    benchmark::DoNotOptimize(plain.target);
    VVAlternatingRounds(state, kBatch, "data")
        .run([&] { benchmark::DoNotOptimize(instance.sendMessage(kVVSym_Tick)); },
             [&] {
                 plain.tick();
                 benchmark::ClobberMemory();
             });
}

} // namespace

BENCHMARK(BM_DataCommand)->Arg(0)->Arg(1)->UseManualTime();
BENCHMARK(BM_DataRampStep)->UseManualTime();

BENCHMARK_MAIN();
