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
//
// Each runs against its reference in one process, one pass each in turn
// (VVAlternatingRounds.h): "build_ns" or "file_ns" one pass, "reference_ns"
// one reference pass, "ratio" the median of the rounds' quotients with their
// range.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "VVAlternatingRounds.h"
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

/// Copies node's subtree below address into directory, node by node.
void copyTree(const VVNode* node, const VVAddress& address, VVNodeDirectory& directory) {
    for (const VVNode* child : node->getChildNodes()) {
        std::string level = child->getName().c_str();
        if (!(child->getInstance() == kVVSymEmpty)) {
            level += '.';
            level += child->getInstance().c_str();
        }
        const VVAddress childAddress = address.appendAddress(VVAddress(level.c_str()));
        VVNode* made = nullptr;
        bool newInstance = false;
        VVBenchRequire(
            directory.VVNodeCreate(childAddress, VVObject(), nullptr, &made, &newInstance));
        copyTree(child, childAddress, directory);
    }
}

/// The distant directory built over the loopback beside the same tree copied
/// node by node into a plain directory. The candidate's pass also clears the
/// unit's own traffic log (a short call), which kept it from growing.
void BM_DirectoryBuildOverLoopback(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    World world(count, "Data");
    const VVNode* root = world.local->getDirectory()->getRoot();
    bool failed = false;
    VVAlternatingRounds(state, 1, "build", std::chrono::milliseconds(50))
        .run(
            [&] {
                failed |= world.distant->sendMessage(VVSymbol("DirectoryBuild")) != kVVErrNone;
                (void)world.unit->sendMessage(VVSymbol("TrafficClear")); // the unit's own log
                benchmark::DoNotOptimize(world.distant->getDirectory()->getNodeCount());
            },
            [&] {
                VVNodeDirectory copy(VVSymbol("copy"));
                copyTree(root, kVVAdrsRoot, copy);
                benchmark::DoNotOptimize(copy.getNodeCount());
            });
    if (failed)
        state.SkipWithError("the build failed");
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

/// The reference: the same handler writing and reading a file of as many
/// plain items, whose objects make nothing.
struct ItemsFile {
    ItemsFile() {
        VVModularInit(nullptr, false);
        (void)VVClassRegister(VVSymbol("BenchItems"), "bench", &VVBenchItems::instantiate);
        items = VVObject(VVSymbol("BenchItems"));
    }
    ~ItemsFile() { std::filesystem::remove(path); }
    bool pass() {
        const bool done = fileCall(items.instance(), kVVSym_Write, path) == kVVErrNone &&
                          fileCall(items.instance(), kVVSym_Read, path) == kVVErrNone;
        benchmark::DoNotOptimize(dynamic_cast<VVBenchItems*>(items.instance())->sum);
        return done;
    }
    VVObject items;
    std::string path = benchFile("items.xml");
};

/// The namespace file written by the local application and read back into
/// the distant one (mirrors made), or into the local one (argument 1: the
/// file's own cost without the mirrors), beside the plain items file.
void BM_NamespaceFileWriteThenRead(benchmark::State& state) {
    World world(kFileNodes, "NodeInfo");
    ItemsFile reference;
    VVApplication* reader = state.range(0) == 0 ? world.distant : world.local;
    const std::string path = benchFile("namespace.xml");
    bool failed = false;
    VVAlternatingRounds(state, 1, "file", std::chrono::milliseconds(50))
        .run(
            [&] {
                failed |= fileCall(world.local, kVVSym_Write, path) != kVVErrNone ||
                          fileCall(reader, kVVSym_Read, path) != kVVErrNone;
                benchmark::DoNotOptimize(reader->getDirectory()->getNodeCount());
            },
            [&] { failed |= !reference.pass(); });
    if (failed)
        state.SkipWithError("the file failed");
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * kFileNodes);
}

} // namespace

BENCHMARK(BM_DirectoryBuildOverLoopback)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NamespaceFileWriteThenRead)
    ->ArgName("local")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
