// Message dispatch, attribute access and observer delivery of the object
// base, each beside a reference loop doing the same work without the
// framework, the two alternating in batches of kBatch calls
// (VVAlternatingRounds.h): "object_ns" one call, "reference_ns" one by hand,
// "ratio" the median of the rounds' quotients with their range. The counter
// "allocs/iter" counts heap allocations per call of the framework's side,
// over 1000 calls outside the timed loop (the dispatch paths must show 0).

#include <benchmark/benchmark.h>

#include "VVAlternatingRounds.h"
#include "VVBenchRequire.h"

#include <atomic>
#include <functional>
#include <unordered_map>
#include <vector>

#include "VVAllocationCounter.h"
#include "VVEnvironment.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// Calls per timed batch of each side (VVAlternatingRounds.h).
constexpr int kBatch = 16;

// The object under test: four attributes bound straight to members and four messages with tiny
// handlers, so that a timed call is mostly the cost of getting to the handler or the member.
class Gain : public VVObjectBase {
public:
    explicit Gain(const VVValue& arguments) : VVObjectBase(arguments) {
        // A few neighbours, so the lookups walk a realistic table.
        VVBenchRequire(registerAttribute("gain", kVVDataTypeFloat64, &mGain));
        VVBenchRequire(registerAttribute("bypass", kVVDataTypeBoolean, &mBypass));
        VVBenchRequire(registerAttribute("mute", kVVDataTypeBoolean, &mMute));
        VVBenchRequire(registerAttribute("channels", kVVDataTypeUInt16, &mChannels));
        VVBenchRequire(registerMessage("setGain", &Gain::setGain));
        VVBenchRequire(registerMessage("reset", &Gain::reset));
        VVBenchRequire(registerMessage("changed", &Gain::changed));
        // A second name for the same handler brings the table to four messages, matching the four
        // entries of the reference map in BM_SendMessageFloat64.
        VVBenchRequire(registerMessage("clear", &Gain::reset));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Gain(arguments); }

    // Reads input[0] without looking at the size, so the sender must pass at least one element.
    VVErr setGain(const VVValue& input, VVValue&) {
        mGain = input[0].as<double>();
        return kVVErrNone;
    }
    // Takes neither input nor output: registerMessage accepts this shorter form beside the one
    // with two values.
    VVErr reset() {
        mGain = 0;
        return kVVErrNone;
    }
    // Adds where setGain overwrites, so every delivery changes the state: ten deliveries of 0.001
    // to a fresh object leave mGain near 0.01.
    VVErr changed(const VVValue& input, VVValue&) {
        mGain += input[0].as<double>();
        return kVVErrNone;
    }

    // Public, because the benchmarks read it back through a cast once timing is over.
    double mGain = 0;
    bool mBypass = false;
    bool mMute = false;
    std::uint16_t mChannels = 2;
};

// Must run before any "bench.gain" object is made. The class is registered in the same branch that
// creates the environment, so later calls do nothing and the name is not registered twice.
void ensureEnvironment() {
    if (!vvEnvironment) {
        vvEnvironment = new VVEnvironment(VVValue());
        VVBenchRequire(VVClassRegister("bench.gain", "bench", &Gain::instantiate));
    }
}

// Built once at namespace scope, so no timed call pays for turning a string into a symbol.
const VVSymbol kSetGain("setGain");
const VVSymbol kGain("gain");
const VVSymbol kChanged("changed");

/// Counts call's allocations over 1,000 calls, outside the timed loop and
/// reported per call, then hands call to next to be timed.
template <typename Call, typename Next>
void countThenTime(benchmark::State& state, Call& call, Next& next) {
    {
        // The counter lives only in this block and is gone before timing starts. Its 1000 has to
        // match the loop bound, since the figure is per call: one allocation in each call reads as
        // 1.
        VVAllocationCounter count(state, 1000, "allocs/iter");
        for (int k = 0; k < 1000; ++k)
            call();
    }
    // Called from inside this frame, so call and everything it captured by reference in the caller
    // stay alive while they are timed.
    next(call);
}

//==============================================================================
// Message by name with one float64.

void BM_SendMessageFloat64(benchmark::State& state) {
    // Each side sets up its objects, passes its callable to next and tears down only after next
    // returns. The callables capture locals by reference, so returning one instead would leave it
    // dangling.
    auto candidateSide = [&](auto next) {
        ensureEnvironment();
        VVObject object("bench.gain");
        // A plain pointer fetched once, outside the timed call; object must outlive it, being the
        // handle it came from.
        VVObjectBase* instance = object.instance();
        VVValue input(0.5);
        VVValue output;
        {
            auto call = [&] {
                VVErr err = instance->sendMessage(kSetGain, input, output);
                benchmark::DoNotOptimize(err);
            };
            countThenTime(state, call, next);
        }
        // Reading the member after the run keeps the handler's stores observable. The cast holds
        // because the factory registered for this class makes a Gain.
        benchmark::DoNotOptimize(static_cast<Gain*>(instance)->mGain);
    };
    /// The same: look the name up in a map of std::function and call it.
    auto referenceSide = [&](auto next) {
        double gain = 0;
        // Keyed by the symbol's base pointer: the lookup relies on two symbols of the same name
        // sharing one, as kSetGain and the VVSymbol("setGain") built below do.
        std::unordered_map<void*, std::function<VVErr(const VVValue&, VVValue&)>> messages;
        for (const char* name : {"setGain", "reset", "changed", "clear"})
            messages[VVSymbol(name).base()] = [&gain](const VVValue& input, VVValue&) {
                gain = input[0].as<double>();
                return kVVErrNone;
            };
        VVValue input(0.5);
        VVValue output;
        {
            next([&] {
                // The lookup stays inside the timed call, because sendMessage is also handed a
                // name each time.
                const auto found = messages.find(kSetGain.base());
                VVErr err =
                    found == messages.end() ? kVVErrMessageNotFound : found->second(input, output);
                benchmark::DoNotOptimize(err);
            });
        }
        benchmark::DoNotOptimize(gain);
    };
    // Nesting the two sides keeps both sets of objects alive at once, which alternating batches
    // need. The reference is torn down first, then the candidate.
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "object").run(candidate, reference);
        });
    });
}
// Manual time, because the library's own clock would span both sides of the alternation instead of
// one.
BENCHMARK(BM_SendMessageFloat64)->UseManualTime();

//==============================================================================
// A float64 attribute.

void BM_SetAttributeFloat64(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        ensureEnvironment();
        VVObject object("bench.gain");
        VVObjectBase* instance = object.instance();
        VVValue value(0.25);
        {
            auto call = [&] {
                VVErr err = instance->setAttributeValue(kGain, value);
                benchmark::DoNotOptimize(err);
            };
            countThenTime(state, call, next);
        }
        benchmark::DoNotOptimize(static_cast<Gain*>(instance)->mGain);
    };
    auto referenceSide = [&](auto next) {
        double gain = 0;
        std::unordered_map<void*, std::function<VVErr(const VVValue&)>> setters;
        for (const char* name : {"gain", "bypass", "mute", "channels"})
            setters[VVSymbol(name).base()] = [&gain](const VVValue& value) {
                // An empty value sets 0.0. The benchmark passes 0.25, so the test is paid for on
                // each call but value[0] is what gets stored.
                gain = value.empty() ? 0.0 : value[0].as<double>();
                return kVVErrNone;
            };
        VVValue value(0.25);
        {
            next([&] {
                const auto found = setters.find(kGain.base());
                VVErr err = found == setters.end() ? kVVErrAttributeNotFound : found->second(value);
                benchmark::DoNotOptimize(err);
            });
        }
        benchmark::DoNotOptimize(gain);
    };
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "object").run(candidate, reference);
        });
    });
}
BENCHMARK(BM_SetAttributeFloat64)->UseManualTime();

void BM_GetAttributeFloat64(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        ensureEnvironment();
        VVObject object("bench.gain");
        VVObjectBase* instance = object.instance();
        // One value receives every result, so constructing and destroying it is not timed.
        VVValue value;
        {
            auto call = [&] {
                VVErr err = instance->getAttributeValue(kGain, value);
                benchmark::DoNotOptimize(err);
                // The value is the real product of a getter; keeping only err would let the write
                // to it be dropped.
                benchmark::DoNotOptimize(value);
            };
            countThenTime(state, call, next);
        }
    };
    auto referenceSide = [&](auto next) {
        double gain = 0.75;
        std::unordered_map<void*, std::function<VVErr(VVValue&)>> getters;
        for (const char* name : {"gain", "bypass", "mute", "channels"})
            getters[VVSymbol(name).base()] = [&gain](VVValue& value) {
                value = gain;
                return kVVErrNone;
            };
        VVValue value;
        {
            next([&] {
                const auto found = getters.find(kGain.base());
                VVErr err = found == getters.end() ? kVVErrAttributeNotFound : found->second(value);
                benchmark::DoNotOptimize(err);
                benchmark::DoNotOptimize(value);
            });
        }
    };
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "object").run(candidate, reference);
        });
    });
}
BENCHMARK(BM_GetAttributeFloat64)->UseManualTime();

//==============================================================================
// Observer delivery to 100 observers.

constexpr int kObserverCount = 100;

void BM_NotifyObservers(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        ensureEnvironment();
        VVObject subject("bench.gain");
        std::vector<VVObject> observers;
        for (int i = 0; i < kObserverCount; ++i) {
            observers.emplace_back(VVSymbol("bench.gain"));
            VVBenchRequire(subject.registerObserverForNotifications(observers.back()));
        }
        VVValue value(0.001);
        {
            // One call is one notification to all 100 observers, so its time and its allocations
            // cover 100 deliveries.
            auto call = [&] {
                VVErr err = subject.instance()->sendNotification(kChanged, value);
                benchmark::DoNotOptimize(err);
            };
            countThenTime(state, call, next);
        }
        // Set after the run, when iterations() is final. Each iteration counts 16 * 100 = 1600
        // deliveries; the reference side sets the same figure, so it does not matter which side
        // writes last.
        state.SetItemsProcessed(state.iterations() * kBatch * kObserverCount);
    };
    /// The same: a plain loop sending the message to each observer.
    auto referenceSide = [&](auto next) {
        // This side has 100 observers of its own and still uses sendMessage, so the ratio shows
        // what sendNotification costs beyond the sends themselves.
        ensureEnvironment();
        std::vector<VVObject> observers;
        for (int i = 0; i < kObserverCount; ++i)
            observers.emplace_back(VVSymbol("bench.gain"));
        VVValue value(0.001);
        VVValue output;
        {
            next([&] {
                for (const VVObject& observer : observers)
                    if (observer.valid())
                        VVBenchRequire(observer.instance()->sendMessage(kChanged, value, output));
            });
        }
        state.SetItemsProcessed(state.iterations() * kBatch * kObserverCount);
    };
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "object").run(candidate, reference);
        });
    });
}
BENCHMARK(BM_NotifyObservers)->UseManualTime();

//==============================================================================
// A handle copy: one reference taken and given back.

void BM_CopyHandle(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        ensureEnvironment();
        VVObject object("bench.gain");
        // Copy and destruction both fall inside the call, so each one takes a reference and gives
        // it back. Allocations are not counted here: the callable goes straight to next.
        next([&] {
            VVObject copy(object);
            benchmark::DoNotOptimize(copy);
        });
    };
    auto referenceSide = [&](auto next) {
        std::atomic<std::uint32_t> count{1};
        next([&] {
            // The count goes 1, 2, 1 and never reaches zero. Taking a reference needs no ordering;
            // giving one back uses acquire-release, as a shared count must so that the last owner
            // sees the others' writes.
            count.fetch_add(1, std::memory_order_relaxed);
            // Stops the compiler from folding the add and the subtract into nothing.
            benchmark::DoNotOptimize(count);
            count.fetch_sub(1, std::memory_order_acq_rel);
        });
    };
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "object").run(candidate, reference);
        });
    });
}
BENCHMARK(BM_CopyHandle)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
