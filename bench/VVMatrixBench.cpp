// Matrix operations beside plain loops doing the same work: fill, "set" by
// message, element-wise addition, and a data object's copying calculation.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "VVBenchRequire.h"
#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVMatrixArray.h"
#include "VVMatrixBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

constexpr std::int32_t kRows = 256;
constexpr std::int32_t kColumns = 256;
constexpr std::size_t kValues = static_cast<std::size_t>(kRows) * kColumns;

void startFoundation() {
    static const bool started = [] {
        VVFoundationInit();
        VVBenchRequire(VVMatrixBase::registerClass());
        VVBenchRequire(VVMatrixArray::registerClass());
        return true;
    }();
    (void)started;
}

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
    for (auto _ : state) {
        benchmark::DoNotOptimize(matrix->fill(in, out));
        benchmark::DoNotOptimize(matrix->getData());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * matrix->getDataSize());
}
BENCHMARK(BM_MatrixFill);

void BM_MatrixFillReference(benchmark::State& state) {
    std::vector<double> block(kValues);
    for (auto _ : state) {
        std::fill(block.begin(), block.end(), 0.25);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(kValues * sizeof(double)));
}
BENCHMARK(BM_MatrixFillReference);

void BM_MatrixSetMessage(benchmark::State& state) {
    auto matrix = makeMatrix("float64");
    const VVSymbol set("set");
    VVValue in(std::int32_t{17}, std::int32_t{33}, 0.5);
    VVValue out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(matrix->sendMessage(set, in, out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixSetMessage);

void BM_MatrixSetMessageReference(benchmark::State& state) {
    std::vector<double> block(kValues);
    std::int32_t row = 17;
    std::int32_t column = 33;
    for (auto _ : state) {
        benchmark::DoNotOptimize(row);
        if (row >= 0 && row < kRows && column >= 0 && column < kColumns)
            block[static_cast<std::size_t>(row) * kColumns + column] = 0.5;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixSetMessageReference);

void BM_MatrixAdd(benchmark::State& state) {
    auto a = makeMatrix("float32");
    auto b = makeMatrix("float32");
    VVValue out;
    VVBenchRequire(a->fill(VVValue(1.5f), out));
    VVBenchRequire(b->fill(VVValue(2.5f), out));
    for (auto _ : state) {
        const std::unique_ptr<VVMatrixBase> sum(*a + *b);
        benchmark::DoNotOptimize(sum->getData());
    }
}
BENCHMARK(BM_MatrixAdd);

void BM_MatrixAddReference(benchmark::State& state) {
    const std::vector<float> a(kValues, 1.5f);
    const std::vector<float> b(kValues, 2.5f);
    for (auto _ : state) {
        std::vector<float> sum(kValues);
        for (std::size_t i = 0; i < kValues; ++i)
            sum[i] = a[i] + b[i];
        benchmark::DoNotOptimize(sum.data());
    }
}
BENCHMARK(BM_MatrixAddReference);

void BM_DataObjectCalculateCopy(benchmark::State& state) {
    auto input = makeMatrix("float64");
    VVValue out;
    VVBenchRequire(input->fill(VVValue(0.75), out));
    VVObjectBase* object = nullptr;
    VVBenchRequire(vvEnvironment->createInstance(VVSymbol("matrix"), &object, VVValue()));
    auto* calculator = static_cast<VVMatrixBase*>(object);
    VVMatrixBase output{VVValue()};
    for (auto _ : state) {
        benchmark::DoNotOptimize(calculator->calculate(*input, output));
        benchmark::ClobberMemory();
    }
    VVBenchRequire(VVObjectBaseRelease(&object));
}
BENCHMARK(BM_DataObjectCalculateCopy);

void BM_DataObjectCalculateCopyReference(benchmark::State& state) {
    const std::vector<double> input(kValues, 0.75);
    std::vector<double> output(kValues);
    for (auto _ : state) {
        std::memcpy(output.data(), input.data(), kValues * sizeof(double));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DataObjectCalculateCopyReference);

} // namespace

BENCHMARK_MAIN();
