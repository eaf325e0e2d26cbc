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

#include <cstdlib>
#include <string>
#include <vector>

#include "VVAlternatingRounds.h"
#include "ZelmioPdAllocations.h"
#include "ZelmioTestExternals.h"
#include "m_pd.h"
#include "g_canvas.h"

namespace {

constexpr int kBatch = 1000;
constexpr int kFloats = 1000000;
constexpr int kDistinct = 1500;

int objectCount(t_glist* canvas) {
    int count = 0;
    for (t_gobj* object = canvas->gl_list; object != nullptr; object = object->g_next)
        ++count;
    return count;
}

/// Types the box into canvas (numbers as floats) and answers its index.
int typeBox(t_glist* canvas, const std::vector<std::string>& words) {
    std::vector<t_atom> atoms(2);
    SETFLOAT(&atoms[0], 10);
    SETFLOAT(&atoms[1], 10);
    for (const std::string& word : words) {
        t_atom atom;
        char* end = nullptr;
        const double number = std::strtod(word.c_str(), &end);
        if (!word.empty() && *end == '\0')
            SETFLOAT(&atom, static_cast<t_float>(number));
        else
            SETSYMBOL(&atom, gensym(word.c_str()));
        atoms.push_back(atom);
    }
    const int index = objectCount(canvas);
    pd_typedmess(&canvas->gl_pd, gensym("obj"), static_cast<int>(atoms.size()), atoms.data());
    return index;
}

void connect(t_glist* canvas, int from, int to) {
    t_atom connection[4];
    SETFLOAT(&connection[0], from);
    SETFLOAT(&connection[1], 0);
    SETFLOAT(&connection[2], to);
    SETFLOAT(&connection[3], 0);
    pd_typedmess(&canvas->gl_pd, gensym("connect"), 4, connection);
}

t_pd* objectAt(t_glist* canvas, int index) {
    t_gobj* object = canvas->gl_list;
    for (int i = 0; i < index; ++i)
        object = object->g_next;
    return &object->g_pd;
}

void BM_ParameterChainAgainstPdsClip(benchmark::State& state) {
    zelmio_test_externals_register();
    t_glist* const canvas = canvas_getcurrent();
    const int parameter = typeBox(canvas, {"z.parameter", "bench/gain", "@type", "decimal",
                                           "@rangeBounds", "0", "1", "@rangeClipmode", "both",
                                           "@repetitionsFilter", "1"});
    const int parameterSink = typeBox(canvas, {"f"});
    connect(canvas, parameter, parameterSink);
    const int clip = typeBox(canvas, {"clip", "0", "1"});
    const int clipSink = typeBox(canvas, {"f"});
    connect(canvas, clip, clipSink);
    t_pd* const candidate = objectAt(canvas, parameter);
    t_pd* const reference = objectAt(canvas, clip);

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
