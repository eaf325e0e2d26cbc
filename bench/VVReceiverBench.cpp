// Receivers under load.
//
// BM_ReceiverBindingGrowth: a receiver bound to "/big/voice.*/gain" over
// 10,000 matching parameters (the candidate), against ten bindings of one
// bound to "/small/voice.*/gain" over 1,000 (the reference): the same
// number of nodes bound either way, so "ratio" is the cost per node at
// 10,000 over that at 1,000 (target: within 2, not quadratic). Each side
// binds (reporting every current value to two callbacks) and unbinds.
//
// BM_ReceiverReport: one change notified by a parameter's "value" record and
// reported by a bound receiver to its two callbacks ("receiver_ns"),
// against the same notification reaching a plain callback that makes the
// same two callback calls itself ("reference_ns"); "allocations" counts the
// heap allocations per report in steady state (target: 0).
//
// Run (Release build), the figures being the medians:
//   build/bin/VVReceiverBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <string>

#include "VVAllocationCounter.h"
#include "VVAlternatingRounds.h"
#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVAttribute.h"
#include "VVCallback.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"

namespace {

constexpr int kCountedCalls = 1000;

/// The manager, its local application and that application's directory.
struct LocalApplication {
    VVObject manager{VVSymbol("ApplicationManager")};
    VVObject application;
    VVNodeDirectory* directory = nullptr;
    LocalApplication() {
        VVValue output;
        (void)manager.send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("bench")),
                           output);
        if (!output.empty())
            application = static_cast<VVObject>(output[0]);
        if (auto* local = dynamic_cast<VVApplication*>(application.instance()))
            directory = local->getDirectory();
    }
    ~LocalApplication() {
        VVValue output;
        (void)manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("bench")), output);
    }
    LocalApplication(const LocalApplication&) = delete;
    LocalApplication& operator=(const LocalApplication&) = delete;
};

std::uint64_t sReports = 0;

VVErr countReport(const VVValue&, const VVValue& data) {
    sReports += data.size();
    return kVVErrNone;
}

VVObject makeCounter() {
    VVObject callback{VVSymbol("callback")};
    (void)callback.instance()->setAttributeValue(
        kVVSym_function, VVValue(reinterpret_cast<void*>(&countReport)));
    return callback;
}

/// count parameters holding 0.5 at <prefix>/voice.i/gain.
void addVoices(VVNodeDirectory& directory, const std::string& prefix, int count) {
    for (int i = 1; i <= count; ++i) {
        VVObject gain(kVVSym_Data, VVValue(kVVSym_parameter));
        VVValue ignored;
        (void)gain.send(kVVSym_Command, VVValue(0.5), ignored);
        VVNode* node = nullptr;
        bool renamed = false;
        const std::string address = prefix + "/voice." + std::to_string(i) + "/gain";
        (void)directory.VVNodeCreate(VVAddress(address.c_str()), gain, nullptr, &node, &renamed);
    }
}

void BM_ReceiverBindingGrowth(benchmark::State& state) {
    VVModularInit(nullptr, false);
    LocalApplication local;
    if (local.directory == nullptr) {
        state.SkipWithError("no local application");
        return;
    }
    addVoices(*local.directory, "/big", 10000);
    addVoices(*local.directory, "/small", 1000);
    VVObject receiver(kVVSym_Receiver, VVValue(makeCounter(), makeCounter()));
    const VVValue big(VVSymbol("/big/voice.*/gain"));
    const VVValue small(VVSymbol("/small/voice.*/gain"));
    const VVValue none(kVVSymEmpty);
    VVObjectBase& instance = *receiver.instance();
    sReports = 0;
    (void)instance.setAttributeValue(kVVSym_address, big);
    if (sReports != 20000) {
        state.SkipWithError("the receiver did not report every voice");
        return;
    }
    VVAlternatingRounds rounds(state, 1, "bind_10000", std::chrono::milliseconds(200));
    rounds.run(
        [&] {
            (void)instance.setAttributeValue(kVVSym_address, big);
            (void)instance.setAttributeValue(kVVSym_address, none);
        },
        [&] {
            for (int i = 0; i < 10; ++i) {
                (void)instance.setAttributeValue(kVVSym_address, small);
                (void)instance.setAttributeValue(kVVSym_address, none);
            }
        });
    benchmark::DoNotOptimize(sReports);
}

/// The reference's observer: the two calls a receiver makes, made directly.
struct PlainReport {
    VVObject addressCallback = makeCounter();
    VVObject valueCallback = makeCounter();
    VVSymbol address{"/gain"};
    static VVErr notified(const VVValue& baton, const VVValue& data) {
        auto* self = static_cast<PlainReport*>(baton[0].pointer());
        VVValue ignored;
        (void)self->addressCallback.send(kVVSym_notify, VVValue(self->address), ignored);
        (void)self->valueCallback.send(kVVSym_notify, data, ignored);
        return kVVErrNone;
    }
};

void BM_ReceiverReport(benchmark::State& state) {
    VVModularInit(nullptr, false);
    LocalApplication local;
    if (local.directory == nullptr) {
        state.SkipWithError("no local application");
        return;
    }
    addVoices(*local.directory, "", 1);
    VVNode* node = nullptr;
    if (local.directory->getVVNode(VVAddress("/voice.1/gain"), &node) != kVVErrNone) {
        state.SkipWithError("no parameter");
        return;
    }
    VVObject gain = node->getObject();
    VVAttribute* record = nullptr;
    if (gain.instance()->findAttribute(kVVSym_value, &record) != kVVErrNone) {
        state.SkipWithError("no value record");
        return;
    }
    VVObject receiver(kVVSym_Receiver, VVValue(makeCounter(), makeCounter()));
    (void)receiver.instance()->setAttributeValue(kVVSym_address,
                                                 VVValue(VVSymbol("/voice.1/gain")));

    VVObject plain(kVVSym_Data, VVValue(kVVSym_parameter));
    VVAttribute* plainRecord = nullptr;
    (void)plain.instance()->findAttribute(kVVSym_value, &plainRecord);
    PlainReport report;
    VVObject observer{VVSymbol("callback")};
    (void)observer.instance()->setAttributeValue(
        kVVSym_function, VVValue(reinterpret_cast<void*>(&PlainReport::notified)));
    (void)observer.instance()->setAttributeValue(kVVSym_baton,
                                                 VVValue(static_cast<void*>(&report)));
    (void)plainRecord->registerObserverForNotifications(observer);

    VVValue value(0.5);
    sReports = 0;
    (void)record->sendNotification(kVVSym_notify, value);
    if (sReports != 2) {
        state.SkipWithError("the receiver did not report");
        return;
    }
    {
        VVAllocationCounter allocations(state, kCountedCalls);
        for (int i = 0; i < kCountedCalls; ++i)
            (void)record->sendNotification(kVVSym_notify, value);
    }
    VVAlternatingRounds rounds(state, 64, "receiver");
    rounds.run([&] { (void)record->sendNotification(kVVSym_notify, value); },
               [&] { (void)plainRecord->sendNotification(kVVSym_notify, value); });
    benchmark::DoNotOptimize(sReports);
}

} // namespace

BENCHMARK(BM_ReceiverBindingGrowth)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiverReport)->UseManualTime();

BENCHMARK_MAIN();
