// Building, copying, comparing, converting and parsing values, each beside a
// plain reference loop doing the same work without the framework. Every
// benchmark reports "allocations": the heap allocations per iteration,
// counted by the replaced global operator new of VVAllocationCounter.h.
#include "VVAllocationCounter.h"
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

//==============================================================================
// One float64 element: copy against a std::variant of double size.

void BM_ValueCopyOneFloat64(benchmark::State& state) {
    VVValue source(1.5); // not const: each copy reads it from memory
    VVAllocationCounter counter(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(&source);
        VVValue copy(source);
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_ValueCopyOneFloat64);

void BM_ValueCopyOneFloat64Reference(benchmark::State& state) {
    ReferenceVariant source(1.5); // not const: each copy reads it from memory
    VVAllocationCounter counter(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(&source);
        ReferenceVariant copy(source);
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_ValueCopyOneFloat64Reference);

// For context: a variant that, like an element, also has a counted kind, so
// its copy and destruction must look at the kind held.
void BM_ValueCopyOneFloat64ReferenceWithCountedKind(benchmark::State& state) {
    std::variant<double, std::shared_ptr<std::string>> source(1.5);
    VVAllocationCounter counter(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(&source);
        auto copy(source);
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_ValueCopyOneFloat64ReferenceWithCountedKind);

//==============================================================================
// Four numeric and symbol elements: built, copied, compared and converted.

void BM_ValueSmallBuildCopyCompareConvert(benchmark::State& state) {
    double x = 1.5;
    VVAllocationCounter counter(state);
    for (auto _ : state) {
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
    }
}
BENCHMARK(BM_ValueSmallBuildCopyCompareConvert);

// The same work on plain variants in a fixed array. The arrays are passed to
// DoNotOptimize as they are made, so the compiler cannot fold the work to
// constants (the framework's values are opaque to it already).
void BM_ValueSmallBuildCopyCompareConvertReference(benchmark::State& state) {
    using Item = std::variant<double, std::int32_t, std::uint32_t, const void*, bool>;
    double x = 1.5;
    const void* name = kVVSym_value.base();
    VVAllocationCounter counter(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(name);
        Item value[4] = {x, 2, name, true};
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
    }
}
BENCHMARK(BM_ValueSmallBuildCopyCompareConvertReference);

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
    VVAllocationCounter counter(state);
    for (auto _ : state) {
        value = text;
        value.fromString(false);
        benchmark::DoNotOptimize(value.data());
    }
    if (value != VVValue(kVVSym_sampleRate, 1, static_cast<double>(1.234567f)))
        state.SkipWithError("unexpected parse");
    state.counters["time_per_word"] = benchmark::Counter(
        kWords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ValueFromString);

// The same work by the best plain means, without allocating: split the text
// at white space, try std::from_chars as an integer, then as a floating
// number (rounded to single precision), else find the word in a map of
// known names (as interning an existing text does), into a reused vector.
void BM_ValueFromStringReference(benchmark::State& state) {
    using Item = std::variant<const void*, long, double>;
    const std::string text(kText);
    const std::unordered_map<std::string_view, const void*> names = {
        {"sampleRate", kVVSym_sampleRate.base()}, {"value", kVVSym_value.base()}};
    std::vector<Item> items;
    items.reserve(4);
    VVAllocationCounter counter(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.data());
        items.clear();
        const char* cursor = text.data();
        const char* const end = cursor + text.size();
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
    }
    if (items.size() != 3 || std::get<const void*>(items[0]) != kVVSym_sampleRate.base())
        state.SkipWithError("unexpected parse");
    state.counters["time_per_word"] = benchmark::Counter(
        kWords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ValueFromStringReference);

} // namespace

BENCHMARK_MAIN();
