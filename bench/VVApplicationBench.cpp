// Registration in an application's directory through "ObjectRegister", at
// 1,000 and 10,000 objects: all at one address (/a, /a.1, ... /a.9999) and
// at distinct addresses. The cost per registration at 10,000 should stay
// within 2x of the cost at 1,000 (no search that grows with the instances).
// Beside them, the same number of inserts into a std::unordered_map of texts;
// the two alternate, one pass each in turn (VVAlternatingRounds.h), each pass
// making and dropping its container: "per_registration_ns" is one
// registration, "reference_per_key_ns" one insert, "ratio" the median of the
// rounds' quotients with their range.
#include "VVAlternatingRounds.h"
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

/// One side's pass includes making and dropping its container (the
/// application, the map), so the two do the same kind of work.
void registerObjects(benchmark::State& state, bool sameAddress) {
    VVModularInit(nullptr, false);
    const VVObject manager(VVSymbol("ApplicationManager"));
    const VVObject object(VVSymbol("NodeInfo"));
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<VVValue> inputs = inputsFor(count, sameAddress, object);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back(sameAddress ? "/a." + std::to_string(i) : "/a" + std::to_string(i));
    int payload = 0;
    bool failed = false;
    VVAlternatingRounds(state, 1, "registration", std::chrono::milliseconds(50))
        .run(
            [&] {
                VVValue output;
                if (manager.send(VVSymbol("ApplicationInstantiateDistant"),
                                 VVValue(VVSymbol("bench")), output) != kVVErrNone) {
                    failed = true;
                    return;
                }
                const VVObject app = static_cast<VVObject>(output[0]);
                for (const VVValue& input : inputs) {
                    VVValue registered;
                    benchmark::DoNotOptimize(app.send(objectRegister(), input, registered));
                }
                // Releasing the application it made cannot fail.
                (void)manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("bench")),
                                   output);
            },
            [&] {
                std::unordered_map<std::string, void*> index;
                for (const std::string& key : keys)
                    benchmark::DoNotOptimize(index.emplace(key, &payload));
            });
    if (failed)
        state.SkipWithError("no application");
    if (state.counters.count("registration_ns") != 0) {
        const double n = static_cast<double>(count);
        state.counters["per_registration_ns"] = state.counters["registration_ns"] / n;
        state.counters["reference_per_key_ns"] = state.counters["reference_ns"] / n;
    }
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

} // namespace

BENCHMARK_MAIN();
