// The heap a namespace node costs beyond its address: a patch-like tree of
// parameters (100 objects of 100 parameters each) is registered from
// addresses interned beforehand, and the growth of the heap in use (as the
// allocator reports it) is divided by the number of nodes made. Reported
// beside sizeof(VVNode), the bare members, and the allocations per node. The
// goal is at most 200 B of heap per node; the figure says whether it is met.

#include "VVAllocationCounter.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "VVAddress.h"
#include "VVFoundation.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"

namespace {

constexpr int kObjects = 100;
constexpr int kParameters = 100;

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/// The leaf addresses, parsed, so that their parents are interned too.
std::vector<VVAddress> internedAddresses() {
    std::vector<VVAddress> addresses;
    addresses.reserve(kObjects * kParameters);
    for (int object = 0; object < kObjects; ++object)
        for (int parameter = 0; parameter < kParameters; ++parameter) {
            const std::string text =
                "/object" + std::to_string(object) + "/parameter" + std::to_string(parameter);
            addresses.emplace_back(text.c_str());
            benchmark::DoNotOptimize(addresses.back().getParent().getName());
            benchmark::DoNotOptimize(addresses.back().getName());
        }
    return addresses;
}

void BM_NodeHeapPerNode(benchmark::State& state) {
    VVFoundationInit(nullptr, false);
    const std::vector<VVAddress> addresses = internedAddresses();
    double bytesPerNode = 0;
    double allocationsPerNode = 0;
    for (auto _ : state) {
        auto directory = std::make_unique<VVNodeDirectory>(VVSymbol("memory"));
        const std::size_t nodesBefore = directory->getNodeCount();
        const std::size_t heapBefore = heapInUse();
        const std::uint64_t allocationsBefore = vvAllocationCount.load();
        for (const VVAddress& address : addresses) {
            VVNode* node = nullptr;
            bool generated = false;
            benchmark::DoNotOptimize(
                directory->VVNodeCreate(address, VVObject(), nullptr, &node, &generated));
            benchmark::DoNotOptimize(node);
        }
        const double nodes = static_cast<double>(directory->getNodeCount() - nodesBefore);
        bytesPerNode = static_cast<double>(heapInUse() - heapBefore) / nodes;
        allocationsPerNode =
            static_cast<double>(vvAllocationCount.load() - allocationsBefore) / nodes;
        benchmark::ClobberMemory();
        state.PauseTiming();
        directory.reset();
        state.ResumeTiming();
    }
    state.counters["heapBytesPerNode"] = bytesPerNode;
    state.counters["allocationsPerNode"] = allocationsPerNode;
    state.counters["sizeofNode"] = static_cast<double>(sizeof(VVNode));
    state.counters["goalBytes"] = 200;
}
BENCHMARK(BM_NodeHeapPerNode)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
