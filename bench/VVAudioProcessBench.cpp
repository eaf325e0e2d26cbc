// The whole process call of the audio processors, made through the processor
// base (in-use guard, signal arrays, routine dispatch), each beside a plain
// reference loop written here that does the same arithmetic on the same
// sample buffers. Vector sizes 64 and 512; two channels (the mixer: four in,
// four out).
//
// Each benchmark times the process call and its reference in alternating
// batches of kBatch calls (VVAlternatingRounds.h), so load on the machine
// shifts both alike: the benchmark's time is the process calls', "process_ns"
// one process call, "reference_ns" one reference call and "ratio" the median
// of the rounds' quotients (process / reference) with their range.
// "allocations" is the number of heap allocations per steady-state process
// call, counted by the replaced global operator new of VVAllocationCounter.h
// over 1000 calls; it must be 0.
//
// Run (Release build), the figures being the medians:
//   build/bin/VVAudioProcessBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "VVAllocationCounter.h"
#include "VVAlternatingRounds.h"
#include "VVAudioObjectBase.h"
#include "VVAudioSignal.h"
#include "VVBenchRequire.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

constexpr int kCountedCalls = 1000;
/// Calls per timed batch of each side.
constexpr int kBatch = 64;

constexpr unsigned short kChannels = 2;
constexpr unsigned short kMixerChannels = 4;
constexpr double kDelayInSamples = 100.0;
constexpr double kCubicDelayInSamples = 100.3;
constexpr std::size_t kRingSize = 257; // the delay's default maximum of 256, plus one
double sOperand = 0.5;                 // the operand of "*"

/// Releases an object made by name at the end of its scope.
template <class T> struct Released {
    T* object = nullptr;
    Released() = default;
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    ~Released() {
        VVObjectBase* base = object;
        VVBenchRequire(VVObjectBaseRelease(&base));
    }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
};

void startAudioLibrary() {
    static const bool started = [] {
        VVDSPInit(nullptr);
        return true;
    }();
    (void)started;
}

/// A signal of channels owned vectors of frames samples, holding a smooth
/// signal in [-1, 1] (so no flush or special value is involved).
void makeSignal(Released<VVAudioSignal>& signal, unsigned short channels, unsigned short frames) {
    VVBenchRequire(VVObjectBaseInstantiate(kVVSym_audiosignal, &signal.object, channels));
    VVBenchRequire(signal->allocWithVectorSize(frames));
    for (unsigned short c = 0; c < channels; ++c) {
        double* samples = signal->getSampleVector(c);
        for (unsigned short j = 0; j < frames; ++j)
            samples[j] = std::sin(0.01 * j + c) * 0.9;
    }
}

/// Input and output signals of the size the benchmark argument names. One
/// pair per channel count and size, shared by a processor's benchmark and its
/// reference, so both work on the very same buffers (their addresses decide
/// cache and store-forwarding effects). Kept until the process ends.
struct Buffers {
    Released<VVAudioSignal> in;
    Released<VVAudioSignal> out;
    unsigned short frames = 0;
};

Buffers& buffersFor(const benchmark::State& state, unsigned short channels) {
    static std::map<std::pair<unsigned short, unsigned short>, Buffers*> sBuffers;
    const auto frames = static_cast<unsigned short>(state.range(0));
    Buffers*& buffers = sBuffers[{channels, frames}];
    if (buffers == nullptr) {
        startAudioLibrary();
        buffers = new Buffers;
        buffers->frames = frames;
        makeSignal(buffers->in, channels, frames);
        makeSignal(buffers->out, channels, frames);
    }
    return *buffers;
}

/// Times processor.process on the buffers against reference(buffers) in
/// alternating batches. One call first reaches the steady state (an output
/// re-allocated to the mixer's outputs, say); then kCountedCalls calls are
/// counted for "allocations" (outside the timed loop, so the harness's own
/// allocations do not blur the count).
template <class Reference>
void compare(benchmark::State& state, VVAudioObjectBase* processor, Buffers& buffers,
             Reference reference) {
    if (processor == nullptr || processor->process(*buffers.in, *buffers.out) != kVVErrNone) {
        state.SkipWithError("process failed");
        return;
    }
    {
        VVAllocationCounter counter(state, kCountedCalls);
        for (int i = 0; i < kCountedCalls; ++i)
            (void)processor->process(*buffers.in, *buffers.out); // it answered none above
    }
    VVAlternatingRounds(state, kBatch, "process")
        .run(
            [&] {
                benchmark::DoNotOptimize(processor->process(*buffers.in, *buffers.out));
                benchmark::ClobberMemory();
            },
            [&] {
                reference(buffers);
                benchmark::ClobberMemory();
            });
}

void makeProcessor(Released<VVAudioObjectBase>& processor, const char* className,
                   unsigned short channels) {
    static_cast<void>(VVObjectBaseInstantiate(VVSymbol(className), &processor.object, channels));
}

#define VV_PROCESS_BENCHMARK(name) BENCHMARK(name)->Arg(64)->Arg(512)->UseManualTime()

//==============================================================================
// DC blocker.

/// The filter per channel, with its state.
struct DCBlockReference {
    double lastInput[kChannels] = {};
    double lastOutput[kChannels] = {};
    void operator()(Buffers& buffers) {
        for (unsigned short c = 0; c < kChannels; ++c) {
            const double* x = buffers.in->getSampleVector(c);
            double* y = buffers.out->getSampleVector(c);
            double xl = lastInput[c];
            double yl = lastOutput[c];
            for (unsigned short j = 0; j < buffers.frames; ++j) {
                double v = x[j] - xl + 0.9997 * yl;
                const double magnitude = std::fabs(v);
                v = magnitude >= DBL_MIN && magnitude <= DBL_MAX ? v : 0.0;
                y[j] = v;
                xl = x[j];
                yl = v;
            }
            lastInput[c] = xl;
            lastOutput[c] = yl;
        }
    }
};

void BM_DCBlock(benchmark::State& state) {
    Buffers& buffers = buffersFor(state, kChannels);
    Released<VVAudioObjectBase> processor;
    makeProcessor(processor, "dcblock", kChannels);
    compare(state, processor.object, buffers, DCBlockReference{});
}
VV_PROCESS_BENCHMARK(BM_DCBlock);

//==============================================================================
// Delay: no interpolation and cubic, rings of 257 slots, a delay of 100
// samples (100.3 for cubic).

/// A plain ring per channel, its read position 100 slots behind; every
/// position wraps by a test per sample.
struct DelayReference {
    bool cubic = false;
    double fraction = 0.0;
    std::vector<double> rings = std::vector<double>(kChannels * kRingSize, 0.0);
    std::size_t write[kChannels] = {};
    std::size_t read[kChannels] = {kRingSize - 100, kRingSize - 100};

    void operator()(Buffers& buffers) {
        for (unsigned short c = 0; c < kChannels; ++c) {
            const double* x = buffers.in->getSampleVector(c);
            double* y = buffers.out->getSampleVector(c);
            double* samples = rings.data() + c * kRingSize;
            std::size_t w = write[c];
            std::size_t r = read[c];
            if (!cubic) {
                for (unsigned short j = 0; j < buffers.frames; ++j) {
                    samples[w] = x[j];
                    y[j] = samples[r];
                    w = w + 1 == kRingSize ? 0 : w + 1;
                    r = r + 1 == kRingSize ? 0 : r + 1;
                }
            } else {
                const double f = fraction;
                for (unsigned short j = 0; j < buffers.frames; ++j) {
                    samples[w] = x[j];
                    w = w + 1 == kRingSize ? 0 : w + 1;
                    samples[w] = 0.0;
                    const double m = samples[r + 1 == kRingSize ? 0 : r + 1];
                    const double a = samples[r];
                    const double b = samples[r == 0 ? kRingSize - 1 : r - 1];
                    const double cc = samples[r < 2 ? r + kRingSize - 2 : r - 2];
                    y[j] = a + f * ((b - m) * 0.5 + f * ((m - 2.5 * a + 2 * b - 0.5 * cc) +
                                                         f * ((3 * a - m - 3 * b + cc) * 0.5)));
                    r = r + 1 == kRingSize ? 0 : r + 1;
                }
            }
            write[c] = w;
            read[c] = r;
        }
    }
};

void runDelay(benchmark::State& state, const char* interpolation, double delayInSamples) {
    Buffers& buffers = buffersFor(state, kChannels);
    Released<VVAudioObjectBase> processor;
    makeProcessor(processor, "delay", kChannels);
    VVBenchRequire(processor->setAttributeValue(VVSymbol("interpolation"), interpolation));
    VVBenchRequire(
        processor->setAttributeValue(VVSymbol("delayInSamples"), VVValue(delayInSamples)));
    DelayReference reference;
    reference.cubic = std::string_view(interpolation) == "cubic";
    reference.fraction = delayInSamples - std::floor(delayInSamples);
    compare(state, processor.object, buffers, std::move(reference));
}

void BM_DelayNone(benchmark::State& state) {
    runDelay(state, "none", kDelayInSamples);
}
VV_PROCESS_BENCHMARK(BM_DelayNone);

void BM_DelayCubic(benchmark::State& state) {
    runDelay(state, "cubic", kCubicDelayInSamples);
}
VV_PROCESS_BENCHMARK(BM_DelayCubic);

//==============================================================================
// Mixer: four input channels into four output channels, every gain non-zero.

double mixerGain(int input, int output) {
    return 0.1 * (input + 1) + 0.01 * output;
}

/// The output cleared, then every pair with a gain not 0.0 added.
struct MixerReference {
    double gains[kMixerChannels][kMixerChannels] = {};
    MixerReference() {
        for (int i = 0; i < kMixerChannels; ++i)
            for (int o = 0; o < kMixerChannels; ++o)
                gains[i][o] = mixerGain(i, o);
    }
    void operator()(Buffers& buffers) {
        for (unsigned short o = 0; o < kMixerChannels; ++o) {
            double* y = buffers.out->getSampleVector(o);
            std::fill(y, y + buffers.frames, 0.0);
        }
        for (unsigned short o = 0; o < kMixerChannels; ++o) {
            double* y = buffers.out->getSampleVector(o);
            for (unsigned short i = 0; i < kMixerChannels; ++i) {
                const double gain = gains[i][o];
                if (gain == 0.0)
                    continue;
                const double* x = buffers.in->getSampleVector(i);
                for (unsigned short j = 0; j < buffers.frames; ++j)
                    y[j] += gain * x[j];
            }
        }
    }
};

void BM_Mixer4x4(benchmark::State& state) {
    Buffers& buffers = buffersFor(state, kMixerChannels);
    Released<VVAudioObjectBase> processor;
    makeProcessor(processor, "mixer", 0);
    VVValue unused;
    for (int i = 0; i < kMixerChannels; ++i)
        for (int o = 0; o < kMixerChannels; ++o)
            VVBenchRequire(processor->sendMessage(VVSymbol("setLinearGain"),
                                                  VVValue(i, o, mixerGain(i, o)), unused));
    compare(state, processor.object, buffers, MixerReference{});
}
VV_PROCESS_BENCHMARK(BM_Mixer4x4);

//==============================================================================
// Operator: "*" with the operand, and "sin".

/// function applied to every sample of every channel.
template <class Function> struct OperatorReference {
    Function function;
    void operator()(Buffers& buffers) {
        // A local copy, read once per call as the operator reads its operand:
        // a member could be changed by the stores to y, as far as the
        // compiler knows, and would be re-read per sample.
        const Function apply = function;
        const std::size_t frames = buffers.frames;
        for (unsigned short c = 0; c < kChannels; ++c) {
            const double* x = buffers.in->getSampleVector(c);
            double* y = buffers.out->getSampleVector(c);
#pragma GCC unroll 4
            for (std::size_t j = 0; j < frames; ++j)
                y[j] = apply(x[j]);
        }
    }
};
template <class Function> OperatorReference(Function) -> OperatorReference<Function>;

void runOperator(benchmark::State& state, const char* name, auto reference) {
    Buffers& buffers = buffersFor(state, kChannels);
    Released<VVAudioObjectBase> processor;
    makeProcessor(processor, "operator", kChannels);
    VVBenchRequire(processor->setAttributeValue(kVVSym_operator, name));
    VVBenchRequire(processor->setAttributeValue(VVSymbol("operand"), VVValue(sOperand)));
    compare(state, processor.object, buffers, reference);
}

void BM_OperatorMultiply(benchmark::State& state) {
    // Read at run time, as the operator reads its attribute: the compiler may
    // not fold the factor into the loop.
    double operand = sOperand;
    benchmark::DoNotOptimize(operand);
    runOperator(state, "*", OperatorReference{[operand](double x) { return x * operand; }});
}
VV_PROCESS_BENCHMARK(BM_OperatorMultiply);

void BM_OperatorSin(benchmark::State& state) {
    runOperator(state, "sin", OperatorReference{[](double x) { return std::sin(x); }});
}
VV_PROCESS_BENCHMARK(BM_OperatorSin);

} // namespace

BENCHMARK_MAIN();
