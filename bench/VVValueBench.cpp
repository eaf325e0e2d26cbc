// Building, copying, comparing, converting and parsing values, each beside a
// plain reference loop doing the same work without the framework, the two
// alternating in batches of kBatch calls (VVAlternatingRounds.h): "value_ns"
// one call, "reference_ns" one by hand, "ratio" the median of the rounds'
// quotients with their range. Every benchmark reports "allocations": the heap
// allocations per call of the framework's side, counted by the replaced
// global operator new of VVAllocationCounter.h outside the timed loop.
#include "VVAllocationCounter.h"
#include "VVAlternatingRounds.h"
#include "VVGlobalsCache.h"
#include "VVString.h"
#include "VVSymbol.h"
#include "VVValue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <variant>
#include <vector>

namespace {

using ReferenceVariant = std::variant<double, std::int64_t, void*>; // 8-byte payloads

/// Calls per timed batch of each side.
constexpr int kBatch = 64;

/// Reports "allocations": the heap allocations per call of the candidate,
/// over calls made outside the timed loop.
template <class Call> void countAllocations(benchmark::State& state, Call& call) {
    constexpr int kCountedCalls = 1000;
    VVAllocationCounter counter(state, kCountedCalls);
    for (int i = 0; i < kCountedCalls; ++i)
        call();
}

//==============================================================================
// One float64 element: copy against a std::variant of double size.

/// Argument 1: the reference is, for context, a variant that like an element
/// also has a counted kind, so its copy and destruction must look at the
/// kind held.
void BM_ValueCopyOneFloat64(benchmark::State& state) {
    VVValue source(1.5); // not const: each copy reads it from memory
    auto copyValue = [&] {
        benchmark::DoNotOptimize(&source);
        VVValue copy(source);
        benchmark::DoNotOptimize(&copy);
    };
    countAllocations(state, copyValue);
    VVAlternatingRounds rounds(state, kBatch, "value");
    if (state.range(0) == 0) {
        ReferenceVariant plain(1.5);
        rounds.run(copyValue, [&] {
            benchmark::DoNotOptimize(&plain);
            ReferenceVariant copy(plain);
            benchmark::DoNotOptimize(&copy);
        });
    } else {
        std::variant<double, std::shared_ptr<std::string>> counted(1.5);
        rounds.run(copyValue, [&] {
            benchmark::DoNotOptimize(&counted);
            auto copy(counted);
            benchmark::DoNotOptimize(&copy);
        });
    }
}
BENCHMARK(BM_ValueCopyOneFloat64)->ArgName("countedKind")->Arg(0)->Arg(1)->UseManualTime();

//==============================================================================
// Four numeric and symbol elements: built, copied, compared and converted.

void BM_ValueSmallBuildCopyCompareConvert(benchmark::State& state) {
    double x = 1.5;
    auto work = [&] {
        benchmark::DoNotOptimize(x);
        VVValue value(x, 2, kVVSym_value, true);
        VVValue copy(value);
        copy[1] = 3u;
        const bool same = copy == value;
        const bool less = value < copy;
        const double sum = static_cast<double>(copy[0]) + copy[1].as<double>();
        const VVSymbol name = copy[2];
        benchmark::DoNotOptimize(same);
        benchmark::DoNotOptimize(less);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(name);
    };
    countAllocations(state, work);
    // The same work on plain variants in a fixed array. The arrays are passed
    // to DoNotOptimize as they are made, so the compiler cannot fold the work
    // to constants (the framework's values are opaque to it already).
    using Item = std::variant<double, std::int32_t, std::uint32_t, const void*, bool>;
    const void* symbol = kVVSym_value.base();
    VVAlternatingRounds(state, kBatch, "value").run(work, [&] {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(symbol);
        Item value[4] = {x, 2, symbol, true};
        benchmark::DoNotOptimize(&value);
        Item copy[4] = {value[0], value[1], value[2], value[3]};
        benchmark::DoNotOptimize(&copy);
        copy[1] = 3u;
        benchmark::DoNotOptimize(&copy);
        bool same = true;
        for (int i = 0; i < 4; ++i)
            same = same && copy[i] == value[i];
        const bool less = // lexicographic, as values compare
            std::lexicographical_compare(value, value + 4, copy, copy + 4);
        const double sum = std::get<double>(copy[0]) + std::get<std::uint32_t>(copy[1]);
        benchmark::DoNotOptimize(same);
        benchmark::DoNotOptimize(less);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(std::get<const void*>(copy[2]));
    });
}
BENCHMARK(BM_ValueSmallBuildCopyCompareConvert)->UseManualTime();

//==============================================================================
// Parsing "sampleRate 1 1.234567", reported per word.

constexpr const char* kText = "sampleRate 1 1.234567";
constexpr double kWords = 3;

constexpr bool isBlank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void BM_ValueFromString(benchmark::State& state) {
    const VVValue text{VVString(kText)}; // copies share its string: no allocation
    VVValue value;
    auto parse = [&] {
        value = text;
        value.fromString(false);
        benchmark::DoNotOptimize(value.data());
    };
    countAllocations(state, parse);
    // The same work by the best plain means, without allocating: split the
    // text at white space, try std::from_chars as an integer, then as a
    // floating number (rounded to single precision), else find the word in a
    // map of known names (as interning an existing text does), into a reused
    // vector.
    using Item = std::variant<const void*, long, double>;
    const std::string plain(kText);
    const std::unordered_map<std::string_view, const void*> names = {
        {"sampleRate", kVVSym_sampleRate.base()}, {"value", kVVSym_value.base()}};
    std::vector<Item> items;
    items.reserve(4);
    VVAlternatingRounds(state, kBatch, "value").run(parse, [&] {
        benchmark::DoNotOptimize(plain.data());
        items.clear();
        const char* cursor = plain.data();
        const char* const end = cursor + plain.size();
        while (cursor != end) {
            while (cursor != end && isBlank(*cursor))
                ++cursor;
            const char* first = cursor;
            while (cursor != end && !isBlank(*cursor))
                ++cursor;
            if (first == cursor)
                break;
            long integer = 0;
            double floating = 0;
            if (const auto read = std::from_chars(first, cursor, integer);
                read.ec == std::errc() && read.ptr == cursor) {
                items.emplace_back(integer);
            } else if (const auto real = std::from_chars(first, cursor, floating);
                       real.ec == std::errc() && real.ptr == cursor) {
                items.emplace_back(static_cast<double>(static_cast<float>(floating)));
            } else {
                const auto found = names.find(std::string_view(first, cursor - first));
                items.emplace_back(found != names.end() ? found->second : nullptr);
            }
        }
        benchmark::DoNotOptimize(items.data());
        benchmark::ClobberMemory();
    });
    if (value != VVValue(kVVSym_sampleRate, 1, static_cast<double>(1.234567f)) ||
        items.size() != 3 || std::get<const void*>(items[0]) != kVVSym_sampleRate.base())
        state.SkipWithError("unexpected parse");
    if (state.counters.count("value_ns") != 0)
        state.counters["per_word_ns"] = state.counters["value_ns"] / kWords;
}
BENCHMARK(BM_ValueFromString)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
