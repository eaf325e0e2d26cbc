// The road of one value through a data object: "Command" [x] on a bare
// "decimal" parameter (no ramp, clip mode "both" on [0, 1]) with a host
// callback and one observer of "value": parse, typed command, coercion,
// setter, clip, output to the host, then to the observer. Beside it a plain
// reference doing the same work by hand: read one float from the value, clip
// it to the range, compare it with the stored value, store it, call a
// std::function host callback and one std::function observer. The commands
// alternate between two values, so every one is stored and output.
//
// Then one ramp step through a data object: a ramp's "Tick" to its "system"
// clock, the "linear" function, the data's step callback setting "value",
// the typed setter and the output, against the same plain interpolation
// calling the plain parameter. (The ramp is made beside the data with the
// data's step callback, as the data makes its own, so that the loop can tick
// it directly: the clock plug-in's tick-all copies its list of clocks.)
//
// Each framework side and its reference are timed in alternating batches of
// kBatch calls, so load on the machine shifts both alike: the benchmark's
// time is one batch through the data object, "data_ns" one call through it,
// "reference_ns" one reference call and "ratio" their quotient (data /
// reference) over the run. "allocations" is the number of heap allocations
// per call through the data object, counted by the replaced global operator
// new of VVAllocationCounter.h over kCountedCalls calls outside the timed
// loop.
//
// Needs the shipped plug-ins (clock "system", function "linear") beside the
// foundation library, as a build tree has them. The clocks are made without
// their timer, so only the loop steps the ramp.
// Run (Release build), the figures being the medians:
//   build/bin/VVDataBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>

#include "VVAllocationCounter.h"
#include "VVAttribute.h"
#include "VVBenchRequire.h"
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

/// Times batches of data calls and of reference calls in turn, and reports
/// the two per call and their ratio.
template <class DataCall, class ReferenceCall>
void alternate(benchmark::State& state, DataCall data, ReferenceCall reference) {
    using Clock = std::chrono::steady_clock;
    Clock::duration dataTime{};
    Clock::duration referenceTime{};
    for (auto _ : state) {
        const auto begin = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            data();
        const auto middle = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            reference();
            benchmark::ClobberMemory();
        }
        const auto end = Clock::now();
        dataTime += middle - begin;
        referenceTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - begin).count());
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    state.counters["data_ns"] = std::chrono::duration<double, std::nano>(dataTime).count() / calls;
    state.counters["reference_ns"] =
        std::chrono::duration<double, std::nano>(referenceTime).count() / calls;
    state.counters["ratio"] =
        referenceTime.count() > 0
            ? static_cast<double>(dataTime.count()) / static_cast<double>(referenceTime.count())
            : 0.0;
}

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

/// A "decimal" parameter with the host, one observer and the clip range.
struct BenchData {
    explicit BenchData(const char* drive)
        : data(kVVSym_Data, VVValue(kVVSym_parameter)), observer(VVSymbol("callback")) {
        VVObjectBase& object = *data.instance();
        VVBenchRequire(
            object.setAttributeValue(kVVSym_function, VVValue(reinterpret_cast<void*>(&hostOf))));
        VVBenchRequire(object.setAttributeValue(VVSymbol("type"), VVValue(kVVSym_decimal)));
        VVBenchRequire(object.setAttributeValue(kVVSym_rampDrive, drive));
        VVBenchRequire(object.setAttributeValue(kVVSym_rangeClipmode, VVValue(kVVSym_both)));
        VVBenchRequire(observer.instance()->setAttributeValue(
            kVVSym_function, VVValue(reinterpret_cast<void*>(&observerOf))));
        VVAttribute* record = nullptr;
        VVBenchRequire(object.findAttribute(kVVSym_value, &record));
        VVBenchRequire(record->registerObserverForNotifications(observer));
    }
    VVObject data;
    VVObject observer;
};

/// The same work without the framework.
struct PlainParameter {
    double value = 0.0;
    double low = 0.0;
    double high = 1.0;
    bool repetitionsFilter = false;
    std::function<void(double)> host;
    std::function<void(double)> observer;

    void command(const VVValue& input) {
        if (input.empty() || !input[0].isNumerical())
            return;
        const double candidate = std::clamp(input[0].as<double>(), low, high);
        if (repetitionsFilter && candidate == value)
            return;
        value = candidate;
        host(value);
        observer(value);
    }
};

PlainParameter plainParameter() {
    PlainParameter parameter;
    parameter.host = [](double x) { VVBenchRequire(hostOf(VVValue(), VVValue(x))); };
    parameter.observer = [](double x) { VVBenchRequire(observerOf(VVValue(), VVValue(x))); };
    // Opaque to the compiler, as the data's attributes are.
    benchmark::DoNotOptimize(parameter.low);
    benchmark::DoNotOptimize(parameter.high);
    benchmark::DoNotOptimize(parameter.repetitionsFilter);
    return parameter;
}

void BM_DataCommand(benchmark::State& state) {
    startLibraries();
    BenchData bench("none");
    VVObjectBase& data = *bench.data.instance();
    const VVValue commands[2] = {VVValue(0.5), VVValue(0.25)};
    VVValue output;
    VVBenchRequire(
        data.sendMessage(kVVSym_Command, commands[1], output)); // the first output is done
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
    alternate(state, command, [&] {
        parameter.command(commands[plainNext]);
        plainNext ^= 1;
    });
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
/// parameter through a std::function.
struct PlainRampStep {
    PlainParameter parameter = plainParameter();
    double date = 0.0;
    double start = 0.0;
    double target = 1.0;
    double current = 0.0;
    double (*shape)(double) = nullptr;
    std::function<void(double*)> step;

    void tick() {
        date += kGranularity;
        const double weight = shape(date / kDuration);
        current = start + (target - start) * weight;
        step(&current);
    }
};

void BM_DataRampStep(benchmark::State& state) {
    startLibraries();
    const VVStandInTickedClocks ticked(ZELMIO_BENCH_EXTENSIONS_DIR, {"system"});
    if (!ticked.isActive()) {
        state.SkipWithError("the system clock is not loaded from " ZELMIO_BENCH_EXTENSIONS_DIR);
        return;
    }
    BenchData bench("system"); // the data's own ramp exists, idle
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
    PlainParameter& parameter = plain.parameter;
    plain.step = [&parameter](double* values) { parameter.command(VVValue(values[0])); };
    alternate(
        state, [&] { VVBenchRequire(instance.sendMessage(kVVSym_Tick)); }, [&] { plain.tick(); });
}

} // namespace

BENCHMARK(BM_DataCommand)->UseManualTime();
BENCHMARK(BM_DataRampStep)->UseManualTime();

BENCHMARK_MAIN();
