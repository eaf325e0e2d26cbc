// Matrix operations beside plain loops doing the same work: fill, "set" by
// message, element-wise addition, and a data object's copying calculation.
// Each pair alternates in batches (VVAlternatingRounds.h): "matrix_ns" one
// call, "reference_ns" one by hand, "ratio" the median of the rounds'
// quotients with their range.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "VVAlternatingRounds.h"
#include "VVBenchRequire.h"
#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVMatrixArray.h"
#include "VVMatrixBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// Calls per timed batch of each side, for the short calls.
constexpr int kBatch = 16;

// The cast comes before the multiplication, so the product is formed in std::size_t: 256 * 256 =
// 65,536 values, which is 524,288 bytes as float64 and 262,144 as float32.
constexpr std::int32_t kRows = 256;
constexpr std::int32_t kColumns = 256;
constexpr std::size_t kValues = static_cast<std::size_t>(kRows) * kColumns;

// The static's initialiser runs on the first call only, so every benchmark can come through here.
// The foundation is started before the two matrix classes are registered with it.
void startFoundation() {
    static const bool started = [] {
        VVFoundationInit();
        VVBenchRequire(VVMatrixBase::registerClass());
        VVBenchRequire(VVMatrixArray::registerClass());
        return true;
    }();
    (void)started;
}

// Starts the foundation before the first matrix or symbol is made, so benchmarks need no set-up of
// their own. The caller owns the result, which has its dimensions and type set but no values
// written here.
std::unique_ptr<VVMatrixBase> makeMatrix(const char* type) {
    startFoundation();
    auto matrix = std::make_unique<VVMatrixBase>(VVValue());
    VVBenchRequire(matrix->setDimensions(VVValue(kRows, kColumns)));
    VVBenchRequire(matrix->setType(VVValue(VVSymbol(type))));
    return matrix;
}

void BM_MatrixFill(benchmark::State& state) {
    auto matrix = makeMatrix("float64");
    const VVValue in(0.25);
    VVValue out;
    std::vector<double> block(kValues);
    VVAlternatingRounds(state, kBatch, "matrix")
        .run(
            [&] {
                benchmark::DoNotOptimize(matrix->fill(in, out));
                // Handing out the data pointer and then clobbering memory makes the stores count
                // as observed, so neither side's fill can be dropped as dead work.
                benchmark::DoNotOptimize(matrix->getData());
                benchmark::ClobberMemory();
            },
            [&] {
                std::fill(block.begin(), block.end(), 0.25);
                benchmark::DoNotOptimize(block.data());
                benchmark::ClobberMemory();
            });
    // Only the matrix side's bytes are counted, at kBatch fills per iteration; the reference's are
    // left out.
    state.SetBytesProcessed(state.iterations() * kBatch * matrix->getDataSize());
}
BENCHMARK(BM_MatrixFill)->UseManualTime();

void BM_MatrixSetMessage(benchmark::State& state) {
    auto matrix = makeMatrix("float64");
    const VVSymbol set("set");
    // Row, column and value in one message. The reference writes the same cell of its row-major
    // block: 17 * 256 + 33 = 4385.
    VVValue in(std::int32_t{17}, std::int32_t{33}, 0.5);
    VVValue out;
    std::vector<double> block(kValues);
    std::int32_t row = 17;
    std::int32_t column = 33;
    VVAlternatingRounds(state, kBatch, "matrix")
        .run(
            [&] {
                benchmark::DoNotOptimize(matrix->sendMessage(set, in, out));
                benchmark::ClobberMemory();
            },
            [&] {
                // Makes the compiler treat row as unknown, so the range check below is not folded
                // away from the constant 17.
                benchmark::DoNotOptimize(row);
                if (row >= 0 && row < kRows && column >= 0 && column < kColumns)
                    block[static_cast<std::size_t>(row) * kColumns + column] = 0.5;
                benchmark::ClobberMemory();
            });
}
BENCHMARK(BM_MatrixSetMessage)->UseManualTime();

void BM_MatrixAdd(benchmark::State& state) {
    auto a = makeMatrix("float32");
    auto b = makeMatrix("float32");
    VVValue out;
    (void)a->fill(VVValue(1.5f), out); // a float32 matrix takes a number
    (void)b->fill(VVValue(2.5f), out);
    const std::vector<float> plainA(kValues, 1.5f);
    const std::vector<float> plainB(kValues, 2.5f);
    // One call per batch, since each call already walks 65,536 elements.
    VVAlternatingRounds(state, 1, "matrix")
        .run(
            [&] {
                // The sum arrives as a new matrix that the unique_ptr must free, so allocation and
                // release are both timed. The reference likewise builds and destroys its vector
                // inside the call, zero-filling it before the loop writes 1.5 + 2.5 = 4.0.
                const std::unique_ptr<VVMatrixBase> sum(*a + *b);
                benchmark::DoNotOptimize(sum->getData());
            },
            [&] {
                std::vector<float> sum(kValues);
                for (std::size_t i = 0; i < kValues; ++i)
                    sum[i] = plainA[i] + plainB[i];
                benchmark::DoNotOptimize(sum.data());
            });
}
BENCHMARK(BM_MatrixAdd)->UseManualTime();

void BM_DataObjectCalculateCopy(benchmark::State& state) {
    // Must precede the use of vvEnvironment below, because makeMatrix starts the foundation and
    // registers the classes.
    auto input = makeMatrix("float64");
    VVValue out;
    (void)input->fill(VVValue(0.75), out); // a float64 matrix takes a number
    VVObjectBase* object = nullptr;
    if (vvEnvironment->createInstance(VVSymbol("matrix"), &object, VVValue()) != kVVErrNone) {
        state.SkipWithError("no matrix");
        return;
    }
    // The cast is unchecked, so the class registered as "matrix" has to be a VVMatrixBase.
    auto* calculator = static_cast<VVMatrixBase*>(object);
    // Braces are needed: with parentheses this would declare a function. The object outlives the
    // calls, so each calculation writes into the same output.
    VVMatrixBase output{VVValue()};
    const std::vector<double> plainInput(kValues, 0.75);
    std::vector<double> plainOutput(kValues);
    VVAlternatingRounds(state, 1, "matrix")
        .run(
            [&] {
                benchmark::DoNotOptimize(calculator->calculate(*input, output));
                benchmark::ClobberMemory();
            },
            [&] {
                std::memcpy(plainOutput.data(), plainInput.data(), kValues * sizeof(double));
                benchmark::DoNotOptimize(plainOutput.data());
                benchmark::ClobberMemory();
            });
    // calculator points to the same object, so the release has to follow the last timed call.
    VVBenchRequire(VVObjectBaseRelease(&object));
}
BENCHMARK(BM_DataObjectCalculateCopy)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
