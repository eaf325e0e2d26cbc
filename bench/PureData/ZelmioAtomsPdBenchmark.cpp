// Converting a four-atom Pd message to a value and back, beside copying the
// same atoms there and back by hand (two copies, as the conversion makes two
// passes). Pd's symbols live in the pd process, so this runs as a Pd
// external: pd loads it from a patch and its setup routine runs the
// benchmarks, then ends pd (see CMakeLists.txt, target zelmio-pd-bench).
//
// The argument is the number of distinct symbols in use: 1 ([list foo 1 2
// 3] every time) or 10,000 (the first atom goes through 10,000 symbols, each
// converted once before the run, as a patch of that many parameter names
// does). The conversion and its reference alternate in batches
// (VVAlternatingRounds.h): "conversion_ns" is one message there and back,
// "reference_ns" one hand copy there and back, "ratio" the median of the
// rounds' quotients with their range. The goal for 10,000 symbols is a
// conversion_ns within 1.3x of the figure for one symbol.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../VVAlternatingRounds.h"
#include "VVValue.h"
#include "ZelmioAtoms.h"
#include "m_pd.h"

namespace {

/// Calls per timed batch of each side.
constexpr int kBatch = 64;

/// The symbols in use: foo, or foo0 ... foo9999.
std::vector<t_symbol*> symbolsInUse(std::size_t count) {
    std::vector<t_symbol*> symbols;
    if (count == 1) {
        symbols.push_back(gensym("foo"));
        return symbols;
    }
    for (std::size_t i = 0; i < count; ++i)
        symbols.push_back(gensym(("foo" + std::to_string(i)).c_str()));
    return symbols;
}

/// The message [list <symbol> 1 2 3] as Pd hands it to a method.
struct Message {
    explicit Message(t_symbol* symbol) {
        SETSYMBOL(&atoms[0], symbol);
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
    const std::vector<t_symbol*> symbols = symbolsInUse(static_cast<std::size_t>(state.range(0)));
    std::vector<Message> messages;
    for (t_symbol* symbol : symbols)
        messages.emplace_back(symbol);
    t_atom output[4];
    VVValue value;
    auto convert = [&](const Message& message) {
        t_atom* input = const_cast<t_atom*>(message.atoms);
        benchmark::DoNotOptimize(input);
        zelmio_vvvalue_from_Atom(value, &s_list, 4, input);
        long argc = 4;
        t_atom* argv = output;
        zelmio_vvvalue_to_Atom(value, &argc, &argv);
        benchmark::DoNotOptimize(argv);
        benchmark::ClobberMemory();
    };
    // Every symbol is converted once before the run: all are in use.
    for (const Message& message : messages)
        convert(message);
    if (value.size() != 4 || output[0].a_w.w_symbol != symbols.back())
        state.SkipWithError("the value does not come back as its four atoms");
    std::size_t next = 0;
    std::size_t referenceNext = 0;
    t_atom middle[4];
    t_atom copied[4];
    VVAlternatingRounds(state, kBatch, "conversion")
        .run(
            [&] {
                convert(messages[next]);
                next = next + 1 == messages.size() ? 0 : next + 1;
            },
            [&] {
                const t_atom* input = messages[referenceNext].atoms;
                benchmark::DoNotOptimize(input);
                copyByHand(input, middle, 4);
                benchmark::DoNotOptimize(middle);
                copyByHand(middle, copied, 4);
                benchmark::DoNotOptimize(copied);
                benchmark::ClobberMemory();
                referenceNext = referenceNext + 1 == messages.size() ? 0 : referenceNext + 1;
            });
}
BENCHMARK(BM_MessageToValueAndBack)->Arg(1)->Arg(10000)->UseManualTime();

/// As above with one symbol, into a new value each time, as a method with a
/// local value does.
void BM_MessageToNewValueAndBack(benchmark::State& state) {
    Message message(gensym("foo"));
    t_atom output[4];
    t_atom middle[4];
    t_atom copied[4];
    VVAlternatingRounds(state, kBatch, "conversion")
        .run(
            [&] {
                t_atom* input = message.atoms;
                benchmark::DoNotOptimize(input);
                VVValue value;
                zelmio_vvvalue_from_Atom(value, &s_list, 4, input);
                long argc = 4;
                t_atom* argv = output;
                zelmio_vvvalue_to_Atom(value, &argc, &argv);
                benchmark::DoNotOptimize(argv);
                benchmark::ClobberMemory();
            },
            [&] {
                t_atom* input = message.atoms;
                benchmark::DoNotOptimize(input);
                copyByHand(input, middle, 4);
                benchmark::DoNotOptimize(middle);
                copyByHand(middle, copied, 4);
                benchmark::DoNotOptimize(copied);
                benchmark::ClobberMemory();
            });
}
BENCHMARK(BM_MessageToNewValueAndBack)->UseManualTime();

} // namespace
