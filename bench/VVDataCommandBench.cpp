// Parsing a command into its command dictionary and deleting it, for the
// three plain shapes a parameter receives: [0.5], [0.5 "ramp" 1000] and
// [100 "cm"]; then the same parse into parts, as the data object's "Command"
// runs it (BM_ParseCommandParts). Beside it a plain reference doing the same work without the
// dictionary: find the shape by the same rules, copy the value's elements
// into a value, keep the unit symbol and the ramp time as int32 in a struct.
//
// The parse and its reference are timed in alternating batches of kBatch
// calls (VVAlternatingRounds.h), so load on the machine shifts both alike:
// the benchmark's time is one batch of parses, "parse_ns" one parse and
// delete, "reference_ns" one reference parse and "ratio" the median of the
// rounds' quotients (parse / reference), with their range. "allocations" is the number of heap allocations per parse in steady
// state, counted by the replaced global operator new of VVAllocationCounter.h
// over kCountedCalls parses outside the timed loop (the first parses make
// the dictionary that is then reused); it must be 0.
// Run (Release build), the figures being the medians:
//   build/bin/VVDataCommandBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "VVAllocationCounter.h"
#include "VVAlternatingRounds.h"
#include "VVDataCommand.h"
#include "VVDictionaryBase.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

constexpr int kCountedCalls = 1000;
/// Calls per timed batch of each side.
constexpr int kBatch = 64;

/// The three commands, by benchmark argument.
VVValue commandOf(std::int64_t shape) {
    switch (shape) {
    case 0:
        return VVValue(0.5);
    case 1:
        return VVValue(0.5, kVVSym_ramp, std::int32_t{1000});
    default:
        return VVValue(std::int32_t{100}, VVSymbol("cm"));
    }
}

const char* labelOf(std::int64_t shape) {
    static const char* const kLabels[] = {"[0.5]", "[0.5 ramp 1000]", "[100 cm]"};
    return kLabels[shape];
}

/// What a parse finds, held without a dictionary.
struct PlainCommand {
    VVValue value;
    std::optional<VVSymbol> unit;
    std::optional<std::int32_t> ramp;
};

/// The parser's rules for the shapes measured here, written out plainly.
void parsePlain(const VVValue& command, PlainCommand& out) {
    const std::size_t n = command.size();
    std::size_t valueSize = n;
    out.unit.reset();
    out.ramp.reset();
    if (n >= 3 && command[n - 2].type() == kVVDataTypeSymbol) {
        if (command[n - 2].symbol() == kVVSym_ramp) {
            out.ramp = static_cast<std::int32_t>(command[n - 1].as<std::int64_t>());
            valueSize = n - 2;
            if (n >= 4 && command[0].type() != kVVDataTypeSymbol &&
                command[n - 3].type() == kVVDataTypeSymbol) {
                out.unit = command[n - 3].symbol();
                valueSize = n - 3;
            }
        }
    } else if (n >= 2 && command[n - 1].type() == kVVDataTypeSymbol) {
        bool earlierSymbol = false;
        for (std::size_t i = 0; i + 1 < n; ++i)
            earlierSymbol |= command[i].type() == kVVDataTypeSymbol;
        if (!earlierSymbol) {
            out.unit = command[n - 1].symbol();
            valueSize = n - 1;
        }
    }
    out.value = command;
    out.value.resize(valueSize);
}

void BM_ParseCommand(benchmark::State& state) {
    VVModularInit(nullptr, false);
    VVValue command = commandOf(state.range(0));
    const auto parseOnce = [&command] {
        benchmark::DoNotOptimize(command);
        VVDictionaryBase* parsed = VVDataParseCommand(command, true);
        benchmark::DoNotOptimize(parsed);
        VVCommandDictionaryPool::release(parsed);
    };
    PlainCommand plain;
    const auto referenceOnce = [&command, &plain] {
        benchmark::DoNotOptimize(command);
        parsePlain(command, plain);
        benchmark::DoNotOptimize(plain);
    };
    for (int i = 0; i < 4; ++i) // the dictionary to reuse
        parseOnce();
    {
        VVAllocationCounter allocations(state, kCountedCalls);
        for (int i = 0; i < kCountedCalls; ++i)
            parseOnce();
    }
    {
        VVAllocationCounter allocations(state, kCountedCalls, "reference_allocations");
        for (int i = 0; i < kCountedCalls; ++i)
            referenceOnce();
    }
    VVAlternatingRounds(state, kBatch, "parse").run(parseOnce, referenceOnce);
    state.SetLabel(labelOf(state.range(0)));
}

/// The parse the data object's "Command" runs: into parts, no dictionary.
void BM_ParseCommandParts(benchmark::State& state) {
    VVModularInit(nullptr, false);
    VVValue command = commandOf(state.range(0));
    VVData::CommandParts parts;
    const auto parseOnce = [&command, &parts] {
        benchmark::DoNotOptimize(command);
        VVDataParseCommandParts(command, true, parts);
        benchmark::DoNotOptimize(parts);
    };
    PlainCommand plain;
    const auto referenceOnce = [&command, &plain] {
        benchmark::DoNotOptimize(command);
        parsePlain(command, plain);
        benchmark::DoNotOptimize(plain);
    };
    {
        VVAllocationCounter allocations(state, kCountedCalls);
        for (int i = 0; i < kCountedCalls; ++i)
            parseOnce();
    }
    VVAlternatingRounds(state, kBatch, "parse").run(parseOnce, referenceOnce);
    state.SetLabel(labelOf(state.range(0)));
}

} // namespace

BENCHMARK(BM_ParseCommand)->DenseRange(0, 2)->UseManualTime();
BENCHMARK(BM_ParseCommandParts)->DenseRange(0, 2)->UseManualTime();

BENCHMARK_MAIN();
