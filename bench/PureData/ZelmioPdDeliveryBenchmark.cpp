// What a value costs on its way to a Pd external: delivered from another
// thread through the binding's queue, beside the direct call on Pd's thread;
// and ramps on Pd's clock: 1,000 decimal parameters ramping at once, each
// step of each parameter reaching an external, beside a hand-written ramp
// doing the same arithmetic and calls. Runs inside pd (see CMakeLists.txt,
// target zelmio-pd-bench); with the allocation shim preloaded, each
// benchmark also reports the allocations per delivery or per step.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVValue.h"
#include "ZelmioCallbacks.h"
#include "ZelmioInit.h"
#include "ZelmioKit.h"
#include "ZelmioPdAllocations.h"
#include "ZelmioPdQueue.h"
#include "m_pd.h"
extern "C" {
#include "s_stuff.h" // sched_tick: Pd declares it without C linkage for C++
}

namespace {

/// A kit external whose "return_value" adds up what it receives, so the
/// calls cannot be folded away and cost what an external's method costs.
struct Sink {
    t_eobj object;
    double sum;
    std::uint64_t calls;

    static Sink* create() {
        static t_eclass* sClass = [] {
            t_eclass* c = eclass_new("zelmio_bench_sink", reinterpret_cast<t_newmethod>(&create),
                                     nullptr, sizeof(Sink), CLASS_NOINLET, A_NULL);
            class_addmethod(c->c_class, reinterpret_cast<t_method>(&receive),
                            gensym("return_value"), A_GIMME, A_NULL);
            return c;
        }();
        auto* sink = static_cast<Sink*>(eobj_new(sClass));
        sink->sum = 0;
        sink->calls = 0;
        return sink;
    }
    void destroy() { pd_free(&object.o_obj.ob_pd); }

    static void receive(Sink* self, t_symbol*, int argc, t_atom* argv) {
        for (int i = 0; i < argc; ++i)
            self->sum += atom_getfloat(&argv[i]);
        ++self->calls;
    }
};

VVValue valueOf(std::int64_t elements) {
    VVValue value;
    for (std::int64_t i = 0; i < elements; ++i)
        value.append(0.25 * static_cast<double>(i + 1));
    return value;
}

constexpr int kBatch = 1000;

/// Another thread calls back into the sink 1,000 times, then Pd's thread
/// drains the queue: one iteration is one batch, both sides in turn (so the
/// time is the cost of posting and of running, not of the two fighting over
/// the queue's lock), and the time per item is the time per delivery.
void BM_DeliveryFromAnotherThread(benchmark::State& state) {
    Sink* sink = Sink::create();
    ZelmioPdQueue& queue = ZelmioPdQueue::instance();
    const VVValue data = valueOf(state.range(0));
    const VVValue baton(static_cast<void*>(sink));
    std::atomic<int> batches{0}; ///< asked for by Pd's thread
    std::atomic<int> posted{0};  ///< made by the other thread
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        for (int done = 0;;) {
            while (batches.load() == done && !stop.load())
                ; // spin: a sleep would be timed too
            if (stop.load())
                return;
            for (int i = 0; i < kBatch; ++i)
                (void)zelmio_callback_return_value(baton, data);
            posted.store(++done);
        }
    });
    auto oneBatch = [&] {
        const int batch = batches.fetch_add(1) + 1;
        while (posted.load() != batch)
            ;
        return queue.drain();
    };
    oneBatch(); // warm: the ring and the batch have their room
    std::uint64_t delivered = 0;
    ZelmioPdAllocations allocations(state);
    for (auto _ : state)
        delivered += oneBatch();
    allocations.finish(static_cast<double>(delivered));
    stop = true;
    producer.join();
    benchmark::DoNotOptimize(sink->sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(delivered));
    if (delivered != static_cast<std::uint64_t>(state.iterations()) * kBatch)
        state.SkipWithError("a delivery was lost");
    sink->destroy();
}

/// The same callback made on Pd's thread: it calls the sink at once.
void BM_DeliveryOnPdsThreadReference(benchmark::State& state) {
    Sink* sink = Sink::create();
    const VVValue data = valueOf(state.range(0));
    const VVValue baton(static_cast<void*>(sink));
    ZelmioPdAllocations allocations(state);
    for (auto _ : state)
        (void)zelmio_callback_return_value(baton, data);
    allocations.finish(static_cast<double>(state.iterations()));
    benchmark::DoNotOptimize(sink->sum);
    state.SetItemsProcessed(state.iterations());
    sink->destroy();
}

constexpr int kParameters = 1000;
constexpr double kStepMilliseconds = 10.0; // the Pd clock's default granularity

/// Runs Pd's scheduler until ms of logical time have passed.
void advancePd(double ms) {
    const double start = clock_getlogicaltime();
    while (clock_gettimesince(start) < ms)
        sched_tick();
}

/// 1,000 decimal parameters with the default drive (Pd's clock) ramping at
/// once over a very long time, each output going to a sink through the
/// binding's callback. One iteration is 10 ms of Pd's time: one step of
/// each parameter. The time per item is the time per step per parameter.
void BM_ParametersRampingOnPdsClock(benchmark::State& state) {
    Sink* sink = Sink::create();
    std::vector<VVObject> parameters;
    parameters.reserve(kParameters);
    for (int i = 0; i < kParameters; ++i) {
        VVObject data(kVVSym_Data, VVValue(VVSymbol("parameter")));
        VVObjectBase& object = *data.instance();
        (void)object.setAttributeValue(VVSymbol("type"), VVValue(VVSymbol("decimal")));
        (void)object.setAttributeValue(kVVSym_function,
            VVValue(reinterpret_cast<void*>(&zelmio_callback_return_value)));
        (void)object.setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(sink)));
        VVValue output;
        (void)data.send(kVVSym_Command, VVValue(0.0), output);
        (void)data.send(kVVSym_Command, VVValue(1.0, kVVSym_ramp, 1.0e9), output);
        parameters.push_back(std::move(data));
    }
    advancePd(kStepMilliseconds); // the first steps, out of the count
    const std::uint64_t callsBefore = sink->calls;
    ZelmioPdAllocations allocations(state);
    for (auto _ : state)
        advancePd(kStepMilliseconds);
    const std::uint64_t steps = sink->calls - callsBefore;
    allocations.finish(static_cast<double>(steps));
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
    state.counters["steps per iteration"] =
        state.iterations() ? static_cast<double>(steps) / static_cast<double>(state.iterations())
                           : 0.0;
    parameters.clear();
    sink->destroy();
}

/// The same work by hand: 1,000 ramps of a start, a target and a date,
/// stepped every 10 ms of Pd's time from one Pd clock, each new value
/// handed to the sink's method as one float atom.
struct HandRamp {
    double start = 0, target = 1, date = 0, duration = 1.0e9;
};
struct HandRamps {
    std::vector<HandRamp> ramps{kParameters};
    Sink* sink = nullptr;
    t_clock* clock = nullptr;
    static void step(HandRamps* self) {
        for (HandRamp& ramp : self->ramps) {
            ramp.date += kStepMilliseconds;
            t_atom atom;
            SETFLOAT(&atom, static_cast<t_float>(ramp.start + (ramp.target - ramp.start) *
                                                                 ramp.date / ramp.duration));
            Sink::receive(self->sink, &s_float, 1, &atom);
        }
        clock_delay(self->clock, kStepMilliseconds);
    }
};

void BM_ParametersRampingByHandReference(benchmark::State& state) {
    HandRamps hand;
    hand.sink = Sink::create();
    hand.clock = clock_new(&hand, reinterpret_cast<t_method>(&HandRamps::step));
    clock_delay(hand.clock, kStepMilliseconds);
    advancePd(kStepMilliseconds);
    const std::uint64_t callsBefore = hand.sink->calls;
    ZelmioPdAllocations allocations(state);
    for (auto _ : state)
        advancePd(kStepMilliseconds);
    const std::uint64_t steps = hand.sink->calls - callsBefore;
    allocations.finish(static_cast<double>(steps));
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
    clock_free(hand.clock);
    benchmark::DoNotOptimize(hand.sink->sum);
    hand.sink->destroy();
}

BENCHMARK(BM_DeliveryFromAnotherThread)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeliveryOnPdsThreadReference)->Arg(1)->Arg(4);
BENCHMARK(BM_ParametersRampingOnPdsClock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParametersRampingByHandReference)->Unit(benchmark::kMicrosecond);

} // namespace

extern "C" __attribute__((visibility("default"))) void zelmio_delivery_bench_setup() {
    zelmio_init();
    int argc = 1;
    char name[] = "pd";
    char* argv[] = {name, nullptr};
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    std::exit(0);
}
