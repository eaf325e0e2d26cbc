// Containers under load.
//
// BM_ContainerRegistration: parameters registered one by one below one bound
// model (the directory tells the container of each, which caches it and
// keeps "content" in order): 10,000 under one model against 1,000 under
// another, alternating in one run (VVAlternatingRounds.h), each on a fresh
// application made untimed. "per_parameter_1000_ns" and
// "per_parameter_10000_ns" are the costs per parameter, "growth" their
// quotient (10,000 over 1,000: the median of the rounds' ratios over ten,
// "growth_min" and "growth_max" its range), which must stay within 2.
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

#include <memory>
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

/// count parameters made and addressed below a fresh model, ready to be
/// registered one by one.
struct Registration {
    explicit Registration(int count) : count(count) {
        model = addContainer(*local.directory, "/model", &context);
        parameters.reserve(count);
        addresses.reserve(count);
        for (int i = 0; i < count; ++i) {
            parameters.emplace_back(kVVSym_Data, VVValue(kVVSym_parameter));
            addresses.emplace_back(("/model/p" + std::to_string(i)).c_str());
        }
    }
    /// The timed part: every parameter registered below the model.
    void run() {
        for (int i = 0; i < count; ++i) {
            VVNode* node = nullptr;
            bool renamed = false;
            VVBenchRequire(local.directory->VVNodeCreate(addresses[i], parameters[i], &context,
                                                         &node, &renamed));
        }
    }
    /// Whether the model cached every parameter.
    bool cachedAll() const {
        VVValue content;
        VVBenchRequire(model.instance()->getAttributeValue(kVVSym_content, content));
        return content.size() == static_cast<std::size_t>(count);
    }
    int count;
    LocalApplication local;
    int context = 0;
    VVObject model;
    std::vector<VVObject> parameters;
    std::vector<VVAddress> addresses;
};

void BM_ContainerRegistration(benchmark::State& state) {
    VVModularInit(nullptr, false);
    // One application at a time: each preparation drops the last one.
    std::unique_ptr<Registration> registration;
    bool cached = true;
    const auto prepare = [&](int count) {
        if (registration)
            cached = cached && registration->cachedAll();
        registration.reset();
        registration = std::make_unique<Registration>(count);
    };
    VVAlternatingRounds(state, 1, "at_10000")
        .runPrepared([&] { prepare(10000); }, [&] { registration->run(); },
                     [&] { prepare(1000); }, [&] { registration->run(); });
    if (registration)
        cached = cached && registration->cachedAll();
    if (!cached)
        state.SkipWithError("a parameter was not cached");
    // The sides differ tenfold in parameters: the growth per parameter is a
    // tenth of the ratio of the two whole registrations.
    for (const char* name : {"ratio", "ratio_min", "ratio_max"})
        if (state.counters.count(name) != 0)
            state.counters[std::string("growth") + (name + 5)] = state.counters[name] / 10.0;
    if (state.counters.count("at_10000_ns") != 0) {
        state.counters["per_parameter_10000_ns"] = state.counters["at_10000_ns"] / 10000.0;
        state.counters["per_parameter_1000_ns"] = state.counters["reference_ns"] / 1000.0;
    }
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

BENCHMARK(BM_ContainerRegistration)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerReportChain)->UseManualTime();

BENCHMARK_MAIN();
