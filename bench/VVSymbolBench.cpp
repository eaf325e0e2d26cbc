// Interning, copying and comparing symbols, each beside a plain reference
// loop doing the same work with the standard library.
#include "VVGlobalsCache.h"
#include "VVSymbol.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

constexpr const char* kText = "sampleRateHz"; // 12 characters, already interned below

// The reference table holds as many texts as the symbol table, so both
// search maps of a similar size.
struct ReferenceTable {
    ReferenceTable() {
        for (std::size_t i = 0; i < gVVSymbolTable.entryCount() + 1; ++i)
            map.emplace("reference text " + std::to_string(i), nullptr);
        map.emplace(kText, &map);
    }
    std::recursive_mutex mutex;
    std::unordered_map<std::string, void*> map;
};

void BM_SymbolInternExisting(benchmark::State& state) {
    const VVSymbol existing(kText);
    for (auto _ : state) {
        VVSymbol symbol(kText);
        benchmark::DoNotOptimize(symbol);
    }
    if (VVSymbol(kText) != existing)
        state.SkipWithError("interning answered a new entry");
}
BENCHMARK(BM_SymbolInternExisting);

void BM_SymbolInternExistingFromVVString(benchmark::State& state) {
    const VVString text(kText);
    const VVSymbol existing(text);
    for (auto _ : state) {
        VVSymbol symbol(text);
        benchmark::DoNotOptimize(symbol);
    }
}
BENCHMARK(BM_SymbolInternExistingFromVVString);

// Same work without the framework: a recursive mutex and a hash-map find of
// a prebuilt std::string key.
void BM_SymbolInternExistingReference(benchmark::State& state) {
    ReferenceTable table;
    const std::string key(kText);
    for (auto _ : state) {
        std::scoped_lock lock(table.mutex);
        auto found = table.map.find(key);
        benchmark::DoNotOptimize(found->second);
    }
}
BENCHMARK(BM_SymbolInternExistingReference);

void BM_SymbolCopyAndCompare(benchmark::State& state) {
    const VVSymbol a("compared name");
    const VVSymbol b(kText);
    for (auto _ : state) {
        VVSymbol copy = a;
        benchmark::DoNotOptimize(copy);
        bool equal = copy == b;
        benchmark::DoNotOptimize(equal);
    }
}
BENCHMARK(BM_SymbolCopyAndCompare);

// Same work on a bare pointer.
void BM_SymbolCopyAndCompareReference(benchmark::State& state) {
    int first = 0, second = 0;
    const int* a = &first;
    const int* b = &second;
    for (auto _ : state) {
        const int* copy = a;
        benchmark::DoNotOptimize(copy);
        bool equal = copy == b;
        benchmark::DoNotOptimize(equal);
    }
}
BENCHMARK(BM_SymbolCopyAndCompareReference);

} // namespace

BENCHMARK_MAIN();
