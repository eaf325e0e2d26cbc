// One vector through a model's linked audio input and output (the input's
// process, then the output's: copies, the crossfade unit at mix 50 and the
// gain unit at 80 %), beside a plain loop that computes the same samples,
// out = g * ((1 - p) * host + p * model), straight from the two arrays.
//
// The plain loop goes in blocks of four samples, which the compiler makes
// vector instructions of (the units' loops do the same). The argument
// "reference" chooses what the model alternates with:
//   0  that block loop, computing out only: the figure that counts;
//   1  the same loop one sample at a time, a second, slower reference;
//   2  the block loop that also keeps what the model's signals hold after a
//      vector (the host's and the model's vectors, the crossfade and the
//      gained result, each in an array of its own, as the audio input and
//      output must for the next reader), by the best plain means: two
//      copies and one loop storing the three results. It shows what the
//      passes themselves cost, beside what keeping the signals costs.
//
// Model and reference run in alternating batches of kBatch vectors on the
// same buffers (VVAlternatingRounds.h): the benchmark's time is the model's,
// "process_ns" one model vector, "reference_ns" one plain vector and "ratio"
// the median of the rounds' quotients, with their range. "allocations" counts heap allocations per
// steady-state vector over 1000 vectors (VVAllocationCounter.h); it must be 0.
//
// Run (Release build), the figures being the medians:
//   build/bin/VVModelAudioBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "VVAllocationCounter.h"
#include "VVAlternatingRounds.h"
#include "VVApplicationManager.h"
#include "VVBenchRequire.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVGlobalsCache.h"
#include "VVInputAudio.h"
#include "VVModular.h"
#include "VVObject.h"
#include "VVOutputAudio.h"

namespace {

constexpr int kCountedCalls = 1000;
constexpr int kBatch = 64;
volatile double sPosition = 0.5; // mix 50
volatile double sGain = 0.8;     // gain 80

/// Starts the libraries with the stand-in units, which are built beside the
/// foundation library.
bool startLibraries() {
    static const bool started = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&VVFoundationInit), &info) == 0 ||
            info.dli_fname == nullptr)
            return false;
        const std::string folder = std::filesystem::path(info.dli_fname).parent_path().string();
        VVDSPInit(folder.c_str());
        VVModularInit(folder.c_str(), false);
        return vvEnvironment->isClassRegistered(VVSymbol("crossfade")) == kVVErrNone &&
               vvEnvironment->isClassRegistered(kVVSym_gain) == kVVErrNone;
    }();
    return started;
}

// The references are out of line, so that every variant of the benchmark
// gets the same code for them (inlined into a lambda, the compiler vectorised
// them in one build and not in another) and none is folded into the timing
// loop; the model is called the same way.

/// y = g * ((1 - p) * a + p * b), in blocks of four the compiler makes vector
/// instructions of (as the units' loops are), then the remainder. Locals and
/// unaliased pointers: the loop the compiler makes best.
[[gnu::noinline]] void mixAndGain(const double* __restrict a, const double* __restrict b, double p,
                                  double g, double* __restrict y, std::size_t n) {
    const double q = 1.0 - p;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (std::size_t k = 0; k < 4; ++k)
            y[i + k] = g * (q * a[i + k] + p * b[i + k]);
    for (; i < n; ++i)
        y[i] = g * (q * a[i] + p * b[i]);
}

/// The same, one sample at a time.
[[gnu::noinline]] void mixAndGainOneByOne(const double* __restrict a, const double* __restrict b,
                                          double p, double g, double* __restrict y, std::size_t n) {
    const double q = 1.0 - p;
    for (std::size_t i = 0; i < n; ++i)
        y[i] = g * (q * a[i] + p * b[i]);
}

/// The same, keeping what the model's signals hold after a vector: copies of
/// a and b, the crossfade and the gained result, besides y.
[[gnu::noinline]] void mixAndGainKeeping(const double* a, const double* b, double p, double g,
                                         double* __restrict keptA, double* __restrict keptB,
                                         double* __restrict mix, double* __restrict gained,
                                         double* __restrict y, std::size_t n) {
    const double q = 1.0 - p;
    std::memcpy(keptA, a, n * sizeof(double));
    std::memcpy(keptB, b, n * sizeof(double));
    const double* __restrict x1 = keptA;
    const double* __restrict x2 = keptB;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            const double mixed = q * x1[i + k] + p * x2[i + k];
            mix[i + k] = mixed;
            gained[i + k] = g * mixed;
            y[i + k] = g * mixed;
        }
    }
    for (; i < n; ++i) {
        const double mixed = q * x1[i] + p * x2[i];
        mix[i] = mixed;
        gained[i] = g * mixed;
        y[i] = g * mixed;
    }
}

/// The benchmark's sample arrays, laid out alike in every build: one block,
/// 64-byte aligned, each array 192 bytes past the end of the one before. Left
/// to the heap, their places (and so 4 KB aliasing between arrays of 512
/// samples, 4,096 bytes each) followed what the libraries had allocated, and
/// the reference's time moved by half from one build to the next.
class SampleArrays {
public:
    SampleArrays(std::size_t frames, std::size_t count)
        : mStride(frames + kPadding), mStorage(count * mStride + kAlignment / sizeof(double)) {}
    double* operator()(std::size_t index) {
        const auto start = reinterpret_cast<std::uintptr_t>(mStorage.data());
        const std::uintptr_t aligned = (start + kAlignment - 1) & ~std::uintptr_t{kAlignment - 1};
        return reinterpret_cast<double*>(aligned) + index * mStride;
    }

private:
    static constexpr std::size_t kPadding = 24; // samples: 192 bytes
    static constexpr std::uintptr_t kAlignment = 64;
    std::size_t mStride;
    std::vector<double> mStorage;
};

/// One array of SampleArrays.
struct Samples {
    double* samples;
    double* data() const noexcept { return samples; }
    double& operator[](std::size_t i) const noexcept { return samples[i]; }
};

void BM_ModelAudioVector(benchmark::State& state) {
    if (!startLibraries()) {
        state.SkipWithError("the crossfade and gain units were not loaded");
        return;
    }
    const auto frames = static_cast<unsigned short>(state.range(0));
    VVObject in{kVVSym_InputAudio};
    VVObject out{kVVSym_OutputAudio};
    auto* input = static_cast<VVInputAudio*>(in.instance());
    auto* output = static_cast<VVOutputAudio*>(out.instance());
    input->setupAudioSignals(frames);
    output->setupAudioSignals(frames, 44100.0);
    VVValue ignored;
    VVBenchRequire(out.send(VVSymbol("Link"), VVValue(in), ignored));
    VVBenchRequire(out.instance()->setAttributeValue(kVVSym_mix, VVValue(50.0)));
    VVBenchRequire(out.instance()->setAttributeValue(kVVSym_gain, VVValue(80.0)));

    SampleArrays arrays(frames, 10);
    const Samples host{arrays(0)};
    const Samples model{arrays(1)};
    const Samples result{arrays(2)};
    const Samples plain{arrays(3)};
    for (unsigned short i = 0; i < frames; ++i) {
        host[i] = std::sin(0.01 * i) * 0.9;
        model[i] = std::cos(0.02 * i) * 0.9;
    }
    // Read from volatile storage, so the reference cannot be folded to
    // constants.
    const double position = sPosition;
    const double gain = sGain;

    auto process = [&] {
        input->process(host.data(), nullptr, frames);
        output->process(model.data(), result.data(), frames);
    };
    auto reference = [&] {
        mixAndGain(host.data(), model.data(), position, gain, plain.data(), frames);
    };
    const Samples keptHost{arrays(4)};
    const Samples keptModel{arrays(5)};
    const Samples keptMix{arrays(6)};
    const Samples keptGained{arrays(7)};
    const Samples kept{arrays(8)};
    auto keepingReference = [&] {
        mixAndGainKeeping(host.data(), model.data(), position, gain, keptHost.data(),
                          keptModel.data(), keptMix.data(), keptGained.data(), kept.data(), frames);
    };
    const Samples scalar{arrays(9)};
    auto scalarReference = [&] {
        mixAndGainOneByOne(host.data(), model.data(), position, gain, scalar.data(), frames);
    };
    process();
    reference();
    scalarReference();
    keepingReference();
    for (unsigned short i = 0; i < frames; ++i) {
        if (std::abs(result[i] - plain[i]) > 1e-12 || std::abs(result[i] - scalar[i]) > 1e-12 ||
            std::abs(result[i] - kept[i]) > 1e-12) {
            state.SkipWithError("the model and the plain loop disagree");
            return;
        }
    }
    {
        VVAllocationCounter counter(state, kCountedCalls);
        for (int i = 0; i < kCountedCalls; ++i)
            process();
    }
    auto timedProcess = [&] {
        process();
        benchmark::DoNotOptimize(result.data());
        benchmark::ClobberMemory();
    };
    VVAlternatingRounds rounds(state, kBatch, "process");
    switch (state.range(1)) {
    case 0:
        rounds.run(timedProcess, [&] {
            reference();
            benchmark::DoNotOptimize(plain.data());
            benchmark::ClobberMemory();
        });
        break;
    case 1:
        rounds.run(timedProcess, [&] {
            scalarReference();
            benchmark::DoNotOptimize(scalar.data());
            benchmark::ClobberMemory();
        });
        break;
    default:
        rounds.run(timedProcess, [&] {
            keepingReference();
            for (const Samples& keptArray : {keptHost, keptModel, keptMix, keptGained, kept})
                benchmark::DoNotOptimize(keptArray.data());
            benchmark::ClobberMemory();
        });
        break;
    }
}

} // namespace

BENCHMARK(BM_ModelAudioVector)
    ->ArgNames({"frames", "reference"})
    ->Args({64, 0})
    ->Args({512, 0})
    ->Args({64, 1})
    ->Args({512, 1})
    ->Args({64, 2})
    ->Args({512, 2})
    ->UseManualTime();

BENCHMARK_MAIN();
