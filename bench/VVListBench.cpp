// Notifying four observers through a VVList, beside a loop that sends the
// same message to the same four objects directly. The two alternate in
// batches of kBatch calls (VVAlternatingRounds.h): "list_ns" one
// notification, "reference_ns" one loop by hand, "ratio" the median of the
// rounds' quotients.
#include <benchmark/benchmark.h>

#include <vector>

#include "VVAlternatingRounds.h"
#include "VVBenchRequire.h"
#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVList.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// Calls per timed batch of each side.
constexpr int kBatch = 64;

class Sink : public VVObjectBase {
public:
    explicit Sink(const VVValue& arguments) : VVObjectBase(arguments) {
        VVBenchRequire(registerMessage(VVSymbol("hello"), &Sink::hello));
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

/// The list's notification beside the same work without the list: a valid
/// check and a send per object.
void BM_ListNotify(benchmark::State& state) {
    const auto sinks = makeSinks();
    VVList list;
    for (const auto& sink : sinks)
        (void)list.append(VVValue(sink)); // four small items: memory is there
    const VVSymbol hello("hello");
    VVValue value(0.5);
    VVAlternatingRounds(state, kBatch, "list")
        .run([&] { benchmark::DoNotOptimize(list.iterateObjectsSendingMessage(hello, value)); },
             [&] {
                 for (const auto& sink : sinks)
                     if (sink.valid()) {
                         VVValue output;
                         benchmark::DoNotOptimize(sink.send(hello, value, output));
                     }
             });
}
BENCHMARK(BM_ListNotify)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
