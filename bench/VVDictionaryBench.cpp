// Dictionary lookup, append and a handle by name, each beside a plain
// std::unordered_map doing the same work on the same keys. Each pair
// alternates in batches of kBatch calls (VVAlternatingRounds.h):
// "dictionary_ns" one call, "reference_ns" one by hand, "ratio" the median of
// the rounds' quotients with their range.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "VVAlternatingRounds.h"
#include "VVDictionary.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// Calls per timed batch of each side.
constexpr int kBatch = 64;

std::vector<VVSymbol> makeKeys() {
    std::vector<VVSymbol> keys;
    for (int i = 0; i < 8; ++i)
        keys.emplace_back(i);
    return keys;
}

void BM_DictionaryLookup(benchmark::State& state) {
    const std::vector<VVSymbol> keys = makeKeys();
    VVDictionary dictionary(VVSymbol("bench.lookup"));
    std::unordered_map<VVSymbolBase*, VVValue> map;
    for (const VVSymbol& key : keys) {
        (void)dictionary.append(key, VVValue(1.0)); // always kVVErrNone
        map[key.base()] = VVValue(1.0);
    }
    VVValue out;
    VVValue outByHand;
    std::size_t i = 0;
    std::size_t j = 0;
    VVAlternatingRounds(state, kBatch, "dictionary")
        .run(
            [&] {
                benchmark::DoNotOptimize(dictionary.lookup(keys[i++ & 7], out));
                benchmark::DoNotOptimize(out);
            },
            [&] {
                const auto found = map.find(keys[j++ & 7].base());
                if (found != map.end())
                    outByHand = found->second;
                benchmark::DoNotOptimize(outByHand);
            });
}
BENCHMARK(BM_DictionaryLookup)->UseManualTime();

void BM_DictionaryAppend(benchmark::State& state) {
    const std::vector<VVSymbol> keys = makeKeys();
    VVDictionary dictionary(VVSymbol("bench.append"));
    std::unordered_map<VVSymbolBase*, VVValue> map;
    const VVValue value(1.0, 2.0);
    std::size_t i = 0;
    std::size_t j = 0;
    VVAlternatingRounds(state, kBatch, "dictionary")
        .run([&] { benchmark::DoNotOptimize(dictionary.append(keys[i++ & 7], value)); },
             [&] {
                 VVSymbolBase* key = keys[j++ & 7].base();
                 map.erase(key);
                 map.insert_or_assign(key, value);
                 benchmark::DoNotOptimize(map);
             });
}
BENCHMARK(BM_DictionaryAppend)->UseManualTime();

void BM_DictionaryHandleByName(benchmark::State& state) {
    const VVSymbol name("bench.shared");
    const VVDictionary keeper(name); // the content stays; each handle finds it
    const VVSymbol referenceName("bench.shared.reference");
    std::unordered_map<VVSymbolBase*, int> table{{referenceName.base(), 1}};
    VVAlternatingRounds(state, kBatch, "dictionary")
        .run(
            [&] {
                VVDictionary handle(name);
                benchmark::DoNotOptimize(handle.base());
            },
            [&] {
                ++table.find(referenceName.base())->second;
                benchmark::DoNotOptimize(table);
                --table.find(referenceName.base())->second;
            });
}
BENCHMARK(BM_DictionaryHandleByName)->UseManualTime();

} // namespace
BENCHMARK_MAIN();
