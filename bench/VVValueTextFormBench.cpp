// The text form of a four-element value: toString then fromString, beside
// the same numbers printed with snprintf and read back with strtod by hand.
// The framework should stay within 3x of the reference. The two alternate in
// batches of kBatch calls (VVAlternatingRounds.h): "text_form_ns" one round
// trip, "reference_ns" one by hand, "ratio" the median of the rounds'
// quotients with their range.
#include "VVAlternatingRounds.h"
#include "VVModular.h"
#include "VVString.h"
#include "VVValue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

/// Calls per timed batch of each side.
constexpr int kBatch = 16;

constexpr double kNumbers[4] = {0.5, 440.0, -3.25, 0.75};

void BM_ValueTextFormRoundTrip(benchmark::State& state) {
    VVModularInit(nullptr, false);
    VVValue source(kNumbers[0], kNumbers[1], kNumbers[2], kNumbers[3]);
    double numbers[4] = {kNumbers[0], kNumbers[1], kNumbers[2], kNumbers[3]};
    VVAlternatingRounds(state, kBatch, "text_form")
        .run(
            [&] {
                benchmark::DoNotOptimize(&source);
                VVValue value(source);
                value.toString(true);
                value.fromString();
                benchmark::DoNotOptimize(&value);
                benchmark::ClobberMemory();
            },
            [&] {
                benchmark::DoNotOptimize(numbers);
                char text[128];
                int length = 0;
                for (int i = 0; i < 4; ++i)
                    length +=
                        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                                      i ? " %f" : "%f", numbers[i]);
                double read[4];
                char* cursor = text;
                for (double& number : read)
                    number = std::strtod(cursor, &cursor);
                benchmark::DoNotOptimize(read);
                benchmark::ClobberMemory();
            });
}
BENCHMARK(BM_ValueTextFormRoundTrip)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
