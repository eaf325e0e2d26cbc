// Lookup by symbol in a VVHash of 64 entries, beside a plain
// std::unordered_map keyed by the same entry pointers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "VVBenchRequire.h"
#include "VVHash.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

constexpr int kEntries = 64;

std::vector<VVSymbol> makeNames() {
    std::vector<VVSymbol> names;
    for (int i = 0; i < kEntries; ++i)
        names.emplace_back(VVSymbol(i + 1000));
    return names;
}

void BM_HashLookup(benchmark::State& state) {
    const auto names = makeNames();
    VVHash hash;
    for (int i = 0; i < kEntries; ++i)
        VVBenchRequire(hash.append(names[i], VVValue(i)));
    VVValue found;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash.lookup(names[i], found));
        benchmark::DoNotOptimize(found);
        i = (i + 1) % kEntries;
    }
}
BENCHMARK(BM_HashLookup);

// Same work: find by entry pointer, copy the value out.
void BM_HashLookupReference(benchmark::State& state) {
    const auto names = makeNames();
    std::unordered_map<std::uintptr_t, VVValue> map(10);
    for (int i = 0; i < kEntries; ++i)
        map.try_emplace(reinterpret_cast<std::uintptr_t>(names[i].base()), VVValue(i));
    VVValue found;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto entry = map.find(reinterpret_cast<std::uintptr_t>(names[i].base()));
        if (entry != map.end())
            found = entry->second;
        benchmark::DoNotOptimize(found);
        i = (i + 1) % kEntries;
    }
}
BENCHMARK(BM_HashLookupReference);

// The same lookup with protection on: one uncontended lock per call.
void BM_HashLookupProtected(benchmark::State& state) {
    const auto names = makeNames();
    VVHash hash;
    hash.setThreadProtection(true);
    for (int i = 0; i < kEntries; ++i)
        VVBenchRequire(hash.append(names[i], VVValue(i)));
    VVValue found;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash.lookup(names[i], found));
        benchmark::DoNotOptimize(found);
        i = (i + 1) % kEntries;
    }
}
BENCHMARK(BM_HashLookupProtected);

} // namespace

BENCHMARK_MAIN();
