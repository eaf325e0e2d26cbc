// Heap held per object instance. The replaced global operator new adds up the
// usable size of every live block, so the live heap can be read before and after making a
// batch of instances; "heap_bytes" is the live heap a batch of kBatch
// instances adds, divided by kBatch (the first instance of a class, which may
// build what its class shares, is made before the count starts and reported
// apart as "first_bytes"). "sizeof" is the size of the object itself, which
// is part of heap_bytes (each instance is one heap block); "beyond_members" is
// heap_bytes minus sizeof (the object's block may hold a few bytes more than
// sizeof, counted here on the side of the heap): what the object keeps on the heap besides its own
// members.
//
// The reference is a plain object with the same members whose names are
// resolved through one static table per class (the best plain means): its
// beyond_members is 0.
//
// Target: the object with 20 attributes and 10 messages keeps at most 2 KB
// beyond its members. Two more rows show what copy-on-write costs an instance
// that hands one record out (findAttribute) or has one observed. The first
// instance of a class builds the tables its class shares ("first_bytes").
//
// Run (Release build): build/bin/VVObjectMemoryBench
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "VVAttribute.h"
#include "VVDCBlock.h"
#include "VVDSP.h"
#include "VVDelay.h"
#include "VVEnvironment.h"
#include "VVMixer.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVOperator.h"
#include "VVSymbol.h"
#include "VVValue.h"

// Live heap bytes: the usable size of every live block.
#define ZELMIO_ALLOCATION_HOOK_LIVE_BYTES
#include "VVAllocationHook.h"
#include "VVBenchRequire.h"

namespace {

constexpr int kBatch = 200;

std::int64_t liveBytes() {
    return vvLiveHeapBytes.load(std::memory_order_relaxed);
}

//==============================================================================
/// 20 attributes (numbers with default accessors, some with a property) and
/// 10 messages, the shape of a typical parameterised module.
class Module : public VVObjectBase {
public:
    explicit Module(const VVValue& arguments) : VVObjectBase(arguments) {
        for (int i = 0; i < kAttributes; ++i) {
            checkSetUp(registerAttribute(attributeNames()[i], kVVDataTypeFloat64, &mParameters[i]));
            if (i % 4 == 0)
                checkSetUp(registerAttributeProperty(attributeNames()[i], VVSymbol("range"),
                                                     range(), &VVAttribute::getRange,
                                                     &VVAttribute::setRange));
        }
        for (int i = 0; i < kMessages; ++i)
            checkSetUp(registerMessage(messageNames()[i], &Module::bang));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Module(arguments); }

    VVErr bang(const VVValue&, VVValue&) {
        ++mBangs;
        return kVVErrNone;
    }

    static const VVValue& range() {
        static const VVValue value = [] {
            VVValue made(0.0);
            made.append(10.0);
            return made;
        }();
        return value;
    }

    static constexpr int kAttributes = 20;
    static constexpr int kMessages = 10;

    static const std::vector<VVSymbol>& attributeNames() {
        static const std::vector<VVSymbol> names = [] {
            std::vector<VVSymbol> made;
            for (int i = 0; i < kAttributes; ++i)
                made.emplace_back(("parameter" + std::to_string(i)).c_str());
            return made;
        }();
        return names;
    }
    static const std::vector<VVSymbol>& messageNames() {
        static const std::vector<VVSymbol> names = [] {
            std::vector<VVSymbol> made;
            for (int i = 0; i < kMessages; ++i)
                made.emplace_back(("message" + std::to_string(i)).c_str());
            return made;
        }();
        return names;
    }

private:
    double mParameters[kAttributes] = {};
    long mBangs = 0;
};

/// The reference: the same members, names resolved through one static table
/// shared by every instance.
struct PlainModule {
    double parameters[Module::kAttributes] = {};
    long bangs = 0;
    static double PlainModule::*const* table() {
        static double PlainModule::*const entries[1] = {nullptr};
        return entries;
    }
};

void start() {
    static const bool started = [] {
        VVDSPInit(nullptr);
        VVBenchRequire(VVClassRegister("bench.module", "bench", &Module::instantiate));
        return true;
    }();
    (void)started;
}

/// What each instance of a batch undergoes once made (nothing, by default).
using Treatment = void (*)(VVObjectBase& object);

/// Makes kBatch instances of name (each treated once made), reports the live
/// heap they add.
void measure(benchmark::State& state, const char* className, std::size_t objectSize,
             Treatment treat = nullptr) {
    start();
    const VVSymbol name(className);
    std::vector<VVObjectBase*> objects(kBatch + 1, nullptr);
    double perInstance = 0;
    double first = 0;
    const auto make = [&](VVObjectBase*& object) {
        VVBenchRequire(VVObjectBaseInstantiate(name, &object, VVValue()));
        if (treat && object)
            treat(*object);
    };
    for (auto _ : state) {
        const std::int64_t beforeFirst = liveBytes();
        make(objects[0]);
        const std::int64_t before = liveBytes();
        for (int i = 1; i <= kBatch; ++i)
            make(objects[i]);
        const std::int64_t after = liveBytes();
        first = static_cast<double>(before - beforeFirst);
        perInstance = static_cast<double>(after - before) / kBatch;
        for (VVObjectBase*& object : objects)
            benchmark::DoNotOptimize(VVObjectBaseRelease(&object));
    }
    state.counters["heap_bytes"] = perInstance;
    state.counters["first_bytes"] = first;
    state.counters["sizeof"] = static_cast<double>(objectSize);
    state.counters["beyond_members"] = perInstance - static_cast<double>(objectSize);
}

void BM_Module(benchmark::State& state) {
    measure(state, "bench.module", sizeof(Module));
}
BENCHMARK(BM_Module)->Iterations(3);

/// An instance that handed one of its records out (findAttribute): it keeps
/// a table of its own, sharing every record but that one.
void BM_ModuleWithOneOwnRecord(benchmark::State& state) {
    measure(state, "bench.module", sizeof(Module), [](VVObjectBase& object) {
        VVAttribute* record = nullptr;
        if (object.findAttribute(Module::attributeNames()[3], &record) == kVVErrNone)
            benchmark::DoNotOptimize(record);
    });
}
BENCHMARK(BM_ModuleWithOneOwnRecord)->Iterations(3);

/// An instance one of whose records is observed: the record's own observer
/// list comes on top.
void BM_ModuleWithOneObservedRecord(benchmark::State& state) {
    measure(state, "bench.module", sizeof(Module), [](VVObjectBase& object) {
        static VVObject* const sObserver = new VVObject("bench.module");
        VVAttribute* record = nullptr;
        if (object.findAttribute(Module::attributeNames()[3], &record) == kVVErrNone)
            VVBenchRequire(record->registerObserverForNotifications(*sObserver));
    });
}
BENCHMARK(BM_ModuleWithOneObservedRecord)->Iterations(3);

void BM_PlainModuleReference(benchmark::State& state) {
    std::vector<PlainModule*> objects(kBatch, nullptr);
    double perInstance = 0;
    for (auto _ : state) {
        const std::int64_t before = liveBytes();
        for (PlainModule*& object : objects) {
            object = new PlainModule;
            benchmark::DoNotOptimize(object);
        }
        const std::int64_t after = liveBytes();
        benchmark::DoNotOptimize(PlainModule::table());
        perInstance = static_cast<double>(after - before) / kBatch;
        for (PlainModule*& object : objects)
            delete object;
    }
    state.counters["heap_bytes"] = perInstance;
    state.counters["sizeof"] = static_cast<double>(sizeof(PlainModule));
    state.counters["beyond_members"] = perInstance - static_cast<double>(sizeof(PlainModule));
}
BENCHMARK(BM_PlainModuleReference)->Iterations(3);

/// The audio processors, made with no arguments (their defaults).
void BM_DCBlock(benchmark::State& state) {
    measure(state, "dcblock", sizeof(VVDCBlock));
}
BENCHMARK(BM_DCBlock)->Iterations(3);

void BM_Operator(benchmark::State& state) {
    measure(state, "operator", sizeof(VVOperator));
}
BENCHMARK(BM_Operator)->Iterations(3);

void BM_Delay(benchmark::State& state) {
    measure(state, "delay", sizeof(VVDelay));
}
BENCHMARK(BM_Delay)->Iterations(3);

void BM_Mixer(benchmark::State& state) {
    measure(state, "mixer", sizeof(VVMixer));
}
BENCHMARK(BM_Mixer)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
