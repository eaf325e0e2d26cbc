// Interning, copying and comparing symbols, each beside a plain reference
// loop doing the same work with the standard library. The two alternate in
// batches (VVAlternatingRounds.h): "symbol_ns" (or "table_ns") one call or
// fill, "reference_ns" one by hand, "ratio" the median of the rounds'
// quotients with their range.
#include "VVAlternatingRounds.h"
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

/// Calls per timed batch of each side.
constexpr int kBatch = 64;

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

/// Each thread's figures are its own rounds: with several threads, the
/// counters are reported as the threads' average.
void averageOverThreads(benchmark::State& state) {
    for (auto& [name, counter] : state.counters)
        counter = benchmark::Counter(counter.value, benchmark::Counter::kAvgThreads);
}

/// Interning an existing text, from a C string (argument 0) or a VVString
/// (argument 1), beside the same work without the framework: a recursive
/// mutex and a hash-map find of a prebuilt std::string key.
void BM_SymbolInternExisting(benchmark::State& state) {
    static ReferenceTable table; // shared by the threads
    const VVSymbol existing(kText);
    const VVString text(kText);
    const std::string key(kText);
    const bool fromString = state.range(0) != 0;
    VVAlternatingRounds(state, kBatch, "symbol")
        .run(
            [&] {
                VVSymbol symbol = fromString ? VVSymbol(text) : VVSymbol(kText);
                benchmark::DoNotOptimize(symbol);
            },
            [&] {
                std::scoped_lock lock(table.mutex);
                auto found = table.map.find(key);
                benchmark::DoNotOptimize(found->second);
            });
    averageOverThreads(state);
    if (VVSymbol(kText) != existing)
        state.SkipWithError("interning answered a new entry");
}
// With four threads the framework's hits share no lock; the reference's do.
BENCHMARK(BM_SymbolInternExisting)
    ->ArgName("fromVVString")
    ->Arg(0)
    ->Arg(1)
    ->Threads(1)
    ->Threads(4)
    ->UseManualTime();

/// Copying and comparing a symbol beside the same work on a bare pointer.
void BM_SymbolCopyAndCompare(benchmark::State& state) {
    const VVSymbol a("compared name");
    const VVSymbol b(kText);
    int first = 0, second = 0;
    const int* plainA = &first;
    const int* plainB = &second;
    VVAlternatingRounds(state, kBatch, "symbol")
        .run(
            [&] {
                VVSymbol copy = a;
                benchmark::DoNotOptimize(copy);
                bool equal = copy == b;
                benchmark::DoNotOptimize(equal);
            },
            [&] {
                const int* copy = plainA;
                benchmark::DoNotOptimize(copy);
                bool equal = copy == plainB;
                benchmark::DoNotOptimize(equal);
            });
}
BENCHMARK(BM_SymbolCopyAndCompare)->UseManualTime();

//==============================================================================
// Interning 2.1 million new texts into an empty table, one at a time, timing
// each: "max_intern_ns" is the slowest single intern over all iterations (a
// table that rehashes everything at once stalls here), "mean_intern_ns" the
// average ("reference_max_intern_ns" and "reference_mean_intern_ns" the
// same by hand). Each iteration fills a fresh table after the previous one
// was freed, so the later ones also meet reused heap memory.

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

    void report(benchmark::State& state, const std::string& prefix) const {
        using Nanoseconds = std::chrono::duration<double, std::nano>;
        state.counters[prefix + "max_intern_ns"] = Nanoseconds(slowest).count();
        state.counters[prefix + "mean_intern_ns"] =
            count == 0 ? 0.0 : Nanoseconds(total).count() / static_cast<double>(count);
    }
};

/// Beside the same work without the framework: a mutex and an unordered_map
/// that owns a copy of each text and a heap entry for it, as the table does.
/// The two fill in turn, one fill each per iteration, each freeing its table
/// at the end of its turn; every iteration is a round.
void BM_SymbolInternNewUpToTwoMillion(benchmark::State& state) {
    grownTexts();
    InternTimes times;
    InternTimes referenceTimes;
    VVAlternatingRounds(state, 1, "table", std::chrono::nanoseconds(1))
        .run(
            [&] {
                auto table = std::make_unique<VVSymbolTable>(true);
                times.timeEach([&](const std::string& text) { return table->lookup(text); });
            },
            [&] {
                std::mutex mutex;
                auto map = std::make_unique<
                    std::unordered_map<std::string, std::unique_ptr<std::string>>>();
                referenceTimes.timeEach([&](const std::string& text) {
                    std::scoped_lock lock(mutex);
                    auto [slot, made] = map->try_emplace(text);
                    if (made)
                        slot->second = std::make_unique<std::string>(text);
                    return slot->second.get();
                });
            });
    times.report(state, "");
    referenceTimes.report(state, "reference_");
}
BENCHMARK(BM_SymbolInternNewUpToTwoMillion)
    ->Iterations(kGrowIterations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
