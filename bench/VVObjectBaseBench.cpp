// Message dispatch, attribute access and observer delivery of the object
// base, each beside a reference loop doing the same work without the
// framework. The counter "allocs/iter" counts heap allocations per iteration
// (the dispatch paths must show 0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <unordered_map>
#include <vector>

#include "VVAllocationCounter.h"
#include "VVBenchRequire.h"
#include "VVEnvironment.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

class Gain : public VVObjectBase {
public:
    explicit Gain(const VVValue& arguments) : VVObjectBase(arguments) {
        // A few neighbours, so the lookups walk a realistic table.
        checkSetUp(registerAttribute("gain", kVVDataTypeFloat64, &mGain));
        checkSetUp(registerAttribute("bypass", kVVDataTypeBoolean, &mBypass));
        checkSetUp(registerAttribute("mute", kVVDataTypeBoolean, &mMute));
        checkSetUp(registerAttribute("channels", kVVDataTypeUInt16, &mChannels));
        checkSetUp(registerMessage("setGain", &Gain::setGain));
        checkSetUp(registerMessage("reset", &Gain::reset));
        checkSetUp(registerMessage("changed", &Gain::changed));
        checkSetUp(registerMessage("clear", &Gain::reset));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Gain(arguments); }

    VVErr setGain(const VVValue& input, VVValue&) {
        mGain = input[0].as<double>();
        return kVVErrNone;
    }
    VVErr reset() {
        mGain = 0;
        return kVVErrNone;
    }
    VVErr changed(const VVValue& input, VVValue&) {
        mGain += input[0].as<double>();
        return kVVErrNone;
    }

    double mGain = 0;
    bool mBypass = false;
    bool mMute = false;
    std::uint16_t mChannels = 2;
};

void ensureEnvironment() {
    if (!vvEnvironment) {
        vvEnvironment = new VVEnvironment(VVValue());
        VVBenchRequire(VVClassRegister("bench.gain", "bench", &Gain::instantiate));
    }
}

const VVSymbol kSetGain("setGain");
const VVSymbol kGain("gain");
const VVSymbol kChanged("changed");

//==============================================================================
// Message by name with one float64.

void BM_SendMessageFloat64(benchmark::State& state) {
    ensureEnvironment();
    VVObject object("bench.gain");
    VVObjectBase* instance = object.instance();
    VVValue input(0.5);
    VVValue output;
    {
        VVAllocationCounter count(state, "allocs/iter");
        for (auto _ : state) {
            VVErr err = instance->sendMessage(kSetGain, input, output);
            benchmark::DoNotOptimize(err);
        }
    }
    benchmark::DoNotOptimize(static_cast<Gain*>(instance)->mGain);
}
BENCHMARK(BM_SendMessageFloat64);

/// The same: look the name up in a map of std::function and call it.
void BM_SendMessageFloat64Reference(benchmark::State& state) {
    double gain = 0;
    std::unordered_map<void*, std::function<VVErr(const VVValue&, VVValue&)>> messages;
    for (const char* name : {"setGain", "reset", "changed", "clear"})
        messages[VVSymbol(name).base()] = [&gain](const VVValue& input, VVValue&) {
            gain = input[0].as<double>();
            return kVVErrNone;
        };
    VVValue input(0.5);
    VVValue output;
    {
        VVAllocationCounter count(state, "allocs/iter");
        for (auto _ : state) {
            const auto found = messages.find(kSetGain.base());
            VVErr err =
                found == messages.end() ? kVVErrMessageNotFound : found->second(input, output);
            benchmark::DoNotOptimize(err);
        }
    }
    benchmark::DoNotOptimize(gain);
}
BENCHMARK(BM_SendMessageFloat64Reference);

//==============================================================================
// A float64 attribute.

void BM_SetAttributeFloat64(benchmark::State& state) {
    ensureEnvironment();
    VVObject object("bench.gain");
    VVObjectBase* instance = object.instance();
    VVValue value(0.25);
    {
        VVAllocationCounter count(state, "allocs/iter");
        for (auto _ : state) {
            VVErr err = instance->setAttributeValue(kGain, value);
            benchmark::DoNotOptimize(err);
        }
    }
    benchmark::DoNotOptimize(static_cast<Gain*>(instance)->mGain);
}
BENCHMARK(BM_SetAttributeFloat64);

void BM_SetAttributeFloat64Reference(benchmark::State& state) {
    double gain = 0;
    std::unordered_map<void*, std::function<VVErr(const VVValue&)>> setters;
    for (const char* name : {"gain", "bypass", "mute", "channels"})
        setters[VVSymbol(name).base()] = [&gain](const VVValue& value) {
            gain = value.empty() ? 0.0 : value[0].as<double>();
            return kVVErrNone;
        };
    VVValue value(0.25);
    {
        VVAllocationCounter count(state, "allocs/iter");
        for (auto _ : state) {
            const auto found = setters.find(kGain.base());
            VVErr err = found == setters.end() ? kVVErrAttributeNotFound : found->second(value);
            benchmark::DoNotOptimize(err);
        }
    }
    benchmark::DoNotOptimize(gain);
}
BENCHMARK(BM_SetAttributeFloat64Reference);

void BM_GetAttributeFloat64(benchmark::State& state) {
    ensureEnvironment();
    VVObject object("bench.gain");
    VVObjectBase* instance = object.instance();
    VVValue value;
    {
        VVAllocationCounter count(state, "allocs/iter");
        for (auto _ : state) {
            VVErr err = instance->getAttributeValue(kGain, value);
            benchmark::DoNotOptimize(err);
            benchmark::DoNotOptimize(value);
        }
    }
}
BENCHMARK(BM_GetAttributeFloat64);

void BM_GetAttributeFloat64Reference(benchmark::State& state) {
    double gain = 0.75;
    std::unordered_map<void*, std::function<VVErr(VVValue&)>> getters;
    for (const char* name : {"gain", "bypass", "mute", "channels"})
        getters[VVSymbol(name).base()] = [&gain](VVValue& value) {
            value = gain;
            return kVVErrNone;
        };
    VVValue value;
    {
        VVAllocationCounter count(state, "allocs/iter");
        for (auto _ : state) {
            const auto found = getters.find(kGain.base());
            VVErr err = found == getters.end() ? kVVErrAttributeNotFound : found->second(value);
            benchmark::DoNotOptimize(err);
            benchmark::DoNotOptimize(value);
        }
    }
}
BENCHMARK(BM_GetAttributeFloat64Reference);

//==============================================================================
// Observer delivery to 100 observers.

constexpr int kObserverCount = 100;

void BM_NotifyObservers(benchmark::State& state) {
    ensureEnvironment();
    VVObject subject("bench.gain");
    std::vector<VVObject> observers;
    for (int i = 0; i < kObserverCount; ++i) {
        observers.emplace_back(VVSymbol("bench.gain"));
        VVBenchRequire(subject.registerObserverForNotifications(observers.back()));
    }
    VVValue value(0.001);
    {
        VVAllocationCounter count(state, "allocs/iter");
        for (auto _ : state) {
            VVErr err = subject.instance()->sendNotification(kChanged, value);
            benchmark::DoNotOptimize(err);
        }
    }
    state.SetItemsProcessed(state.iterations() * kObserverCount);
}
BENCHMARK(BM_NotifyObservers);

/// The same: a plain loop sending the message to each observer.
void BM_NotifyObserversReference(benchmark::State& state) {
    ensureEnvironment();
    std::vector<VVObject> observers;
    for (int i = 0; i < kObserverCount; ++i)
        observers.emplace_back(VVSymbol("bench.gain"));
    VVValue value(0.001);
    VVValue output;
    {
        VVAllocationCounter count(state, "allocs/iter");
        for (auto _ : state) {
            for (const VVObject& observer : observers)
                if (observer.valid())
                    benchmark::DoNotOptimize(
                        observer.instance()->sendMessage(kChanged, value, output));
        }
    }
    state.SetItemsProcessed(state.iterations() * kObserverCount);
}
BENCHMARK(BM_NotifyObserversReference);

//==============================================================================
// A handle copy: one reference taken and given back.

void BM_CopyHandle(benchmark::State& state) {
    ensureEnvironment();
    VVObject object("bench.gain");
    for (auto _ : state) {
        VVObject copy(object);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyHandle);

void BM_CopyHandleReference(benchmark::State& state) {
    std::atomic<std::uint32_t> count{1};
    for (auto _ : state) {
        count.fetch_add(1, std::memory_order_relaxed);
        benchmark::DoNotOptimize(count);
        count.fetch_sub(1, std::memory_order_acq_rel);
    }
}
BENCHMARK(BM_CopyHandleReference);

} // namespace

BENCHMARK_MAIN();
