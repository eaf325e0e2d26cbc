// Remote sets through a protocol unit's entry point, beside the same work
// done locally: 100,000 sets of /model/gain (completed to :value, hence a
// "Command" to the data object) against 100,000 "Command" calls made on the
// data object directly. The target is a ratio within 3x; the counter
// "address_growth" (new entries of the address table over the run) should
// be 0. Values alternate, so that a repetition filter lets every one
// through. A set to /bank/* matching 100 data objects reports the cost per
// matched node, beside 100 direct "Command" calls.
// BM_RemoteSetRatio and BM_RemoteWildcardSetRatio time both sides in
// alternating batches in one run (VVAlternatingRounds.h), so that load on the
// machine shifts both alike: "remote_ns" and "reference_ns" per set (per node
// for the wildcard) and "ratio" the median of the rounds' quotients with
// their range. BM_RemoteSet and BM_RemoteWildcardSet time the remote side
// alone, for "address_growth" and the cost per set or node. Run (Release build), the figures
// being the medians:
//   build/bin/VVRemoteSetBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "VVAddressTable.h"
#include "VVAlternatingRounds.h"
#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVBenchRequire.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVObject.h"
#include "VVProtocol.h"
#include "VVSilentProtocol.h"
#include "VVValue.h"

namespace {

constexpr int kSets = 100000;
constexpr int kBankSize = 100;

/// A unit with no transport: the entry points are all the benchmark uses.
class BenchProtocol final : public VVSilentProtocol {
public:
    explicit BenchProtocol(const VVValue& arguments) : VVSilentProtocol(arguments) {
        mName = VVSymbol("BenchProtocol");
        mSet = true;
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new BenchProtocol(arguments);
    }
};

/// A data object of the library when it has one; otherwise a stand-in whose
/// "Command" stores the value (the benchmark then measures the road, not a
/// data object's work, and says so in its label).
class BenchData final : public VVObjectBase {
public:
    explicit BenchData(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage(VVSymbol("Command"), &BenchData::command));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new BenchData(arguments);
    }

private:
    VVErr command(const VVValue& input, VVValue&) {
        mValue = input;
        return kVVErrNone;
    }
    VVValue mValue;
};

/// Manager, local application "A", a running unit serving "B", and the data
/// objects at /model/gain and /bank/p0 ... /bank/p99.
struct Setup {
    VVObject manager;
    VVObject unitHandle;
    VVProtocol* unit = nullptr;
    VVObject gain;
    std::vector<VVObject> bank;
    bool standIn = false;

    Setup() {
        VVModularInit(nullptr, false);
        standIn = vvEnvironment->isClassRegistered(kVVSym_Data) != kVVErrNone;
        if (standIn)
            VVBenchRequire(VVClassRegister(kVVSym_Data, "bench", &BenchData::instantiate));
        VVBenchRequire(
            VVClassRegister(VVSymbol("BenchProtocol"), "protocol", &BenchProtocol::instantiate));
        manager = VVObject(VVSymbol("ApplicationManager"));
        VVValue out;
        VVBenchRequire(
            manager.send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("A")), out));
        const VVObject local = static_cast<VVObject>(out[0]);
        VVBenchRequire(
            manager.send(VVSymbol("ProtocolInstantiate"), VVValue(VVSymbol("BenchProtocol")), out));
        unitHandle = static_cast<VVObject>(out[0]);
        unit = dynamic_cast<VVProtocol*>(unitHandle.instance());
        VVBenchRequire(manager.send(VVSymbol("ProtocolRun"), VVValue(), out));
        gain = make(local, "/model/gain");
        for (int i = 0; i < kBankSize; ++i)
            bank.push_back(make(local, ("/bank/p" + std::to_string(i)).c_str()));
    }
    static VVObject make(const VVObject& local, const char* address) {
        VVObject data(kVVSym_Data, VVValue(VVSymbol("parameter")));
        VVValue out;
        VVBenchRequire(
            local.send(VVSymbol("ObjectRegister"), VVValue(VVSymbol(address), data), out));
        return data;
    }
};

Setup& setup() {
    static Setup* sSetup = new Setup; // lives for the run, as the libraries' tables do
    return *sSetup;
}

void label(benchmark::State& state) {
    state.SetLabel(setup().standIn ? "stand-in data object" : "library data object");
}

void BM_RemoteSet(benchmark::State& state) {
    Setup& s = setup();
    const VVSymbol from("B");
    const VVAddress address("/model/gain");
    const VVValue values[2] = {VVValue(0.5), VVValue(0.25)};
    const std::size_t addressesBefore = gVVAddressTable.entryCount();
    for (auto _ : state)
        for (int i = 0; i < kSets; ++i) {
            const VVValue& value = values[i & 1];
            benchmark::DoNotOptimize(&value);
            benchmark::DoNotOptimize(s.unit->ReceiveSetRequest(from, address, value));
        }
    state.counters["address_growth"] =
        static_cast<double>(gVVAddressTable.entryCount() - addressesBefore);
    state.counters["per_set"] = benchmark::Counter(
        kSets, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    label(state);
}

void BM_RemoteWildcardSet(benchmark::State& state) {
    Setup& s = setup();
    const VVSymbol from("B");
    const VVAddress address("/bank/*:value");
    const VVValue values[2] = {VVValue(0.5), VVValue(0.25)};
    bool odd = false;
    for (auto _ : state) {
        const VVValue& value = values[odd = !odd];
        benchmark::DoNotOptimize(&value);
        benchmark::DoNotOptimize(s.unit->ReceiveSetRequest(from, address, value));
    }
    state.counters["per_node"] = benchmark::Counter(
        kBankSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    label(state);
}

/// Times remote and reference (each doing calls sets per call) alternately
/// (VVAlternatingRounds.h) and reports both per set, and the median and
/// range of the rounds' ratios.
template <class Remote, class Reference>
void timeAlternately(benchmark::State& state, int calls, Remote remote, Reference reference) {
    VVAlternatingRounds(state, 1, "remote").run(remote, reference);
    for (const char* name : {"remote_ns", "reference_ns"})
        if (state.counters.count(name) != 0)
            state.counters[name].value /= calls;
    label(state);
}

constexpr int kBatch = 64;

void BM_RemoteSetRatio(benchmark::State& state) {
    Setup& s = setup();
    const VVSymbol from("B");
    const VVAddress address("/model/gain");
    const VVSymbol command("Command");
    const VVValue values[2] = {VVValue(0.5), VVValue(0.25)};
    timeAlternately(
        state, kBatch,
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                const VVValue& value = values[i & 1];
                benchmark::DoNotOptimize(&value);
                benchmark::DoNotOptimize(s.unit->ReceiveSetRequest(from, address, value));
            }
        },
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                const VVValue& value = values[i & 1];
                benchmark::DoNotOptimize(&value);
                VVValue out;
                benchmark::DoNotOptimize(s.gain.send(command, value, out));
                benchmark::ClobberMemory();
            }
        });
}

void BM_RemoteWildcardSetRatio(benchmark::State& state) {
    Setup& s = setup();
    const VVSymbol from("B");
    const VVAddress address("/bank/*:value");
    const VVSymbol command("Command");
    const VVValue values[2] = {VVValue(0.5), VVValue(0.25)};
    bool odd = false;
    timeAlternately(
        state, kBankSize,
        [&] {
            const VVValue& value = values[odd = !odd];
            benchmark::DoNotOptimize(&value);
            benchmark::DoNotOptimize(s.unit->ReceiveSetRequest(from, address, value));
        },
        [&] {
            const VVValue& value = values[odd];
            for (const VVObject& data : s.bank) {
                benchmark::DoNotOptimize(&value);
                VVValue out;
                benchmark::DoNotOptimize(data.send(command, value, out));
                benchmark::ClobberMemory();
            }
        });
}

} // namespace

BENCHMARK(BM_RemoteSetRatio)->UseManualTime();
BENCHMARK(BM_RemoteWildcardSetRatio)->UseManualTime();
BENCHMARK(BM_RemoteSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoteWildcardSet)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
