// Building and saving distant namespaces.
//
// DirectoryBuild: the local application holds N data objects (100 per
// model); a mirror application discovers it node by node through the
// Loopback unit in loop mode (each request answered by this process's own
// entry points) and makes one mirror per data object. Items are nodes, so
// the time per item is the cost per node; the cost at 10,000 is compared
// with the cost at 1,000. The reference copies the same tree into a fresh
// directory by walking it directly, without discovery or mirrors.
//
// Namespace file: the local application's 10,000 node-information objects
// (100 per model, each element carrying its address and class) written
// through the XML handler, then read into a mirror application, which makes
// a mirror per element. The reference is the XML handler's own benchmark of
// the same element count: an object writing 10,000 elements of two
// attributes and reading them back. Reading the same file into the local
// application (no object made) shows the file's own share.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVBenchRequire.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"
#include "VVProtocol.h"
#include "VVValue.h"
#include "VVXmlBenchItems.h"
#include "VVXmlHandler.h"

namespace {

constexpr int kPerModel = 100;
constexpr int kFileNodes = kVVXmlBenchItemCount; // like with like: the handler's own count

std::string benchFile(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("zelmio-distant-bench-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

VVErr send(const VVObject& to, const char* message, const VVValue& input, VVValue& output) {
    return to.send(VVSymbol(message), input, output);
}

/// A manager with the local application "A" holding count objects of
/// className, and the mirror application "B" served by a Loopback in loop
/// mode.
class World {
public:
    World(int count, const char* className) {
        VVModularInit(ZELMIO_BENCH_EXTENSIONS_DIR, false);
        manager = VVObject(VVSymbol("ApplicationManager"));
        VVValue out;
        VVBenchRequire(send(manager, "ApplicationInstantiateLocal", VVValue(VVSymbol("A")), out));
        local = dynamic_cast<VVApplication*>(out[0].object());
        VVBenchRequire(send(manager, "ApplicationInstantiateDistant", VVValue(VVSymbol("B")), out));
        distant = dynamic_cast<VVApplication*>(out[0].object());
        VVBenchRequire(send(manager, "ProtocolInstantiate", VVValue(VVSymbol("Loopback")), out));
        unit = dynamic_cast<VVProtocol*>(out[0].object());
        VVValue unused;
        VVBenchRequire(
            unit->sendMessage(VVSymbol("ApplicationRegister"), VVValue(VVSymbol("B")), unused));
        VVBenchRequire(send(manager, "ProtocolRun", VVValue(), out));
        VVBenchRequire(unit->setAttributeValue(VVSymbol("mode"), VVValue(VVSymbol("loop"))));
        VVBenchRequire(unit->setAttributeValue(VVSymbol("loopPeer"), VVValue(VVSymbol("B"))));
        for (int i = 0; i < count; ++i) {
            const std::string address = "/model." + std::to_string(i / kPerModel + 1) + "/item." +
                                        std::to_string(i % kPerModel + 1);
            VVObject object{VVSymbol(className), VVValue(kVVSym_parameter)};
            VVBenchRequire(local->sendMessage(VVSymbol("ObjectRegister"),
                                              VVValue(VVSymbol(address.c_str()), object), out));
        }
    }
    ~World() {
        VVValue out;
        VVBenchRequire(send(manager, "ProtocolRelease", VVValue(VVSymbol("Loopback")), out));
        VVBenchRequire(send(manager, "ApplicationRelease", VVValue(VVSymbol("B")), out));
        VVBenchRequire(send(manager, "ApplicationRelease", VVValue(VVSymbol("A")), out));
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    VVObject manager;
    VVApplication* local = nullptr;
    VVApplication* distant = nullptr;
    VVProtocol* unit = nullptr;
};

void BM_DirectoryBuildOverLoopback(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    World world(count, "Data");
    for (auto _ : state) {
        if (world.distant->sendMessage(VVSymbol("DirectoryBuild")) != kVVErrNone)
            state.SkipWithError("the build failed");
        state.PauseTiming();
        benchmark::DoNotOptimize(
            world.unit->sendMessage(VVSymbol("TrafficClear"))); // the unit's own log
        state.ResumeTiming();
        benchmark::DoNotOptimize(world.distant->getDirectory()->getNodeCount());
    }
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(world.local->getDirectory()->getNodeCount()));
}

/// Copies node's subtree below address into directory, node by node.
void copyTree(const VVNode* node, const VVAddress& address, VVNodeDirectory& directory) {
    for (const VVNode* child : node->getChildNodes()) {
        std::string level = child->getName().c_str();
        if (!(child->getInstance() == kVVSymEmpty))
            level += std::string(".") + child->getInstance().c_str();
        const VVAddress childAddress = address.appendAddress(VVAddress(level.c_str()));
        VVNode* made = nullptr;
        bool newInstance = false;
        VVBenchRequire(
            directory.VVNodeCreate(childAddress, VVObject(), nullptr, &made, &newInstance));
        copyTree(child, childAddress, directory);
    }
}

void BM_DirectoryBuildReference(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    World world(count, "Data");
    const VVNode* root = world.local->getDirectory()->getRoot();
    for (auto _ : state) {
        VVNodeDirectory copy(VVSymbol("copy"));
        copyTree(root, kVVAdrsRoot, copy);
        benchmark::DoNotOptimize(copy.getNodeCount());
    }
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(world.local->getDirectory()->getNodeCount()));
}

VVErr fileCall(VVObjectBase* application, VVSymbol operation, const std::string& path) {
    VVObject handler(kVVSym_XmlHandler);
    VVBenchRequire(
        handler.instance()->setAttributeValue(kVVSym_object, VVValue(VVObject(application))));
    VVValue out;
    return handler.send(operation, VVValue(VVSymbol(path.c_str())), out);
}

void BM_NamespaceFileWriteThenRead(benchmark::State& state) {
    World world(kFileNodes, "NodeInfo");
    const std::string path = benchFile("namespace.xml");
    for (auto _ : state) {
        if (fileCall(world.local, kVVSym_Write, path) != kVVErrNone ||
            fileCall(world.distant, kVVSym_Read, path) != kVVErrNone)
            state.SkipWithError("the file failed");
        benchmark::DoNotOptimize(world.distant->getDirectory()->getNodeCount());
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * kFileNodes);
}

/// The same file read back into the local application, which makes no
/// object: the file's own cost without the mirrors.
void BM_NamespaceFileWriteThenReadLocal(benchmark::State& state) {
    World world(kFileNodes, "NodeInfo");
    const std::string path = benchFile("local.xml");
    for (auto _ : state) {
        if (fileCall(world.local, kVVSym_Write, path) != kVVErrNone ||
            fileCall(world.local, kVVSym_Read, path) != kVVErrNone)
            state.SkipWithError("the file failed");
        benchmark::DoNotOptimize(world.local->getDirectory()->getNodeCount());
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * kFileNodes);
}

void BM_NamespaceFileReference(benchmark::State& state) {
    VVModularInit(nullptr, false);
    VVBenchRequire(VVClassRegister(VVSymbol("BenchItems"), "bench", &VVBenchItems::instantiate));
    VVObject items{VVSymbol("BenchItems")};
    const std::string path = benchFile("items.xml");
    auto& counter = *dynamic_cast<VVBenchItems*>(items.instance());
    for (auto _ : state) {
        if (fileCall(items.instance(), kVVSym_Write, path) != kVVErrNone ||
            fileCall(items.instance(), kVVSym_Read, path) != kVVErrNone)
            state.SkipWithError("the handler failed");
        benchmark::DoNotOptimize(counter.sum);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * kFileNodes);
}

} // namespace

BENCHMARK(BM_DirectoryBuildOverLoopback)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryBuildReference)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NamespaceFileWriteThenRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NamespaceFileWriteThenReadLocal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NamespaceFileReference)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
