// The explorer's two costs that grow with the namespace, each timed against
// its reference in alternating batches of one run (VVAlternatingRounds.h):
//
// - Keeping up: one registration (and its removal) under an explorer of "/"
//   with "update" on, in a namespace of 10,000 listed nodes, against the
//   same in one of 1,000. Target: the ratio within 2 (the list is kept, not
//   rebuilt and sorted on every change).
// - Exploring: "Explore" of 100,000 nodes through a "name" filter, against
//   the same search made by calling the directory's LookFor with
//   testNodeUsingFilter directly, its nodes' relative addresses sorted into
//   a list that a callback gets when it changed (the explorer's result).
//   Target: the ratio within 2.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "VVAlternatingRounds.h"
#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVDictionaryBase.h"
#include "VVExplorer.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVList.h"
#include "VVModular.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVNodeLib.h"
#include "VVObject.h"
#include "VVValue.h"

namespace {

VVErr countList(const VVValue& baton, const VVValue& data) {
    *static_cast<std::size_t*>(baton[0].pointer()) += data.size();
    return kVVErrNone;
}

VVObject makeCounter(std::size_t* count) {
    VVObject callback{VVSymbol("callback")};
    (void)callback.instance()->setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(count)));
    (void)callback.instance()->setAttributeValue(kVVSym_function,
                                                 VVValue(reinterpret_cast<void*>(&countList)));
    return callback;
}

/// The manager and the distant applications the benchmarks fill.
struct Namespaces {
    VVObject manager{VVSymbol("ApplicationManager")};

    VVNodeDirectory* instantiate(const char* name) {
        VVValue output;
        if (manager.send(VVSymbol("ApplicationInstantiateDistant"), VVValue(VVSymbol(name)),
                         output) != kVVErrNone ||
            output.empty())
            return nullptr;
        return static_cast<VVApplication*>(output[0].object())->getDirectory();
    }
    void release(const char* name) {
        VVValue output;
        (void)manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol(name)), output);
    }
};

/// count registrations /track, /track.1, ... (the directory numbers them).
bool fill(VVNodeDirectory& directory, int count, const VVObject& object) {
    for (int i = 0; i < count; ++i) {
        VVNode* node = nullptr;
        bool renamed = false;
        if (directory.VVNodeCreate(VVAddress("/track"), object, nullptr, &node, &renamed) !=
            kVVErrNone)
            return false;
    }
    return true;
}

/// An explorer of application:/ that counts what it is sent.
VVObject watch(const char* application, std::size_t* count) {
    VVObject explorer(VVSymbol("Explorer"), VVValue(makeCounter(count)));
    const std::string address = std::string(application) + ":/";
    (void)explorer.instance()->setAttributeValue(kVVSym_address,
                                                 VVValue(VVSymbol(address.c_str())));
    (void)explorer.send(VVSymbol("Explore"));
    return explorer;
}

/// One registration of /track and its removal.
void registerAndRemove(VVNodeDirectory& directory, const VVObject& object) {
    VVNode* node = nullptr;
    bool renamed = false;
    if (directory.VVNodeCreate(VVAddress("/track"), object, nullptr, &node, &renamed) != kVVErrNone)
        return;
    VVAddress address;
    (void)node->getAddress(address);
    (void)directory.VVNodeRemove(address);
}

void BM_ExplorerKeepsUp(benchmark::State& state) {
    VVModularInit(nullptr, false);
    Namespaces namespaces;
    VVNodeDirectory* small = namespaces.instantiate("Small");
    VVNodeDirectory* large = namespaces.instantiate("Large");
    const VVObject object{VVSymbol("NodeInfo")};
    if (small == nullptr || large == nullptr || !fill(*small, 1000, object) ||
        !fill(*large, 10000, object)) {
        state.SkipWithError("the namespaces could not be filled");
        return;
    }
    std::size_t smallCount = 0;
    std::size_t largeCount = 0;
    {
        const VVObject smallExplorer = watch("Small", &smallCount);
        const VVObject largeExplorer = watch("Large", &largeCount);
        const std::size_t listedLarge = largeCount;
        VVAlternatingRounds(state, 16, "at_10000")
            .run([&] { registerAndRemove(*large, object); },
                 [&] { registerAndRemove(*small, object); });
        benchmark::DoNotOptimize(smallCount);
        if (largeCount == listedLarge)
            state.SkipWithError("the explorer heard nothing");
        state.counters["listed_large"] = static_cast<double>(listedLarge);
    }
    namespaces.release("Small");
    namespaces.release("Large");
}
BENCHMARK(BM_ExplorerKeepsUp)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ExplorerExploresThroughANameFilter(benchmark::State& state) {
    VVModularInit(nullptr, false);
    Namespaces namespaces;
    VVNodeDirectory* directory = namespaces.instantiate("Wide");
    if (directory == nullptr) {
        state.SkipWithError("no directory");
        return;
    }
    // 1,000 tracks of 99 parameters and one gain each: 101,000 nodes, 1,000
    // of them named gain.
    const VVObject object{VVSymbol("NodeInfo")};
    for (int track = 1; track <= 1000; ++track) {
        const std::string base = "/track." + std::to_string(track) + "/";
        for (int parameter = 1; parameter <= 100; ++parameter) {
            const std::string address =
                base + (parameter == 50 ? std::string("gain") : "p." + std::to_string(parameter));
            VVNode* node = nullptr;
            bool renamed = false;
            (void)directory->VVNodeCreate(VVAddress(address.c_str()), object, nullptr, &node,
                                          &renamed);
        }
    }
    std::size_t count = 0;
    {
        VVObject explorer(VVSymbol("Explorer"), VVValue(makeCounter(&count)));
        (void)explorer.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol("Wide:/")));
        (void)explorer.instance()->setAttributeValue(VVSymbol("update"), VVValue(false));
        VVValue ignored;
        (void)explorer.send(VVSymbol("FilterSet"),
                            VVValue(VVSymbol("gains"), kVVSym_name, VVSymbol("gain")), ignored);

        // The reference: the same bank and list, the same search, called
        // straight on the directory; then what the explorer makes of it by
        // the plain means: each node's address relative to "/", sorted, the
        // list handed to a callback when it differs from the last one.
        VVHash bank;
        VVDictionaryBase gains;
        (void)gains.setSchema(kVVSym_filter);
        (void)gains.append(kVVSym_name, VVValue(VVSymbol("gain")));
        (void)bank.append(VVSymbol("gains"), VVValue(static_cast<void*>(&gains)));
        VVList list;
        (void)list.append(VVValue(VVSymbol("gains")));
        VVValue filters(static_cast<void*>(&bank), static_cast<void*>(&list));
        std::size_t found = 0;
        const VVObject plainCallback = makeCounter(&found);
        const VVAddress root("/");
        VVValue lastResult;
        auto reference = [&] {
            VVList start;
            start.setThreadProtection(false); // local, as the explorer's
            VVNode* first = nullptr;
            if (directory->Lookup(root, start, &first) != kVVErrNone)
                return;
            VVList accepted;
            accepted.setThreadProtection(false);
            (void)directory->LookFor(&start, &testNodeUsingFilter, &filters, accepted, &first, 0,
                                     nullptr);
            std::vector<VVSymbol> keys;
            keys.reserve(accepted.getSize());
            for (accepted.begin(); accepted.end(); accepted.next()) {
                VVAddress key;
                (void)static_cast<VVNode*>(accepted.current()[0].pointer())->getAddress(key, root);
                keys.push_back(key);
            }
            std::sort(keys.begin(), keys.end(), [](const VVSymbol& a, const VVSymbol& b) {
                return std::strcmp(a.c_str(), b.c_str()) < 0;
            });
            VVValue list;
            list.reserve(keys.size());
            for (const VVSymbol& key : keys)
                list.append(key);
            if (!list.empty() && list == lastResult)
                return;
            lastResult = std::move(list);
            VVValue ignored;
            (void)plainCallback.send(kVVSym_notify, lastResult, ignored);
        };
        VVAlternatingRounds(state, 1, "explore")
            .run([&] { (void)explorer.send(VVSymbol("Explore")); }, reference);
        if (count == 0 || found == 0)
            state.SkipWithError("nothing found");
        state.counters["listed"] =
            static_cast<double>(count) / static_cast<double>(state.iterations());
    }
    namespaces.release("Wide");
}
BENCHMARK(BM_ExplorerExploresThroughANameFilter)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
