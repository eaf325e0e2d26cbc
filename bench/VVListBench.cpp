// Notifying four observers through a VVList, beside a loop that sends the
// same message to the same four objects directly.
#include <benchmark/benchmark.h>

#include <vector>

#include "VVBenchRequire.h"
#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVList.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

class Sink : public VVObjectBase {
public:
    explicit Sink(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage(VVSymbol("hello"), &Sink::hello));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Sink(arguments); }
    VVErr hello(const VVValue& input, VVValue&) {
        benchmark::DoNotOptimize(input);
        return kVVErrNone;
    }
};

std::vector<VVObject> makeSinks() {
    static const bool registered = [] {
        VVFoundationInit();
        return VVClassRegister(VVSymbol("bench.sink"), "bench", Sink::instantiate) == kVVErrNone;
    }();
    benchmark::DoNotOptimize(registered);
    std::vector<VVObject> sinks;
    for (int i = 0; i < 4; ++i)
        sinks.emplace_back(VVSymbol("bench.sink"));
    return sinks;
}

void BM_ListNotify(benchmark::State& state) {
    const auto sinks = makeSinks();
    VVList list;
    for (const auto& sink : sinks)
        VVBenchRequire(list.append(VVValue(sink)));
    const VVSymbol hello("hello");
    VVValue value(0.5);
    for (auto _ : state)
        VVBenchRequire(list.iterateObjectsSendingMessage(hello, value));
}
BENCHMARK(BM_ListNotify);

// Same work without the list: a valid check and a send per object.
void BM_ListNotifyReference(benchmark::State& state) {
    const auto sinks = makeSinks();
    const VVSymbol hello("hello");
    VVValue value(0.5);
    for (auto _ : state)
        for (const auto& sink : sinks)
            if (sink.valid()) {
                VVValue output;
                benchmark::DoNotOptimize(sink.send(hello, value, output));
            }
}
BENCHMARK(BM_ListNotifyReference);

} // namespace

BENCHMARK_MAIN();
