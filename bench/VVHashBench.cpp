// Lookup by symbol in a VVHash of 64 entries, beside a plain
// std::unordered_map keyed by the same entry pointers. The two alternate in
// batches of kBatch calls (VVAlternatingRounds.h): "hash_ns" one lookup,
// "reference_ns" one by hand, "ratio" the median of the rounds' quotients.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "VVAlternatingRounds.h"
#include "VVBenchRequire.h"
#include "VVHash.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

constexpr int kEntries = 64;
/// Calls per timed batch of each side.
constexpr int kBatch = 64;

std::vector<VVSymbol> makeNames() {
    std::vector<VVSymbol> names;
    for (int i = 0; i < kEntries; ++i)
        names.emplace_back(VVSymbol(i + 1000));
    return names;
}

/// The lookup beside the same work by hand: find by entry pointer in a
/// std::unordered_map, copy the value out. Argument 1: the hash with its
/// protection on (one uncontended lock per call).
void BM_HashLookup(benchmark::State& state) {
    const auto names = makeNames();
    VVHash hash;
    hash.setThreadProtection(state.range(0) != 0);
    std::unordered_map<std::uintptr_t, VVValue> map(10);
    for (int i = 0; i < kEntries; ++i) {
        VVBenchRequire(hash.append(names[i], VVValue(i)));
        map.try_emplace(reinterpret_cast<std::uintptr_t>(names[i].base()), VVValue(i));
    }
    VVValue found;
    VVValue foundByHand;
    std::size_t i = 0;
    std::size_t j = 0;
    VVAlternatingRounds(state, kBatch, "hash")
        .run(
            [&] {
                benchmark::DoNotOptimize(hash.lookup(names[i], found));
                benchmark::DoNotOptimize(found);
                i = (i + 1) % kEntries;
            },
            [&] {
                const auto entry = map.find(reinterpret_cast<std::uintptr_t>(names[j].base()));
                if (entry != map.end())
                    foundByHand = entry->second;
                benchmark::DoNotOptimize(foundByHand);
                j = (j + 1) % kEntries;
            });
}
BENCHMARK(BM_HashLookup)->ArgName("protected")->Arg(0)->Arg(1)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
