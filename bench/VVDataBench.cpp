// The road of one value through a data object: "Command" [x] on a bare
// "decimal" parameter (no ramp, clip mode "both" on [0, 1]) with a host
// callback and one observer of "value": parse, typed command, coercion,
// setter, clip, output to the host, then to the observer. Beside it a plain
// reference doing the same work by hand: read one float from the value, clip
// it to the range, compare it with the stored value, store it, call a
// std::function host callback and one std::function observer. The commands
// alternate between two values, so every one is stored and output.
//
// Then one ramp step through a data object: the "system" clock's tick, the
// ramp's "linear" function, the data's step callback setting "value", the
// typed setter and the output, against the same plain interpolation calling
// the plain parameter.
//
// "allocations" is the number of heap allocations per command or step,
// counted by the replaced global operator new of VVAllocationCounter.h over
// the timed loop. The ratios to watch are BM_DataCommand /
// BM_DataCommandReference and BM_DataRampStep / BM_DataRampStepReference.
//
// Needs the shipped plug-ins (clock "system", function "linear") beside the
// foundation library, as a build tree has them.
// Run (Release build):
//   build/bin/VVDataBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <string_view>

#include "VVAllocationCounter.h"
#include "VVAttribute.h"
#include "VVDSP.h"
#include "VVData.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVObject.h"
#include "VVValue.h"

namespace {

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
        object.setAttributeValue(kVVSym_function, VVValue(reinterpret_cast<void*>(&hostOf)));
        object.setAttributeValue(VVSymbol("type"), VVValue(kVVSym_decimal));
        object.setAttributeValue(kVVSym_rampDrive, drive);
        object.setAttributeValue(kVVSym_rangeClipmode, VVValue(kVVSym_both));
        observer.instance()->setAttributeValue(kVVSym_function,
                                               VVValue(reinterpret_cast<void*>(&observerOf)));
        VVAttribute* record = nullptr;
        object.findAttribute(kVVSym_value, &record);
        record->registerObserverForNotifications(observer);
    }
    VVObject data;
    VVObject observer;
};

void BM_DataCommand(benchmark::State& state) {
    startLibraries();
    BenchData bench("none");
    VVObjectBase& data = *bench.data.instance();
    const VVValue commands[2] = {VVValue(0.5), VVValue(0.25)};
    VVValue output;
    data.sendMessage(kVVSym_Command, commands[1], output); // the first output is done
    std::size_t next = 0;
    {
        VVAllocationCounter allocations(state);
        for (auto _ : state) {
            data.sendMessage(kVVSym_Command, commands[next], output);
            next ^= 1;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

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
    parameter.host = [](double x) { hostOf(VVValue(), VVValue(x)); };
    parameter.observer = [](double x) { observerOf(VVValue(), VVValue(x)); };
    // Opaque to the compiler, as the data's attributes are.
    benchmark::DoNotOptimize(parameter.low);
    benchmark::DoNotOptimize(parameter.high);
    benchmark::DoNotOptimize(parameter.repetitionsFilter);
    return parameter;
}

void BM_DataCommandReference(benchmark::State& state) {
    PlainParameter parameter = plainParameter();
    const VVValue commands[2] = {VVValue(0.5), VVValue(0.25)};
    std::size_t next = 0;
    {
        VVAllocationCounter allocations(state);
        for (auto _ : state) {
            parameter.command(commands[next]);
            next ^= 1;
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

//==============================================================================
// Ramp steps.

using TickAll = VVErr (*)(std::uint32_t);

/// The tick-all function of the loaded "system" clock plug-in, or null.
TickAll systemTickAll() {
    struct Found {
        const char* path = nullptr;
    } found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* baton) {
            const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            constexpr std::string_view kName = "/systemclock.vvdll";
            if (path.size() >= kName.size() && path.substr(path.size() - kName.size()) == kName)
                static_cast<Found*>(baton)->path = info->dlpi_name;
            return 0;
        },
        &found);
    if (!found.path)
        return nullptr;
    void* module = dlopen(found.path, RTLD_NOW | RTLD_NOLOAD);
    if (!module)
        return nullptr;
    auto function = reinterpret_cast<TickAll>(dlsym(module, "VV_system_ClockTickAll"));
    dlclose(module); // drops only the reference taken here
    return function;
}

void BM_DataRampStep(benchmark::State& state) {
    startLibraries();
    const TickAll tickAll = systemTickAll();
    if (!tickAll || vvEnvironment->isClassRegistered(VVSymbol("linear")) != kVVErrNone) {
        state.SkipWithError("the system clock or the linear function is not loaded");
        return;
    }
    BenchData bench("system");
    VVObjectBase& data = *bench.data.instance();
    VVValue output;
    // The longest ramp an int32 time gives: no run reaches its end.
    if (data.sendMessage(kVVSym_Command, VVValue(1.0, kVVSym_ramp, 2147483647), output) !=
        kVVErrNone) {
        state.SkipWithError("the ramp did not start");
        return;
    }
    tickAll(1); // the first output is done
    {
        VVAllocationCounter allocations(state);
        for (auto _ : state)
            tickAll(1);
    }
    state.SetItemsProcessed(state.iterations());
}

double linearShape(double x) {
    return x;
}

void BM_DataRampStepReference(benchmark::State& state) {
    PlainParameter parameter = plainParameter();
    double date = 0.0;
    const double duration = 2147483647.0;
    const double granularity = 20.0;
    double start = 0.0;
    double target = 1.0;
    double current = 0.0;
    double (*shape)(double) = &linearShape;
    benchmark::DoNotOptimize(shape);
    std::function<void(double*)> step = [&parameter](double* values) {
        parameter.command(VVValue(values[0]));
    };
    {
        VVAllocationCounter allocations(state);
        for (auto _ : state) {
            date += granularity;
            const double weight = shape(date / duration);
            current = start + (target - start) * weight;
            step(&current);
            benchmark::ClobberMemory();
        }
    }
    benchmark::DoNotOptimize(start);
    benchmark::DoNotOptimize(target);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_DataCommand);
BENCHMARK(BM_DataCommandReference);
BENCHMARK(BM_DataRampStep);
BENCHMARK(BM_DataRampStepReference);

BENCHMARK_MAIN();
