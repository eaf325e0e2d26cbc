// What a patch's parameters cost: count "decimal" parameters are made as a
// patch makes them (a "Data" "parameter" with a host callback, type
// "decimal", one observer of "value") and registered each at its own node of
// a namespace directory, with the drive a decimal gets (argument 0) or with
// "rampDrive" "none" (argument 1). Reported per parameter, its node included:
//   "heap_bytes"   the live heap the batch adds (the usable size of every
//                  live block, added up by the replaced global operator new)
//   "rss_bytes"    the growth of the resident set (/proc/self/statm)
//   "mallocs"      the heap allocations made to create and register one
//   "create_ms"    the time to create and register the whole batch (also the
//                  benchmark's time)
// The addresses are interned beforehand (a patch holds their text anyway),
// and the first parameter, which may build what its class shares, is made
// before the count starts. The observer is one object shared by all (its
// own cost is not the parameter's). After each run the heap is given back
// to the system (malloc_trim), so the next run's resident set starts low.
//
// The reference holds a plain struct per parameter (value, default, step,
// bounds, clip mode, filter, host callback and its baton, one observer) in a
// hash map by name: the best plain means of naming and storing the same.
//
// Goals: at most 1.5 KB of heap per parameter including its node, at most 15
// mallocs to create one, 10,000 created in at most 0.1 s whatever the drive.
// Needs the shipped plug-ins (clocks, functions) beside the foundation
// library, as a build tree has them.
// Run (Release build): build/bin/VVDataMemoryBench
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "VVAddress.h"
#include "VVAttribute.h"
#include "VVDSP.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"
#include "VVValue.h"

// Live heap bytes: the usable size of every live block.
#define ZELMIO_ALLOCATION_HOOK_LIVE_BYTES
#include "VVAllocationHook.h"

namespace {

void startLibraries() {
    static const bool started = [] {
        VVDSPInit(nullptr); // finds the shipped plug-ins beside the foundation library
        VVModularInit(nullptr, false);
        return true;
    }();
    (void)started;
}

std::int64_t liveBytes() {
    return vvLiveHeapBytes.load(std::memory_order_relaxed);
}

/// The resident set in bytes.
std::int64_t residentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<std::int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

VVErr hostOf(const VVValue&, const VVValue& data) {
    benchmark::DoNotOptimize(data);
    return kVVErrNone;
}

/// A set-up step that fails leaves the figures meaningless: said loudly.
void check(VVErr err, const char* what) {
    if (err != kVVErrNone)
        std::fprintf(stderr, "VVDataMemoryBench: %s failed (%d)\n", what, static_cast<int>(err));
}

std::vector<VVAddress> internedAddresses(int count) {
    std::vector<VVAddress> addresses;
    addresses.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string text =
            "/module" + std::to_string(i / 100) + "/parameter" + std::to_string(i % 100);
        addresses.emplace_back(text.c_str());
        benchmark::DoNotOptimize(addresses.back().getParent().getName());
        benchmark::DoNotOptimize(addresses.back().getName());
    }
    return addresses;
}

/// Makes one parameter as a patch does and registers it at address.
VVObject makeParameter(VVNodeDirectory& directory, const VVAddress& address,
                       const VVObject& observer, bool driveNone) {
    VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
    VVObjectBase& object = *data.instance();
    check(object.setAttributeValue(kVVSym_function, VVValue(reinterpret_cast<void*>(&hostOf))),
          "function");
    check(object.setAttributeValue(kVVSym_type, VVValue(kVVSym_decimal)), "type");
    if (driveNone)
        check(object.setAttributeValue(kVVSym_rampDrive, VVValue(kVVSym_none)), "rampDrive");
    VVAttribute* record = nullptr;
    check(object.findAttribute(kVVSym_value, &record), "findAttribute");
    if (record)
        check(record->registerObserverForNotifications(observer), "observer");
    VVNode* node = nullptr;
    bool generated = false;
    check(directory.VVNodeCreate(address, data, nullptr, &node, &generated), "VVNodeCreate");
    return data;
}

/// Arguments: the count, then 0 (the drive a decimal gets) or 1 ("none").
void BM_DataParameters(benchmark::State& state) {
    startLibraries();
    const int count = static_cast<int>(state.range(0));
    const bool driveNone = state.range(1) != 0;
    const std::vector<VVAddress> addresses = internedAddresses(count + 1);
    VVObject observer(VVSymbol("callback"));
    check(observer.instance()->setAttributeValue(kVVSym_function,
                                                 VVValue(reinterpret_cast<void*>(&hostOf))),
          "observer function");
    for (auto _ : state) {
        auto directory = std::make_unique<VVNodeDirectory>(VVSymbol("memory"));
        std::vector<VVObject> parameters;
        parameters.reserve(static_cast<std::size_t>(count) + 1);
        parameters.push_back(makeParameter(*directory, addresses[0], observer, driveNone));
        const std::int64_t heapBefore = liveBytes();
        const std::int64_t residentBefore = residentBytes();
        const std::uint64_t mallocsBefore = vvAllocationCount.load();
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 1; i <= count; ++i)
            parameters.push_back(makeParameter(*directory, addresses[i], observer, driveNone));
        const auto end = std::chrono::steady_clock::now();
        const double n = count;
        const double seconds = std::chrono::duration<double>(end - begin).count();
        state.SetIterationTime(seconds);
        state.counters["create_ms"] = seconds * 1e3;
        state.counters["mallocs"] = static_cast<double>(vvAllocationCount.load() - mallocsBefore) / n;
        state.counters["heap_bytes"] = static_cast<double>(liveBytes() - heapBefore) / n;
        state.counters["rss_bytes"] = static_cast<double>(residentBytes() - residentBefore) / n;
        state.PauseTiming();
        directory.reset();
        parameters.clear();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetLabel(driveNone ? "drive none" : "default drive");
}
BENCHMARK(BM_DataParameters)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// The reference: a plain struct per parameter in a hash map by name.
struct PlainParameter {
    using Callback = void (*)(void* baton, double value);
    double value = 0.0;
    double valueDefault = 0.0;
    double step = 0.1;
    double low = 0.0;
    double high = 1.0;
    std::uint8_t clipMode = 0;
    bool repetitionsFilter = false;
    Callback host = nullptr;
    void* hostBaton = nullptr;
    Callback observer = nullptr;
    void* observerBaton = nullptr;
};

void plainHost(void*, double value) {
    benchmark::DoNotOptimize(value);
}

void BM_PlainParametersReference(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        names.push_back("/module" + std::to_string(i / 100) + "/parameter" +
                        std::to_string(i % 100));
    for (auto _ : state) {
        auto parameters = std::make_unique<std::unordered_map<std::string, PlainParameter>>();
        const std::int64_t heapBefore = liveBytes();
        const std::uint64_t mallocsBefore = vvAllocationCount.load();
        const auto begin = std::chrono::steady_clock::now();
        for (const std::string& name : names) {
            PlainParameter& parameter = (*parameters)[name];
            parameter.host = &plainHost;
            parameter.observer = &plainHost;
            benchmark::DoNotOptimize(parameter);
        }
        const auto end = std::chrono::steady_clock::now();
        const double n = count;
        const double seconds = std::chrono::duration<double>(end - begin).count();
        state.SetIterationTime(seconds);
        state.counters["create_ms"] = seconds * 1e3;
        state.counters["mallocs"] = static_cast<double>(vvAllocationCount.load() - mallocsBefore) / n;
        state.counters["heap_bytes"] = static_cast<double>(liveBytes() - heapBefore) / n;
        state.PauseTiming();
        parameters.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainParametersReference)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
