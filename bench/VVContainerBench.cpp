// Containers under load.
//
// BM_ContainerRegistration: parameters registered one by one below one bound
// model (the directory tells the container of each, which caches it and
// keeps "content" in order). Each iteration registers 1,000 parameters under
// one model and 10,000 under another; "per_parameter_1000_ns" and
// "per_parameter_10000_ns" are the costs per parameter, "growth" their
// quotient (10,000 over 1,000), which must stay within 2.
//
// BM_ContainerReportChain: one value notified by a parameter's "value"
// record, reported by the model it belongs to, then by the two models
// enclosing that one, each to its two callbacks and its "monitor" (the path
// of every parameter change), beside the same notification reaching one
// plain callback; the two alternate in batches of kBatch notifications
// (VVAlternatingRounds.h). "chain_ns" is one notification through the chain,
// "per_level_ns" the cost per model, "reference_ns" the plain notification,
// "ratio" the median of the rounds' quotients with their range, and
// "allocations" the heap allocations per value in steady state.
//
// Run (Release build), the figures being the medians:
//   build/bin/VVContainerBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "VVAllocationCounter.h"
#include "VVAlternatingRounds.h"
#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVAttribute.h"
#include "VVBenchRequire.h"
#include "VVCallback.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"

namespace {

/// Notifications per timed batch of each side.
constexpr int kBatch = 16;

constexpr int kCountedCalls = 1000;

/// The manager, its local application and that application's directory.
struct LocalApplication {
    VVObject manager{VVSymbol("ApplicationManager")};
    VVObject application;
    VVNodeDirectory* directory = nullptr;
    LocalApplication() {
        VVValue output;
        VVBenchRequire(manager.send(VVSymbol("ApplicationInstantiateLocal"),
                                    VVValue(VVSymbol("bench")), output));
        if (!output.empty())
            application = static_cast<VVObject>(output[0]);
        if (auto* local = dynamic_cast<VVApplication*>(application.instance()))
            directory = local->getDirectory();
    }
    ~LocalApplication() {
        VVValue output;
        VVBenchRequire(
            manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("bench")), output));
    }
    LocalApplication(const LocalApplication&) = delete;
    LocalApplication& operator=(const LocalApplication&) = delete;
};

std::uint64_t sReports = 0;

VVErr countReport(const VVValue&, const VVValue&) {
    ++sReports;
    return kVVErrNone;
}

VVObject makeCounter() {
    VVObject callback{VVSymbol("callback")};
    VVBenchRequire(callback.instance()->setAttributeValue(
        kVVSym_function, VVValue(reinterpret_cast<void*>(&countReport))));
    return callback;
}

/// A bound container at address, registered with context, with counting
/// callbacks.
VVObject addContainer(VVNodeDirectory& directory, const char* address, void* context) {
    VVObject container(kVVSym_Container, VVValue(makeCounter(), makeCounter()));
    VVNode* node = nullptr;
    bool renamed = false;
    VVBenchRequire(directory.VVNodeCreate(VVAddress(address), container, context, &node, &renamed));
    VVBenchRequire(
        container.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol(address))));
    return container;
}

/// Seconds to register count parameters below a fresh model.
double registrationSeconds(int count) {
    LocalApplication local;
    int context = 0;
    VVObject model = addContainer(*local.directory, "/model", &context);
    std::vector<VVObject> parameters;
    std::vector<VVAddress> addresses;
    parameters.reserve(count);
    addresses.reserve(count);
    for (int i = 0; i < count; ++i) {
        parameters.emplace_back(kVVSym_Data, VVValue(kVVSym_parameter));
        addresses.emplace_back(("/model/p" + std::to_string(i)).c_str());
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        VVNode* node = nullptr;
        bool renamed = false;
        VVBenchRequire(
            local.directory->VVNodeCreate(addresses[i], parameters[i], &context, &node, &renamed));
    }
    const auto end = std::chrono::steady_clock::now();
    VVValue content;
    VVBenchRequire(model.instance()->getAttributeValue(kVVSym_content, content));
    if (content.size() != static_cast<std::size_t>(count))
        return -1.0;
    return std::chrono::duration<double>(end - start).count();
}

void BM_ContainerRegistration(benchmark::State& state) {
    VVModularInit(nullptr, false);
    double small = 0.0;
    double large = 0.0;
    for (auto _ : state) {
        const double a = registrationSeconds(1000);
        const double b = registrationSeconds(10000);
        if (a < 0 || b < 0) {
            state.SkipWithError("a parameter was not cached");
            return;
        }
        small += a;
        large += b;
        state.SetIterationTime(a + b);
    }
    const double runs = static_cast<double>(state.iterations());
    const double perSmall = small / runs / 1000 * 1e9;
    const double perLarge = large / runs / 10000 * 1e9;
    state.counters["per_parameter_1000_ns"] = perSmall;
    state.counters["per_parameter_10000_ns"] = perLarge;
    state.counters["growth"] = perLarge / perSmall;
}

void BM_ContainerReportChain(benchmark::State& state) {
    VVModularInit(nullptr, false);
    LocalApplication local;
    int top = 0;
    int middle = 0;
    int inner = 0;
    VVObject m1 = addContainer(*local.directory, "/m1", &top);
    VVObject m2 = addContainer(*local.directory, "/m1/m2", &middle);
    VVObject m3 = addContainer(*local.directory, "/m1/m2/m3", &inner);
    VVObject gain(kVVSym_Data, VVValue(kVVSym_parameter));
    VVNode* node = nullptr;
    bool renamed = false;
    VVBenchRequire(
        local.directory->VVNodeCreate(VVAddress("/m1/m2/m3/gain"), gain, &inner, &node, &renamed));
    VVAttribute* record = nullptr;
    if (gain.instance()->findAttribute(kVVSym_value, &record) != kVVErrNone) {
        state.SkipWithError("no value record");
        return;
    }
    // The reference: the same notification reaching one plain callback.
    VVObject plain(kVVSym_Data, VVValue(kVVSym_parameter));
    VVAttribute* plainRecord = nullptr;
    VVBenchRequire(plain.instance()->findAttribute(kVVSym_value, &plainRecord));
    VVObject counter = makeCounter();
    VVBenchRequire(plainRecord->registerObserverForNotifications(counter));

    VVValue value(0.5);
    sReports = 0;
    VVBenchRequire(record->sendNotification(kVVSym_notify, value));
    if (sReports != 6) { // two callbacks per model
        state.SkipWithError("the value did not reach the three models");
        return;
    }
    {
        VVAllocationCounter allocations(state, kCountedCalls);
        for (int i = 0; i < kCountedCalls; ++i)
            VVBenchRequire(record->sendNotification(kVVSym_notify, value));
    }
    VVAlternatingRounds(state, kBatch, "chain")
        .run(
            [&] {
                benchmark::DoNotOptimize(record->sendNotification(kVVSym_notify, value));
                benchmark::ClobberMemory();
            },
            [&] {
                benchmark::DoNotOptimize(plainRecord->sendNotification(kVVSym_notify, value));
                benchmark::ClobberMemory();
            });
    if (state.counters.count("chain_ns") != 0)
        state.counters["per_level_ns"] = state.counters["chain_ns"] / 3.0;
    benchmark::DoNotOptimize(sReports);
}

} // namespace

BENCHMARK(BM_ContainerRegistration)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerReportChain)->UseManualTime();

BENCHMARK_MAIN();
