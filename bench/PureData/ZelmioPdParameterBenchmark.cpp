// 10^6 floats into a parameter external (inlet, "Command" with clipping and
// the repetition filter, the host callback, the outlet, into [f]) against the
// same floats through Pd's own [clip 0 1] -> [f], in the same Pd run. Both
// chains end in an [f]; the floats walk through 0..1.5 so that some are
// clipped and none repeats. Candidate and reference alternate in batches
// (VVAlternatingRounds.h); "ratio" is the median of the rounds' quotients
// (parameter / Pd's chain), the target being 10 at most. "allocations" is
// per float of the parameter chain, in steady state.
// Run: cmake --build <build> --target zelmio-pd-bench
#include <benchmark/benchmark.h>

#include "VVAlternatingRounds.h"
#include "ZelmioPdAllocations.h"
#include "ZelmioTestExternals.h"
#include "m_pd.h"
#include "g_canvas.h"

namespace {

constexpr int kBatch = 1000;
constexpr int kFloats = 1000000;
constexpr int kDistinct = 1500;

void BM_ParameterChainAgainstPdsClip(benchmark::State& state) {
    zelmio_test_externals_register();
    t_glist* const canvas = canvas_getcurrent();
    const int parameter = zelmio_test_type_box(
        canvas, {"z.parameter", "bench/gain", "@type", "decimal", "@rangeBounds", "0", "1",
                 "@rangeClipmode", "both", "@repetitionsFilter", "1"});
    const int parameterSink = zelmio_test_type_box(canvas, {"f"});
    zelmio_test_connect(canvas, parameter, parameterSink);
    const int clip = zelmio_test_type_box(canvas, {"clip", "0", "1"});
    const int clipSink = zelmio_test_type_box(canvas, {"f"});
    zelmio_test_connect(canvas, clip, clipSink);
    t_pd* const candidate = zelmio_test_object_at(canvas, parameter);
    t_pd* const reference = zelmio_test_object_at(canvas, clip);

    int next = 0;
    const auto floatOf = [&next] {
        next = next + 1 == kDistinct ? 0 : next + 1;
        return static_cast<t_float>(next) / 1000.0f;
    };
    const auto parameterOnce = [&] { pd_float(candidate, floatOf()); };
    const auto clipOnce = [&] { pd_float(reference, floatOf()); };
    for (int i = 0; i < 2 * kDistinct; ++i)
        parameterOnce();
    {
        ZelmioPdAllocations allocations(state);
        for (int i = 0; i < kBatch * 10; ++i)
            parameterOnce();
        allocations.finish(kBatch * 10);
    }
    VVAlternatingRounds(state, kBatch, "parameter").run(parameterOnce, clipOnce);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

BENCHMARK(BM_ParameterChainAgainstPdsClip)
    ->Iterations(kFloats / kBatch)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
