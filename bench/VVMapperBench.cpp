// One value through a bound mapper: "Command" on the input parameter, whose
// value reaches the mapper through its receiver, is clipped, scaled, passed
// through the function unit "linear", scaled again and sent by the mapper's
// sender as "Command" to the output parameter. Beside it the reference: the
// same two "Command" roads on two parameters that nothing observes, one
// value each, so the ratio is the mapper's cost over the parameters' own.
//
// The two sides are timed in alternating batches of kBatch calls
// (VVAlternatingRounds.h): "mapped_ns" is one mapped value, "reference_ns"
// the two plain commands, "ratio" the median of the rounds' quotients
// (mapped / reference) with their range; the target is a ratio of at most 3.
// "allocations" is the number of heap allocations per mapped value in steady
// state ("ramp" 0), counted outside the timed loop over kCountedCalls
// values; it must be 0.
// Run (Release build), the figures being the medians:
//   build/bin/VVMapperBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>

#include "VVAllocationCounter.h"
#include "VVAlternatingRounds.h"
#include "VVApplication.h"
#include "VVDSP.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

constexpr int kCountedCalls = 1000;
/// Calls per timed batch of each side.
constexpr int kBatch = 64;

/// A decimal parameter with that range, registered at address.
VVObject parameterAt(VVNodeDirectory& directory, const char* address, double low, double high) {
    VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
    VVObjectBase& object = *data.instance();
    if (object.setAttributeValue(kVVSym_type, VVValue(kVVSym_decimal)) != kVVErrNone ||
        object.setAttributeValue(kVVSym_rangeBounds, VVValue(low, high)) != kVVErrNone)
        return VVObject();
    VVNode* node = nullptr;
    bool newInstance = false;
    if (directory.VVNodeCreate(VVAddress(address), data, nullptr, &node, &newInstance) !=
        kVVErrNone)
        return VVObject();
    return data;
}

void BM_MappedValue(benchmark::State& state) {
    VVModularInit(ZELMIO_BENCH_EXTENSIONS_DIR, false);
    VVDSPInit(ZELMIO_BENCH_EXTENSIONS_DIR);
    VVObject manager(VVSymbol("ApplicationManager"));
    VVValue application;
    if (manager.send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("local")),
                     application) != kVVErrNone ||
        application.empty()) {
        state.SkipWithError("no local application");
        return;
    }
    VVNodeDirectory& directory =
        *static_cast<VVApplication*>(application[0].object())->getDirectory();
    const VVObject in = parameterAt(directory, "/in", 0.0, 127.0);
    const VVObject out = parameterAt(directory, "/out", 0.0, 1.0);
    const VVObject plainIn = parameterAt(directory, "/plain/in", 0.0, 127.0);
    const VVObject plainOut = parameterAt(directory, "/plain/out", 0.0, 1.0);
    if (!in.valid() || !out.valid() || !plainIn.valid() || !plainOut.valid()) {
        state.SkipWithError("parameters not made");
        return;
    }
    VVObject mapper(kVVSym_Mapper);
    VVObjectBase& m = *mapper.instance();
    if (m.setAttributeValue(kVVSym_clipmode, VVValue(kVVSym_both)) != kVVErrNone ||
        m.setAttributeValue(kVVSym_function, VVValue(VVSymbol("linear"))) != kVVErrNone ||
        m.setAttributeValue(VVSymbol("output"), VVValue(VVSymbol("/out"))) != kVVErrNone ||
        m.setAttributeValue(VVSymbol("input"), VVValue(VVSymbol("/in"))) != kVVErrNone) {
        state.SkipWithError("mapper not bound");
        return;
    }

    // Two values in turn, so that no repetition is ever filtered.
    const VVValue values[] = {VVValue(31.75), VVValue(95.25)};
    const VVValue mappedValues[] = {VVValue(0.25), VVValue(0.75)};
    unsigned turn = 0;
    VVValue output;
    const auto mappedOnce = [&] {
        turn ^= 1u;
        (void)in.send(kVVSym_Command, values[turn], output); // timed: nothing to check here
        benchmark::DoNotOptimize(output);
    };
    const auto referenceOnce = [&] {
        turn ^= 1u;
        (void)plainIn.send(kVVSym_Command, values[turn], output);
        (void)plainOut.send(kVVSym_Command, mappedValues[turn], output);
        benchmark::DoNotOptimize(output);
    };
    mappedOnce();
    VVValue reached;
    if (out.instance()->getAttributeValue(kVVSym_value, reached) != kVVErrNone ||
        !(reached == mappedValues[turn])) {
        state.SkipWithError("the value did not reach the output");
        return;
    }
    for (int i = 0; i < 4; ++i)
        mappedOnce();
    {
        VVAllocationCounter allocations(state, kCountedCalls);
        for (int i = 0; i < kCountedCalls; ++i)
            mappedOnce();
    }
    {
        VVAllocationCounter allocations(state, kCountedCalls, "reference_allocations");
        for (int i = 0; i < kCountedCalls; ++i)
            referenceOnce();
    }
    VVAlternatingRounds(state, kBatch, "mapped").run(mappedOnce, referenceOnce);
    mapper = VVObject();
    (void)manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("local")), application);
}

} // namespace

BENCHMARK(BM_MappedValue)->UseManualTime();

BENCHMARK_MAIN();
