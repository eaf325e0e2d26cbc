// Scripts against a namespace of 5,000 parameters.
// - Flatten and run a script of 5,000 command lines at relative addresses:
//   time and allocations per line, beside the reference that applies the
//   same 5,000 values by hand (join the address to the root, find the node,
//   set "value").
// - Interpolate two flattened scripts whose lines are in different orders, at
//   500 and 5,000 lines: the cost per line at 5,000 should stay within 2x of
//   the cost at 500 (no pairing that grows with the script). Beside it, the
//   reference that pairs the same values through a hash map by hand.
#include "VVAllocationCounter.h"
#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVBenchRequire.h"
#include "VVEnvironment.h"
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

/// A parameter of type "decimal" without ramp, whose "value" is a plain
/// attribute.
class BenchParameter : public VVObjectBase {
public:
    explicit BenchParameter(const VVValue& arguments)
        : VVObjectBase(arguments), type("decimal"), rampFunction("none") {
        checkSetUp(registerAttribute(VVSymbol("value"), kVVDataTypeValue, &value));
        checkSetUp(registerAttribute(VVSymbol("type"), kVVDataTypeSymbol, &type));
        checkSetUp(registerAttribute(VVSymbol("rampFunction"), kVVDataTypeSymbol, &rampFunction));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new BenchParameter(arguments);
    }
    VVValue value;
    VVSymbol type;
    VVSymbol rampFunction;
};

/// The local application with a parameter at /p0 ... /p4999.
struct Namespace {
    Namespace() {
        VVModularInit(nullptr, false);
        VVBenchRequire(
            VVClassRegister(VVSymbol("BenchParameter"), "bench", &BenchParameter::instantiate));
        manager = VVObject(VVSymbol("ApplicationManager"));
        VVValue output;
        VVBenchRequire(manager.send(VVSymbol("ApplicationInstantiateLocal"),
                                    VVValue(VVSymbol("bench")), output));
        directory = static_cast<VVApplication*>(output[0].object())->getDirectory();
        for (int i = 0; i < kParameters; ++i) {
            const std::string name = "p" + std::to_string(i);
            names.emplace_back(name.c_str());
            addresses.emplace_back(("/" + name).c_str());
            VVObject parameter(VVSymbol("BenchParameter"));
            VVNode* node = nullptr;
            bool newInstance = false;
            VVBenchRequire(
                directory->VVNodeCreate(addresses.back(), parameter, nullptr, &node, &newInstance));
        }
    }
    VVObject manager;
    VVNodeDirectory* directory = nullptr;
    std::vector<VVAddress> names;     ///< relative: p0 ...
    std::vector<VVAddress> addresses; ///< absolute: /p0 ...
};

Namespace& space() {
    static Namespace sSpace;
    return sSpace;
}

/// A script of count commands "p<i> <value>", in the order of indices.
VVObject scriptOf(const std::vector<int>& indices, double value, bool absolute) {
    Namespace& n = space();
    VVObject script(VVSymbol("Script"));
    VVScript& lines = *VVScript::of(script);
    for (const int i : indices) {
        VVValue output;
        VVBenchRequire(
            lines.Append(VVValue(absolute ? n.addresses[i] : n.names[i], value), output));
    }
    return script;
}

std::vector<int> firstIndices(int count) {
    std::vector<int> indices(count);
    for (int i = 0; i < count; ++i)
        indices[i] = i;
    return indices;
}

void perLine(benchmark::State& state, int lines, std::uint64_t allocations) {
    state.counters["per_line"] = benchmark::Counter(
        lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const double calls = static_cast<double>(state.iterations()) * lines;
    state.counters["allocations_per_line"] =
        calls > 0 ? static_cast<double>(allocations) / calls : 0;
}

void BM_ScriptFlattenAndRun(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    VVObject script = scriptOf(firstIndices(count), 0.5, false);
    const VVSymbol flatten("Flatten");
    const VVSymbol run("Run");
    const VVValue none;
    const std::uint64_t start = vvAllocationCount.load();
    for (auto _ : state) {
        VVValue output;
        benchmark::DoNotOptimize(script.send(flatten, none, output));
        benchmark::DoNotOptimize(script.send(run, none, output));
        benchmark::ClobberMemory();
    }
    perLine(state, count, vvAllocationCount.load() - start);
}
BENCHMARK(BM_ScriptFlattenAndRun)->Arg(kParameters)->Unit(benchmark::kMicrosecond);

/// The same values applied by hand: join each relative address to the root,
/// find its node, set "value" to a copy of the value.
void BM_ScriptFlattenAndRunReference(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Namespace& n = space();
    std::vector<VVValue> values(count, VVValue(0.5));
    const VVSymbol valueName("value");
    const std::uint64_t start = vvAllocationCount.load();
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            benchmark::DoNotOptimize(values[i]);
            const VVAddress target = kVVAdrsRoot.appendAddress(n.names[i]);
            VVNode* node = nullptr;
            if (n.directory->getVVNode(target, &node) == kVVErrNone)
                benchmark::DoNotOptimize(
                    node->getObject().instance()->setAttributeValue(valueName, VVValue(values[i])));
        }
        benchmark::ClobberMemory();
    }
    perLine(state, count, vvAllocationCount.load() - start);
}
BENCHMARK(BM_ScriptFlattenAndRunReference)->Arg(kParameters)->Unit(benchmark::kMicrosecond);

/// count indices in an order of their own (a fixed shuffle).
std::vector<int> shuffled(int count) {
    std::vector<int> indices = firstIndices(count);
    std::shuffle(indices.begin(), indices.end(), std::mt19937(1234));
    return indices;
}

void BM_ScriptInterpolate(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    VVObject first = scriptOf(firstIndices(count), 0.0, true);
    VVObject second = scriptOf(shuffled(count), 1.0, true);
    VVValue output;
    VVBenchRequire(first.send(VVSymbol("Flatten"), VVValue(), output));
    VVBenchRequire(second.send(VVSymbol("Flatten"), VVValue(), output));
    double position = 0.25;
    const std::uint64_t start = vvAllocationCount.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(position);
        benchmark::DoNotOptimize(VVScriptInterpolate(first, second, position));
        benchmark::ClobberMemory();
    }
    perLine(state, count, vvAllocationCount.load() - start);
}
BENCHMARK(BM_ScriptInterpolate)->Arg(500)->Arg(kParameters)->Unit(benchmark::kMicrosecond);

/// The same by hand: the second values paired with the first through a hash
/// map of the addresses, the result set as "value" at each node.
void BM_ScriptInterpolateReference(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Namespace& n = space();
    const std::vector<int> order = shuffled(count);
    std::vector<std::pair<VVAddress, double>> firstValues;
    std::vector<std::pair<VVAddress, double>> secondValues;
    for (int i = 0; i < count; ++i) {
        firstValues.emplace_back(n.addresses[i], 0.0);
        secondValues.emplace_back(n.addresses[order[i]], 1.0);
    }
    const VVSymbol valueName("value");
    double position = 0.25;
    const std::uint64_t start = vvAllocationCount.load();
    for (auto _ : state) {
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
                node->getObject().instance()->setAttributeValue(valueName, VVValue(result)));
        }
        benchmark::ClobberMemory();
    }
    perLine(state, count, vvAllocationCount.load() - start);
}
BENCHMARK(BM_ScriptInterpolateReference)->Arg(500)->Arg(kParameters)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
