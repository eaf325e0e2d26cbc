// Converting a four-atom Pd message to a value and back, beside copying the
// same atoms by hand. Pd's symbols live in the pd process, so this runs as a
// Pd external: pd loads it from a patch and its setup routine runs the
// benchmarks, then ends pd (see CMakeLists.txt, target zelmio-pd-bench).
#include <benchmark/benchmark.h>


#include "VVValue.h"
#include "ZelmioAtoms.h"
#include "m_pd.h"

namespace {

/// The message [list foo 1 2 3] as Pd hands it to a method.
struct Message {
    Message() {
        SETSYMBOL(&atoms[0], gensym("foo"));
        SETFLOAT(&atoms[1], 1);
        SETFLOAT(&atoms[2], 2);
        SETFLOAT(&atoms[3], 3);
    }
    t_atom atoms[4];
};

/// The same words and tags, one atom at a time and by its type, the way an
/// external copies a message it keeps.
inline void copyByHand(const t_atom* source, t_atom* destination, long count) {
    for (long i = 0; i < count; ++i) {
        if (source[i].a_type == A_SYMBOL)
            SETSYMBOL(&destination[i], source[i].a_w.w_symbol);
        else
            SETFLOAT(&destination[i], source[i].a_w.w_float);
    }
}

void BM_MessageToValueAndBack(benchmark::State& state) {
    Message message;
    t_atom* input = message.atoms;
    t_atom output[4];
    VVValue value;
    for (auto _ : state) {
        benchmark::DoNotOptimize(input);
        zelmio_vvvalue_from_Atom(value, &s_list, 4, input);
        long argc = 4;
        t_atom* argv = output;
        zelmio_vvvalue_to_Atom(value, &argc, &argv);
        benchmark::DoNotOptimize(argv);
        benchmark::ClobberMemory();
    }
    if (value.size() != 4)
        state.SkipWithError("the value does not hold four elements");
}

/// As above, into a new value each time, as a method with a local value does.
void BM_MessageToNewValueAndBack(benchmark::State& state) {
    Message message;
    t_atom* input = message.atoms;
    t_atom output[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(input);
        VVValue value;
        zelmio_vvvalue_from_Atom(value, &s_list, 4, input);
        long argc = 4;
        t_atom* argv = output;
        zelmio_vvvalue_to_Atom(value, &argc, &argv);
        benchmark::DoNotOptimize(argv);
        benchmark::ClobberMemory();
    }
}

void BM_MessageCopiedByHandReference(benchmark::State& state) {
    Message message;
    t_atom* input = message.atoms;
    t_atom output[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(input);
        copyByHand(input, output, 4);
        benchmark::DoNotOptimize(output);
        benchmark::ClobberMemory();
    }
}

/// There and back by hand: two copies, as the conversion makes two passes.
void BM_MessageCopiedThereAndBackByHandReference(benchmark::State& state) {
    Message message;
    t_atom* input = message.atoms;
    t_atom middle[4];
    t_atom output[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(input);
        copyByHand(input, middle, 4);
        benchmark::DoNotOptimize(middle);
        copyByHand(middle, output, 4);
        benchmark::DoNotOptimize(output);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_MessageToValueAndBack);
BENCHMARK(BM_MessageToNewValueAndBack);
BENCHMARK(BM_MessageCopiedByHandReference);
BENCHMARK(BM_MessageCopiedThereAndBackByHandReference);

} // namespace
