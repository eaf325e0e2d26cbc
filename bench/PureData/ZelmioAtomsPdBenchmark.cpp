// Converting a four-atom Pd message to a value and back, beside copying the
// same atoms there and back by hand (two copies, as the conversion makes two
// passes). Pd's symbols live in the pd process, so this runs as a Pd
// external: pd loads it from a patch and its setup routine runs the
// benchmarks, then ends pd (see CMakeLists.txt, target zelmio-pd-bench).
//
// The argument is the number of distinct symbols in use: 1 ([list foo 1 2
// 3] every time) or 10,000 (the first atom goes through 10,000 symbols, each
// converted once before the run, as a patch of that many parameter names
// does). Both runs do the same work and differ only in that number: each
// call writes the next of kCalls symbols into one message buffer (as Pd
// hands a method the atoms of the message it evaluates), the 10,000 symbols
// in a shuffled order so that the figure does not hang on the order Pd made
// them in. The conversion and its reference alternate in batches
// (VVAlternatingRounds.h): "conversion_ns" is one message there and back,
// "reference_ns" one hand copy there and back, "ratio" the median of the
// rounds' quotients with their range. The goal for 10,000 symbols is a
// conversion_ns within 1.3x of the figure for one symbol; the two also
// alternate in one run (BM_ManySymbolsAgainstOne), whose ratio is that
// quotient measured under the same load and with the same (grown) caches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../VVAlternatingRounds.h"
#include "VVValue.h"
#include "ZelmioAtoms.h"
#include "m_pd.h"

namespace {

/// Calls per timed batch of each side.
constexpr int kBatch = 64;

/// The symbols each run walks through, one a call: as many in both runs, so
/// that only the number of distinct ones differs.
constexpr std::size_t kCalls = 10000;

/// kCalls symbols: foo every time, or foo0 ... foo<distinct - 1> in a fixed
/// shuffled order.
std::vector<t_symbol*> symbolsInUse(std::size_t distinct) {
    std::vector<t_symbol*> symbols;
    for (std::size_t i = 0; i < kCalls; ++i)
        symbols.push_back(distinct == 1 ? gensym("foo")
                                        : gensym(("foo" + std::to_string(i % distinct)).c_str()));
    std::shuffle(symbols.begin(), symbols.end(), std::mt19937(20261228));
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

/// The reference's round trip: the four atoms of input copied into middle
/// and back out into copied, each step kept from being folded away.
inline void copyThereAndBack(const t_atom* input, t_atom* middle, t_atom* copied) {
    benchmark::DoNotOptimize(input);
    copyByHand(input, middle, 4);
    benchmark::DoNotOptimize(middle);
    copyByHand(middle, copied, 4);
    benchmark::DoNotOptimize(copied);
    benchmark::ClobberMemory();
}

/// One message buffer converted to a value and back, each call with the next
/// symbol of its list.
class Conversion {
public:
    explicit Conversion(std::size_t distinct)
        : mSymbols(symbolsInUse(distinct)), mMessage(mSymbols[0]) {
        // Every symbol is converted once before the run: all are in use.
        for (std::size_t i = 0; i < mSymbols.size(); ++i)
            next();
    }
    void next() {
        mMessage.atoms[0].a_w.w_symbol = mSymbols[mNext];
        mNext = mNext + 1 == mSymbols.size() ? 0 : mNext + 1;
        t_atom* input = mMessage.atoms;
        benchmark::DoNotOptimize(input);
        zelmio_vvvalue_from_Atom(mValue, &s_list, 4, input);
        long argc = 4;
        t_atom* argv = mOutput;
        zelmio_vvvalue_to_Atom(mValue, &argc, &argv);
        benchmark::DoNotOptimize(argv);
        benchmark::ClobberMemory();
    }
    /// Whether the last call gave back its four atoms.
    bool cameBack() const {
        const t_symbol* last = mSymbols[mNext == 0 ? mSymbols.size() - 1 : mNext - 1];
        return mValue.size() == 4 && mOutput[0].a_type == A_SYMBOL &&
               mOutput[0].a_w.w_symbol == last && mOutput[3].a_w.w_float == 3;
    }

private:
    std::vector<t_symbol*> mSymbols;
    Message mMessage;
    std::size_t mNext = 0;
    VVValue mValue;
    t_atom mOutput[4];
};

void BM_MessageToValueAndBack(benchmark::State& state) {
    Conversion conversion(static_cast<std::size_t>(state.range(0)));
    if (!conversion.cameBack())
        state.SkipWithError("the value does not come back as its four atoms");
    const std::vector<t_symbol*> symbols = symbolsInUse(static_cast<std::size_t>(state.range(0)));
    std::size_t referenceNext = 0;
    Message referenceMessage(symbols[0]);
    t_atom middle[4];
    t_atom copied[4];
    VVAlternatingRounds(state, kBatch, "conversion")
        .run([&] { conversion.next(); },
             [&] {
                 referenceMessage.atoms[0].a_w.w_symbol = symbols[referenceNext];
                 referenceNext = referenceNext + 1 == symbols.size() ? 0 : referenceNext + 1;
                 copyThereAndBack(referenceMessage.atoms, middle, copied);
             });
}
BENCHMARK(BM_MessageToValueAndBack)->Arg(1)->Arg(10000)->UseManualTime();

/// The goal itself, in one run: the conversion with 10,000 symbols in use
/// against the same conversion with one ("ratio" is the quotient of the two,
/// the figure the 1.3x goal is about).
void BM_ManySymbolsAgainstOne(benchmark::State& state) {
    Conversion many(10000);
    Conversion one(1);
    if (!many.cameBack() || !one.cameBack())
        state.SkipWithError("the value does not come back as its four atoms");
    VVAlternatingRounds(state, kBatch, "conversion")
        .run([&] { many.next(); }, [&] { one.next(); });
}
BENCHMARK(BM_ManySymbolsAgainstOne)->UseManualTime();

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
            [&] { copyThereAndBack(message.atoms, middle, copied); });
}
BENCHMARK(BM_MessageToNewValueAndBack)->UseManualTime();

} // namespace
