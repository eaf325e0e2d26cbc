// Interning, copying and comparing symbols, each beside a plain reference
// loop doing the same work with the standard library.
#include "VVGlobalsCache.h"
#include "VVSymbol.h"
#include "VVSymbolTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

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
// With four threads the framework's hits share no lock; the reference's do.
BENCHMARK(BM_SymbolInternExisting)->Threads(1)->Threads(4);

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
    static ReferenceTable table; // shared by the threads
    const std::string key(kText);
    for (auto _ : state) {
        std::scoped_lock lock(table.mutex);
        auto found = table.map.find(key);
        benchmark::DoNotOptimize(found->second);
    }
}
BENCHMARK(BM_SymbolInternExistingReference)->Threads(1)->Threads(4);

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

//==============================================================================
// Interning 2.1 million new texts into an empty table, one at a time, timing
// each: "max_intern_ns" is the slowest single intern over all iterations (a
// table that rehashes everything at once stalls here), "mean_intern_ns" the
// average. Each iteration fills a fresh table after the previous one was
// freed, so the later ones also meet reused heap memory.

constexpr std::size_t kGrownTexts = 2'100'000;
constexpr int kGrowIterations = 3;

const std::vector<std::string>& grownTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> made;
        made.reserve(kGrownTexts);
        for (std::size_t i = 0; i < kGrownTexts; ++i)
            made.push_back("grown text " + std::to_string(i));
        return made;
    }();
    return texts;
}

using Clock = std::chrono::steady_clock;

struct InternTimes {
    Clock::duration slowest{};
    Clock::duration total{};
    std::size_t count = 0;

    // Interns every text through intern, timing each call.
    template <class Intern> void timeEach(Intern intern) {
        for (const std::string& text : grownTexts()) {
            const Clock::time_point start = Clock::now();
            benchmark::DoNotOptimize(intern(text));
            const Clock::duration took = Clock::now() - start;
            slowest = std::max(slowest, took);
            total += took;
        }
        count += grownTexts().size();
    }

    void report(benchmark::State& state) const {
        using Nanoseconds = std::chrono::duration<double, std::nano>;
        state.counters["max_intern_ns"] = Nanoseconds(slowest).count();
        state.counters["mean_intern_ns"] = Nanoseconds(total).count() / static_cast<double>(count);
    }
};

void BM_SymbolInternNewUpToTwoMillion(benchmark::State& state) {
    grownTexts();
    InternTimes times;
    for (auto _ : state) {
        auto table = std::make_unique<VVSymbolTable>(true);
        times.timeEach([&](const std::string& text) { return table->lookup(text); });
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    times.report(state);
}
BENCHMARK(BM_SymbolInternNewUpToTwoMillion)
    ->Iterations(kGrowIterations)
    ->Unit(benchmark::kMillisecond);

// Same work without the framework: a mutex and an unordered_map that owns a
// copy of each text and a heap entry for it, as the table does.
void BM_SymbolInternNewUpToTwoMillionReference(benchmark::State& state) {
    grownTexts();
    InternTimes times;
    for (auto _ : state) {
        std::mutex mutex;
        auto map =
            std::make_unique<std::unordered_map<std::string, std::unique_ptr<std::string>>>();
        times.timeEach([&](const std::string& text) {
            std::scoped_lock lock(mutex);
            auto [slot, made] = map->try_emplace(text);
            if (made)
                slot->second = std::make_unique<std::string>(text);
            return slot->second.get();
        });
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    times.report(state);
}
BENCHMARK(BM_SymbolInternNewUpToTwoMillionReference)
    ->Iterations(kGrowIterations)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
