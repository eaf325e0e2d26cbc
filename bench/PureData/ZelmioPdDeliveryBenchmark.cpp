// What a value costs on its way to a Pd external: delivered from another
// thread through the binding's queue, beside a plain mutex-and-vector
// handoff (and the direct call on Pd's thread); and ramps on Pd's clock:
// 1,000 decimal parameters ramping at once, each step of each parameter
// reaching an external, beside hand-written ramps doing the same arithmetic
// and calls. Candidate and reference alternate round by round in one run
// (VVAlternatingRounds.h), with the median and range of the rounds' ratios.
// Runs inside pd (see CMakeLists.txt, target zelmio-pd-bench); with the
// allocation shim preloaded, each benchmark also reports the allocations per
// delivery or per step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "../VVAlternatingRounds.h"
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

/// Rounds of the timed side run first for the allocation count.
constexpr int kCountedRounds = 100;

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

/// Runs a job on a thread of its own each time Pd's thread asks, spinning
/// between jobs (a sleep or a condition variable would be timed too).
class OtherThread {
public:
    OtherThread() : mThread([this] { loop(); }) {}
    ~OtherThread() {
        mStop = true;
        mThread.join();
    }
    /// Runs job(context) there and waits until it has returned.
    void run(void (*job)(void*), void* context) {
        mJob = job;
        mContext = context;
        const int asked = mAsked.fetch_add(1) + 1;
        while (mDone.load() != asked)
            ;
    }

private:
    void loop() {
        for (int done = 0; !mStop.load();) {
            if (mAsked.load() == done)
                continue;
            mJob(mContext);
            mDone.store(++done);
        }
    }
    std::atomic<int> mAsked{0};
    std::atomic<int> mDone{0};
    std::atomic<bool> mStop{false};
    void (*mJob)(void*) = nullptr;
    void* mContext = nullptr;
    std::thread mThread;
};

constexpr int kBatch = 1000;

/// The same handoff by hand, the plain way an external would write it: the
/// other thread appends fixed records (up to four numbers) to a vector under
/// a mutex; Pd's thread swaps the vector out under the mutex and calls the
/// external's method, found once, with the numbers as float atoms.
struct PlainHandoff {
    struct Record {
        double values[4];
        int count;
    };
    std::mutex mutex;
    std::vector<Record> pending;
    std::vector<Record> taken;
    Sink* sink = nullptr;
    t_gotfn method = nullptr;
    int count = 1;

    PlainHandoff() {
        pending.reserve(kBatch);
        taken.reserve(kBatch);
    }
    static void post(void* context) {
        auto* self = static_cast<PlainHandoff*>(context);
        for (int i = 0; i < kBatch; ++i) {
            Record record{{0.25, 0.5, 0.75, 1.0}, self->count};
            const std::lock_guard lock(self->mutex);
            self->pending.push_back(record);
        }
    }
    void drain() {
        {
            const std::lock_guard lock(mutex);
            taken.swap(pending);
        }
        using Method = void (*)(void*, t_symbol*, int, t_atom*);
        const auto call = reinterpret_cast<Method>(reinterpret_cast<void (*)()>(method));
        for (const Record& record : taken) {
            t_atom atoms[4];
            for (int i = 0; i < record.count; ++i)
                SETFLOAT(&atoms[i], static_cast<t_float>(record.values[i]));
            call(sink, &s_, record.count, atoms);
        }
        taken.clear();
    }
};

/// The binding's road: the other thread calls the return callback.
struct QueuedHandoff {
    VVValue baton;
    VVValue data;
    static void post(void* context) {
        auto* self = static_cast<QueuedHandoff*>(context);
        for (int i = 0; i < kBatch; ++i)
            (void)zelmio_callback_return_value(self->baton, self->data);
    }
};

/// A value of range(0) elements delivered from another thread to an
/// external, kBatch at a time, in alternating rounds: through the binding's
/// queue (the timed side), against the plain handoff above or, for scale,
/// the same callback made on Pd's thread, which calls the method at once.
/// Each round posts its 1,000 and then drains them: the time is the cost of
/// posting and of running, not of the two threads fighting over a lock.
/// The sides alternate through VVAlternatingRounds.h, the reference being the
/// plain handoff (argument direct 0) or the direct call (direct 1).
/// Counters: "queued_ns" and "reference_ns" per delivery, "ratio" the median
/// of the rounds' quotients with their range, and the allocations per queued
/// delivery.
void BM_DeliveryFromAnotherThreadRatio(benchmark::State& state) {
    Sink* sink = Sink::create();
    ZelmioPdQueue& queue = ZelmioPdQueue::instance();
    QueuedHandoff queued{VVValue(static_cast<void*>(sink)), valueOf(state.range(0))};
    PlainHandoff plain;
    plain.sink = sink;
    plain.method = zgetfn(&sink->object.o_obj.ob_pd, gensym("return_value"));
    plain.count = static_cast<int>(state.range(0));
    OtherThread other;
    other.run(&QueuedHandoff::post, &queued); // warm: the ring and the batch have their room
    queue.drain();

    {
        // Counted outside the timed run, which keeps its own round records.
        ZelmioPdAllocations allocations(state);
        std::uint64_t counted = 0;
        for (int i = 0; i < kCountedRounds; ++i) {
            other.run(&QueuedHandoff::post, &queued);
            counted += queue.drain();
        }
        allocations.finish(static_cast<double>(counted));
    }
    std::uint64_t delivered = 0;
    auto queuedSide = [&] {
        other.run(&QueuedHandoff::post, &queued);
        delivered += queue.drain();
    };
    VVAlternatingRounds rounds(state, 1, "queued");
    if (state.range(1) == 0) {
        rounds.run(queuedSide, [&] {
            other.run(&PlainHandoff::post, &plain);
            plain.drain();
        });
    } else {
        rounds.run(queuedSide, [&] {
            for (int i = 0; i < kBatch; ++i)
                (void)zelmio_callback_return_value(queued.baton, queued.data);
        });
    }
    for (const char* name : {"queued_ns", "reference_ns"})
        if (state.counters.count(name) != 0)
            state.counters[name].value /= kBatch;
    if (delivered != static_cast<std::uint64_t>(state.iterations()) * kBatch)
        state.SkipWithError("a delivery was lost");
    benchmark::DoNotOptimize(sink->sum);
    sink->destroy();
}

constexpr int kParameters = 1000;
constexpr double kStepMilliseconds = 10.0; // the Pd clock's default granularity

/// Runs Pd's scheduler until sink has received calls calls in all.
void runPdUntil(const Sink& sink, std::uint64_t calls) {
    while (sink.calls < calls)
        sched_tick();
}

/// The same work by hand: 1,000 ramps of a start, a target and a date,
/// stepped every 10 ms of Pd's time from one Pd clock, each new value
/// handed to the sink's method as one float atom.
struct HandRamps {
    struct Ramp {
        double start = 0, target = 1, date = 0, duration = 1.0e9;
    };
    std::vector<Ramp> ramps{kParameters};
    Sink* sink = nullptr;
    t_clock* clock = nullptr;
    static void step(HandRamps* self) {
        for (Ramp& ramp : self->ramps) {
            ramp.date += kStepMilliseconds;
            t_atom atom;
            SETFLOAT(&atom, static_cast<t_float>(ramp.start + (ramp.target - ramp.start) *
                                                                  ramp.date / ramp.duration));
            Sink::receive(self->sink, &s_float, 1, &atom);
        }
        clock_delay(self->clock, kStepMilliseconds);
    }
};

/// 1,000 decimal parameters with the default drive (Pd's clock) ramping at
/// once over a very long time, each output going to a sink through the
/// binding's callback, beside 1,000 hand-written ramps on one Pd clock that
/// step 5 ms out of phase with them. Rounds alternate: Pd's scheduler runs
/// until the hand ramps have stepped once (the reference), then until every
/// parameter has stepped once (the timed side), through VVAlternatingRounds.h.
/// Counters: "ramp_ns" and "reference_ns" per step per parameter, "ratio"
/// the median of the rounds' quotients with their range, and the
/// allocations per parameter step.
void BM_ParametersRampingOnPdsClockRatio(benchmark::State& state) {
    Sink* sink = Sink::create();
    std::vector<VVObject> parameters;
    parameters.reserve(kParameters);
    for (int i = 0; i < kParameters; ++i) {
        VVObject data(kVVSym_Data, VVValue(VVSymbol("parameter")));
        VVObjectBase& object = *data.instance();
        (void)object.setAttributeValue(VVSymbol("type"), VVValue(VVSymbol("decimal")));
        (void)object.setAttributeValue(
            kVVSym_function, VVValue(reinterpret_cast<void*>(&zelmio_callback_return_value)));
        (void)object.setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(sink)));
        VVValue output;
        (void)data.send(kVVSym_Command, VVValue(0.0), output);
        (void)data.send(kVVSym_Command, VVValue(1.0, kVVSym_ramp, 1.0e9), output);
        parameters.push_back(std::move(data));
    }
    HandRamps hand;
    hand.sink = Sink::create();
    hand.clock = clock_new(&hand, reinterpret_cast<t_method>(&HandRamps::step));
    clock_delay(hand.clock, kStepMilliseconds / 2);
    runPdUntil(*sink, sink->calls + kParameters); // the first steps, out of the count
    runPdUntil(*hand.sink, hand.sink->calls + kParameters);

    {
        // Counted outside the timed run, which keeps its own round records.
        const std::uint64_t stepsBefore = sink->calls;
        ZelmioPdAllocations allocations(state);
        for (int i = 0; i < kCountedRounds; ++i)
            runPdUntil(*sink, sink->calls + kParameters);
        allocations.finish(static_cast<double>(sink->calls - stepsBefore));
        // The hand ramps step as often meanwhile; they catch up here.
        runPdUntil(*hand.sink, hand.sink->calls + kParameters);
    }
    VVAlternatingRounds(state, 1, "ramp")
        .run([&] { runPdUntil(*sink, sink->calls + kParameters); },
             [&] { runPdUntil(*hand.sink, hand.sink->calls + kParameters); });
    for (const char* name : {"ramp_ns", "reference_ns"})
        if (state.counters.count(name) != 0)
            state.counters[name].value /= kParameters;
    clock_free(hand.clock);
    benchmark::DoNotOptimize(hand.sink->sum);
    hand.sink->destroy();
    parameters.clear();
    sink->destroy();
}

BENCHMARK(BM_DeliveryFromAnotherThreadRatio)
    ->ArgNames({"elements", "direct"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParametersRampingOnPdsClockRatio)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
