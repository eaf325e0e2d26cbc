// Registration in an application's directory through "ObjectRegister", at
// 1,000 and 10,000 objects: all at one address (/a, /a.1, ... /a.9999) and
// at distinct addresses. The cost per registration at 10,000 should stay
// within 2x of the cost at 1,000 (no search that grows with the instances).
// Beside them, the same number of inserts into a std::unordered_map of texts.
#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVModular.h"
#include "VVObject.h"
#include "VVValue.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const VVSymbol& objectRegister() {
    static const VVSymbol sName("ObjectRegister");
    return sName;
}

/// The register inputs for count objects: one address, or count distinct ones.
std::vector<VVValue> inputsFor(std::size_t count, bool sameAddress, const VVObject& object) {
    std::vector<VVValue> inputs;
    inputs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string address = sameAddress ? "/a" : "/a" + std::to_string(i);
        inputs.emplace_back(VVSymbol(address.c_str()), object);
    }
    return inputs;
}

void registerObjects(benchmark::State& state, bool sameAddress) {
    VVModularInit(nullptr, false);
    const VVObject manager(VVSymbol("ApplicationManager"));
    const VVObject object(VVSymbol("NodeInfo"));
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<VVValue> inputs = inputsFor(count, sameAddress, object);
    for (auto _ : state) {
        VVValue output;
        if (manager.send(VVSymbol("ApplicationInstantiateDistant"), VVValue(VVSymbol("bench")),
                         output) != kVVErrNone) {
            state.SkipWithError("no application");
            break;
        }
        const VVObject app = static_cast<VVObject>(output[0]);
        const auto start = std::chrono::steady_clock::now();
        for (const VVValue& input : inputs) {
            VVValue registered;
            benchmark::DoNotOptimize(app.send(objectRegister(), input, registered));
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        benchmark::DoNotOptimize(
            manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("bench")), output));
    }
    state.counters["per_registration"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ObjectRegisterSameAddress(benchmark::State& state) {
    registerObjects(state, true);
}
BENCHMARK(BM_ObjectRegisterSameAddress)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ObjectRegisterDistinctAddresses(benchmark::State& state) {
    registerObjects(state, false);
}
BENCHMARK(BM_ObjectRegisterDistinctAddresses)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// Reference: the same number of text keys inserted into a hash map.
void BM_ObjectRegisterReference(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back("/a." + std::to_string(i));
    int payload = 0;
    for (auto _ : state) {
        std::unordered_map<std::string, void*> index;
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& key : keys)
            benchmark::DoNotOptimize(index.emplace(key, &payload));
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.counters["per_registration"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ObjectRegisterReference)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
