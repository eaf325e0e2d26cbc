// Scripts against a namespace of real data objects: "decimal" parameters of
// class "Data", with the default ramp drive and the ramp function "none" (so
// that interpolation computes and sets "value" itself, as a script of a patch
// without ramps does).
// - Flatten and Run a script of N command lines at relative addresses, at 500
//   and 5,000 lines, beside a hand-written walk doing the same work: for each
//   (absolute address, value) pair, find the node and send the data object
//   "Command" with the value.
// - Interpolate two flattened scripts whose lines are in different orders, at
//   500 and 5,000 lines, beside the hand-written pairing of the same values
//   through a hash map, the result set as "value" at each node.
//
// Candidate and reference alternate in one run (VVAlternatingRounds.h):
// "script_ns" and "reference_ns" are one whole pass, "per_line_ns" the
// script's pass divided by its lines, "ratio" the median of the rounds'
// quotients (script / reference) with their range. "allocations" is the
// number of heap allocations per line of a steady-state pass, counted outside
// the timed loop. The per-line growth is per_line_ns at 5,000 over that at
// 500.
// Run (Release build):
//   build/bin/VVScriptBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "VVAllocationCounter.h"
#include "VVAlternatingRounds.h"
#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVDSP.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVScript.h"
#include "VVScriptAlgorithms.h"
#include "VVValue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kParameters = 5000;

/// The local application with a decimal data object at /p0 ... /p4999.
struct Namespace {
    Namespace() {
        VVDSPInit(nullptr); // finds the shipped plug-ins beside the foundation library
        VVModularInit(nullptr, false);
        manager = VVObject(VVSymbol("ApplicationManager"));
        VVValue output;
        (void)manager.send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("bench")),
                           output);
        directory = static_cast<VVApplication*>(output[0].object())->getDirectory();
        for (int i = 0; i < kParameters; ++i) {
            const std::string name = "p" + std::to_string(i);
            names.emplace_back(name.c_str());
            addresses.emplace_back(("/" + name).c_str());
            VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
            VVObjectBase& object = *data.instance();
            if (object.setAttributeValue(kVVSym_type, VVValue(kVVSym_decimal)) != kVVErrNone ||
                object.setAttributeValue(kVVSym_rampFunction, VVValue(kVVSym_none)) != kVVErrNone)
                failed = true;
            VVNode* node = nullptr;
            bool newInstance = false;
            if (directory->VVNodeCreate(addresses.back(), data, nullptr, &node, &newInstance) !=
                kVVErrNone)
                failed = true;
        }
    }
    VVObject manager;
    VVNodeDirectory* directory = nullptr;
    std::vector<VVAddress> names;     ///< relative: p0 ...
    std::vector<VVAddress> addresses; ///< absolute: /p0 ...
    bool failed = false;
};

Namespace& space() {
    static Namespace sSpace;
    return sSpace;
}

/// A script of the commands "p<i> <value>", in the order of indices.
VVObject scriptOf(const std::vector<int>& indices, double value, bool absolute) {
    Namespace& n = space();
    VVObject script(VVSymbol("Script"));
    VVScript& lines = *VVScript::of(script);
    for (const int i : indices) {
        VVValue output;
        (void)lines.Append(VVValue(absolute ? n.addresses[i] : n.names[i], value), output);
    }
    return script;
}

std::vector<int> firstIndices(int count) {
    std::vector<int> indices(count);
    for (int i = 0; i < count; ++i)
        indices[i] = i;
    return indices;
}

/// count indices in an order of their own (a fixed shuffle).
std::vector<int> shuffled(int count) {
    std::vector<int> indices = firstIndices(count);
    std::shuffle(indices.begin(), indices.end(), std::mt19937(1234));
    return indices;
}

/// The per-line figure and the allocations per line of one steady pass.
template <class Pass> void reportPerLine(benchmark::State& state, int lines, Pass& pass) {
    if (state.counters.count("script_ns") != 0)
        state.counters["per_line_ns"] = state.counters["script_ns"] / lines;
    VVAllocationCounter allocations(state, lines);
    pass();
}

void BM_ScriptFlattenAndRun(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Namespace& n = space();
    if (n.failed)
        state.SkipWithError("the data objects could not be made");
    VVObject script = scriptOf(firstIndices(count), 0.5, false);
    VVObjectBase& object = *script.instance();
    const VVSymbol flatten("Flatten");
    const VVSymbol run("Run");
    const VVValue none;
    VVValue output;
    auto pass = [&] {
        benchmark::DoNotOptimize(object.sendMessage(flatten, none, output));
        benchmark::DoNotOptimize(object.sendMessage(run, none, output));
        benchmark::ClobberMemory();
    };
    // The same values by hand: each absolute address's node, its data
    // object sent "Command" with the value.
    const std::vector<VVValue> values(count, VVValue(0.5));
    auto reference = [&] {
        for (int i = 0; i < count; ++i) {
            VVNode* node = nullptr;
            if (n.directory->getVVNode(n.addresses[i], &node) == kVVErrNone)
                benchmark::DoNotOptimize(
                    node->getObject().instance()->sendMessage(kVVSym_Command, values[i], output));
        }
        benchmark::ClobberMemory();
    };
    pass();
    VVAlternatingRounds(state, 1, "script").run(pass, reference);
    reportPerLine(state, count, pass);
}
BENCHMARK(BM_ScriptFlattenAndRun)
    ->Arg(500)
    ->Arg(kParameters)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_ScriptInterpolate(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Namespace& n = space();
    if (n.failed)
        state.SkipWithError("the data objects could not be made");
    VVObject first = scriptOf(firstIndices(count), 0.0, true);
    VVObject second = scriptOf(shuffled(count), 1.0, true);
    VVValue output;
    (void)first.send(VVSymbol("Flatten"), VVValue(), output);
    (void)second.send(VVSymbol("Flatten"), VVValue(), output);
    double position = 0.25;
    auto pass = [&] {
        benchmark::DoNotOptimize(position);
        benchmark::DoNotOptimize(VVScriptInterpolate(first, second, position));
        benchmark::ClobberMemory();
    };
    // The same by hand: the second values paired with the first through a
    // hash map of the addresses, the result set as "value" at each node.
    const std::vector<int> order = shuffled(count);
    std::vector<std::pair<VVAddress, double>> firstValues;
    std::vector<std::pair<VVAddress, double>> secondValues;
    for (int i = 0; i < count; ++i) {
        firstValues.emplace_back(n.addresses[i], 0.0);
        secondValues.emplace_back(n.addresses[order[i]], 1.0);
    }
    auto reference = [&] {
        benchmark::DoNotOptimize(position);
        std::unordered_map<const void*, double> pairs;
        pairs.reserve(secondValues.size());
        for (const auto& [address, value] : secondValues)
            pairs.emplace(address.base(), value);
        for (const auto& [address, value] : firstValues) {
            const auto found = pairs.find(address.base());
            VVNode* node = nullptr;
            if (found == pairs.end() || n.directory->getVVNode(address, &node) != kVVErrNone)
                continue;
            const double result = found->second * position + value * (1.0 - position);
            benchmark::DoNotOptimize(
                node->getObject().instance()->setAttributeValue(kVVSym_value, VVValue(result)));
        }
        benchmark::ClobberMemory();
    };
    pass();
    VVAlternatingRounds(state, 1, "script").run(pass, reference);
    reportPerLine(state, count, pass);
}
BENCHMARK(BM_ScriptInterpolate)
    ->Arg(500)
    ->Arg(kParameters)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
