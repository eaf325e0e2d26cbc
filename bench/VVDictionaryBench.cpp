// Dictionary lookup and append, each beside a plain std::unordered_map doing
// the same work on the same keys; the ratio is the number to watch.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "VVBenchRequire.h"
#include "VVDictionary.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

// Makes eight symbols from the integers 0 to 7. The loops below pick one with i++ & 7, so the
// count must stay in step with that mask: at i = 9 the index is 9 & 7 = 1, and with fewer keys it
// would run past the end.
std::vector<VVSymbol> makeKeys() {
    std::vector<VVSymbol> keys;
    for (int i = 0; i < 8; ++i)
        keys.emplace_back(i);
    return keys;
}

void BM_DictionaryLookup(benchmark::State& state) {
    const std::vector<VVSymbol> keys = makeKeys();
    VVDictionary dictionary(VVSymbol("bench.lookup"));
    for (const VVSymbol& key : keys)
        VVBenchRequire(dictionary.append(key, VVValue(1.0)));
    // Made once outside the loop, so its construction is not timed and each lookup writes into the
    // same value.
    VVValue out;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dictionary.lookup(keys[i++ & 7], out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DictionaryLookup);

void BM_DictionaryLookupReference(benchmark::State& state) {
    const std::vector<VVSymbol> keys = makeKeys();
    // Keyed by the symbol's base pointer, so hashing and comparing work on an address, not on
    // text.
    std::unordered_map<VVSymbolBase*, VVValue> map;
    for (const VVSymbol& key : keys)
        map[key.base()] = VVValue(1.0);
    VVValue out;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto found = map.find(keys[i++ & 7].base());
        if (found != map.end())
            out = found->second;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DictionaryLookupReference);

void BM_DictionaryAppend(benchmark::State& state) {
    const std::vector<VVSymbol> keys = makeKeys();
    VVDictionary dictionary(VVSymbol("bench.append"));
    const VVValue value(1.0, 2.0);
    std::size_t i = 0;
    // From the ninth pass on, the key has been appended before, so nearly all the time measured is
    // for repeated keys.
    for (auto _ : state)
        benchmark::DoNotOptimize(dictionary.append(keys[i++ & 7], value));
}
BENCHMARK(BM_DictionaryAppend);

void BM_DictionaryAppendReference(benchmark::State& state) {
    const std::vector<VVSymbol> keys = makeKeys();
    std::unordered_map<VVSymbolBase*, VVValue> map;
    const VVValue value(1.0, 2.0);
    std::size_t i = 0;
    for (auto _ : state) {
        VVSymbolBase* key = keys[i++ & 7].base();
        // Without the erase, insert_or_assign would overwrite the entry in place; with it, a new
        // entry is inserted on each pass. The map never holds more than eight.
        map.erase(key);
        map.insert_or_assign(key, value);
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_DictionaryAppendReference);

void BM_DictionaryHandleByName(benchmark::State& state) {
    const VVSymbol name("bench.shared");
    const VVDictionary keeper(name); // the content stays; each handle finds it
    for (auto _ : state) {
        // The handle dies at the end of the pass, so its destruction is timed too.
        VVDictionary handle(name);
        benchmark::DoNotOptimize(handle.base());
    }
}
BENCHMARK(BM_DictionaryHandleByName);

void BM_DictionaryHandleByNameReference(benchmark::State& state) {
    const VVSymbol name("bench.shared.reference");
    std::unordered_map<VVSymbolBase*, int> table{{name.base(), 1}};
    for (auto _ : state) {
        ++table.find(name.base())->second;
        // Keeps the increment and decrement from being folded away: the count goes 1, 2, 1 in each
        // pass.
        benchmark::DoNotOptimize(table);
        --table.find(name.base())->second;
    }
}
BENCHMARK(BM_DictionaryHandleByNameReference);

} // namespace
BENCHMARK_MAIN();
