// A sender's "Send" [x] to one parameter ("sender_ns") against a direct
// "Command" [x] on that parameter ("reference_ns"); both alternate between
// two values so that the repetition filter lets every one through. Target:
// "ratio" within 1.5. "allocations" counts the heap allocations per Send in
// steady state.
//
// Run (Release build), the figures being the medians:
//   build/bin/VVSenderBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include "VVAllocationCounter.h"
#include "VVAlternatingRounds.h"
#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"

namespace {

constexpr int kCountedCalls = 1000;

void BM_SenderSend(benchmark::State& state) {
    VVModularInit(nullptr, false);
    VVObject manager{VVSymbol("ApplicationManager")};
    VVValue output;
    (void)manager.send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("bench")),
                       output);
    auto* local = output.empty() ? nullptr : dynamic_cast<VVApplication*>(output[0].object());
    if (local == nullptr) {
        state.SkipWithError("no local application");
        return;
    }
    VVObject gain(kVVSym_Data, VVValue(kVVSym_parameter));
    VVNode* node = nullptr;
    bool renamed = false;
    (void)local->getDirectory()->VVNodeCreate(VVAddress("/track/gain"), gain, nullptr, &node,
                                              &renamed);
    VVObject sender(kVVSym_Sender);
    (void)sender.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol("/track/gain")));

    const VVValue values[2] = {VVValue(0.5), VVValue(0.25)};
    int next = 0;
    VVValue ignored;
    VVValue current;
    (void)sender.send(kVVSym_Send, values[1], ignored);
    (void)gain.instance()->getAttributeValue(kVVSym_value, current);
    if (!(current == values[1])) {
        state.SkipWithError("the sender did not reach the parameter");
        return;
    }
    {
        VVAllocationCounter allocations(state, kCountedCalls);
        for (int i = 0; i < kCountedCalls; ++i)
            (void)sender.send(kVVSym_Send, values[i & 1], ignored);
    }
    VVAlternatingRounds rounds(state, 64, "sender");
    rounds.run(
        [&] {
            (void)sender.send(kVVSym_Send, values[next], ignored);
            next ^= 1;
        },
        [&] {
            (void)gain.send(kVVSym_Command, values[next], ignored);
            next ^= 1;
        });
    benchmark::DoNotOptimize(ignored);
    (void)manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("bench")), output);
}

} // namespace

BENCHMARK(BM_SenderSend)->UseManualTime();

BENCHMARK_MAIN();
