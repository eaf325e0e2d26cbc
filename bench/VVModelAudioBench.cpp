// One vector through a model's linked audio input and output (the input's
// process, then the output's: copies, the crossfade unit at mix 50 and the
// gain unit at 80 %), beside a plain loop that computes the same samples,
// out = g * ((1 - p) * host + p * model), straight from the two arrays.
//
// The plain loop goes in blocks of four samples, which the compiler makes
// vector instructions of (the units' loops do the same); with scalar:1 the
// reference is the same loop one sample at a time, a second, slower
// reference. The block loop's ratio is the figure that counts.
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

    std::vector<double> host(frames);
    std::vector<double> model(frames);
    std::vector<double> result(frames);
    std::vector<double> plain(frames);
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
        // Locals and unaliased pointers: the loop the compiler makes best.
        const double p = position;
        const double g = gain;
        const double q = 1.0 - p;
        const double* __restrict a = host.data();
        const double* __restrict b = model.data();
        double* __restrict y = plain.data();
        // Blocks of four, which the compiler makes vector instructions of
        // (as the units' loops do); then the remainder.
        std::size_t i = 0;
        for (; i + 4 <= frames; i += 4)
            for (std::size_t k = 0; k < 4; ++k)
                y[i + k] = g * (q * a[i + k] + p * b[i + k]);
        for (; i < frames; ++i)
            y[i] = g * (q * a[i] + p * b[i]);
    };
    std::vector<double> scalar(frames);
    auto scalarReference = [&] {
        const double p = position;
        const double g = gain;
        const double q = 1.0 - p;
        const double* __restrict a = host.data();
        const double* __restrict b = model.data();
        double* __restrict y = scalar.data();
        for (unsigned short i = 0; i < frames; ++i)
            y[i] = g * (q * a[i] + p * b[i]);
    };
    process();
    reference();
    scalarReference();
    for (unsigned short i = 0; i < frames; ++i) {
        if (std::abs(result[i] - plain[i]) > 1e-12 || std::abs(result[i] - scalar[i]) > 1e-12) {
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
    if (state.range(1) == 0) {
        rounds.run(timedProcess, [&] {
            reference();
            benchmark::DoNotOptimize(plain.data());
            benchmark::ClobberMemory();
        });
    } else {
        rounds.run(timedProcess, [&] {
            scalarReference();
            benchmark::DoNotOptimize(scalar.data());
            benchmark::ClobberMemory();
        });
    }
}

} // namespace

BENCHMARK(BM_ModelAudioVector)
    ->ArgNames({"frames", "scalar"})
    ->Args({64, 0})
    ->Args({512, 0})
    ->Args({64, 1})
    ->Args({512, 1})
    ->UseManualTime();

BENCHMARK_MAIN();
