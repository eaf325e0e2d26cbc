// Remote sets through a protocol unit's entry point, beside the same work
// done locally: 100,000 sets of /model/gain (completed to :value, hence a
// "Command" to the data object) against 100,000 "Command" calls made on the
// data object directly. The target is a ratio within 3x; the counter
// "address_growth" (new entries of the address table over the run) should
// be 0. Values alternate, so that a repetition filter lets every one
// through. A set to /bank/* matching 100 data objects reports the cost per
// matched node, beside 100 direct "Command" calls.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "VVAddressTable.h"
#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVObject.h"
#include "VVProtocol.h"
#include "VVValue.h"

namespace {

constexpr int kSets = 100000;
constexpr int kBankSize = 100;

/// A unit with no transport: the entry points are all the benchmark uses.
class BenchProtocol final : public VVProtocol {
public:
    explicit BenchProtocol(const VVValue& arguments) : VVProtocol(arguments) {
        mName = VVSymbol("BenchProtocol");
        mSet = true;
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new BenchProtocol(arguments);
    }
    VVErr Scan(const VVValue&, VVValue&) override { return kVVErrNone; }
    VVErr Run(const VVValue&, VVValue&) override {
        mRunning = true;
        return kVVErrNone;
    }
    VVErr Stop(const VVValue&, VVValue&) override {
        mRunning = false;
        return kVVErrNone;
    }
    VVErr EmitDiscoverRequest(VVSymbol, VVAddress, VVSymbol&, VVValue&, VVValue&,
                              VVProtocolTryCount) override {
        return kVVErrNone;
    }
    VVErr EmitDiscoverAllRequest(VVSymbol, VVAddress, VVProtocolTryCount) override {
        return kVVErrNone;
    }
    VVErr EmitGetRequest(VVSymbol, VVAddress, VVValue&, VVProtocolTryCount) override {
        return kVVErrNone;
    }
    VVErr EmitSetRequest(VVSymbol, VVAddress, const VVValue&, VVProtocolTryCount) override {
        return kVVErrNone;
    }
    VVErr EmitListenRequest(VVSymbol, VVAddress, bool, VVProtocolTryCount) override {
        return kVVErrNone;
    }
    VVErr EmitDiscoverAnswer(VVSymbol, VVAddress, VVSymbol&, VVValue&, VVValue&, VVErr) override {
        return kVVErrNone;
    }
    VVErr EmitDiscoverAllAnswer(VVSymbol, VVAddress, VVNode*, VVErr) override { return kVVErrNone; }
    VVErr EmitGetAnswer(VVSymbol, VVAddress, const VVValue&, VVErr) override { return kVVErrNone; }
    VVErr EmitListenAnswer(VVSymbol, VVAddress, const VVValue&, VVErr) override {
        return kVVErrNone;
    }
};

/// A data object of the library when it has one; otherwise a stand-in whose
/// "Command" stores the value (the benchmark then measures the road, not a
/// data object's work, and says so in its label).
class BenchData final : public VVObjectBase {
public:
    explicit BenchData(const VVValue& arguments) : VVObjectBase(arguments) {
        registerMessage(VVSymbol("Command"), &BenchData::command);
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
            VVClassRegister(kVVSym_Data, "bench", &BenchData::instantiate);
        VVClassRegister(VVSymbol("BenchProtocol"), "protocol", &BenchProtocol::instantiate);
        manager = VVObject(VVSymbol("ApplicationManager"));
        VVValue out;
        manager.send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("A")), out);
        const VVObject local = static_cast<VVObject>(out[0]);
        manager.send(VVSymbol("ProtocolInstantiate"), VVValue(VVSymbol("BenchProtocol")), out);
        unitHandle = static_cast<VVObject>(out[0]);
        unit = dynamic_cast<VVProtocol*>(unitHandle.instance());
        manager.send(VVSymbol("ProtocolRun"), VVValue(), out);
        gain = make(local, "/model/gain");
        for (int i = 0; i < kBankSize; ++i)
            bank.push_back(make(local, ("/bank/p" + std::to_string(i)).c_str()));
    }
    static VVObject make(const VVObject& local, const char* address) {
        VVObject data(kVVSym_Data, VVValue(VVSymbol("parameter")));
        VVValue out;
        local.send(VVSymbol("ObjectRegister"), VVValue(VVSymbol(address), data), out);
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

void BM_RemoteSetReference(benchmark::State& state) {
    Setup& s = setup();
    const VVSymbol command("Command");
    const VVValue values[2] = {VVValue(0.5), VVValue(0.25)};
    for (auto _ : state)
        for (int i = 0; i < kSets; ++i) {
            const VVValue& value = values[i & 1];
            benchmark::DoNotOptimize(&value);
            VVValue out;
            benchmark::DoNotOptimize(s.gain.send(command, value, out));
            benchmark::ClobberMemory();
        }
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

void BM_RemoteWildcardSetReference(benchmark::State& state) {
    Setup& s = setup();
    const VVSymbol command("Command");
    const VVValue values[2] = {VVValue(0.5), VVValue(0.25)};
    bool odd = false;
    for (auto _ : state) {
        const VVValue& value = values[odd = !odd];
        for (const VVObject& data : s.bank) {
            benchmark::DoNotOptimize(&value);
            VVValue out;
            benchmark::DoNotOptimize(data.send(command, value, out));
            benchmark::ClobberMemory();
        }
    }
    state.counters["per_node"] = benchmark::Counter(
        kBankSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    label(state);
}

} // namespace

BENCHMARK(BM_RemoteSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoteSetReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoteWildcardSet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoteWildcardSetReference)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
