// The node directory's hot paths, each beside a plain reference loop doing
// the same work with the standard library:
// - exact getVVNode on a directory of 100,000 nodes: by address against
//   std::unordered_map<const void*, void*>::find keyed by the same interned
//   pointers, and from text against a string-keyed map found by the same
//   texts (std::string_view lookup, no copy);
// - registering 100,000 nodes while 0 to 1,000 addresses are observed (the
//   per-node cost should hardly grow with the number of observers), from
//   parsed addresses and from text (interning and parsing timed too);
// - a "name" regular-expression filter search over 10,000 nodes, against
//   std::regex_search over the same names.
// The lookups and the filter search alternate with their references
// (VVAlternatingRounds.h): "directory_ns" one call, "reference_ns" one by
// hand, "ratio" the median of the rounds' quotients with their range. The
// registration from text alternates with its reference the same way, each
// pass's set-up untimed.
#include "VVAlternatingRounds.h"
#include "VVBenchRequire.h"
#include "VVCallback.h"
#include "VVDictionary.h"
#include "VVDictionaryBase.h"
#include "VVFoundation.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVList.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVNodeLib.h"
#include "VVValue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

/// Calls per timed batch of each side (VVAlternatingRounds.h).
constexpr int kBatch = 16;

void startFoundation() {
    VVFoundationInit(nullptr, false);
}

/// 100 groups of 10 parts of 100 parameters: 100,000 leaves (and 1,100
/// intermediate nodes).
std::vector<std::string> leafTexts(std::size_t count) {
    std::vector<std::string> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        texts.push_back("/group" + std::to_string(i / 1000) + "/part" +
                        std::to_string(i / 100 % 10) + "/param" + std::to_string(i % 100));
    return texts;
}

/// The same texts in a fixed random order, so lookups do not walk memory in
/// the order it was filled.
std::vector<std::string> shuffled(std::vector<std::string> texts) {
    std::mt19937 random(42);
    std::shuffle(texts.begin(), texts.end(), random);
    return texts;
}

std::vector<VVAddress> addressesOf(const std::vector<std::string>& texts) {
    std::vector<VVAddress> addresses;
    addresses.reserve(texts.size());
    for (const std::string& text : texts)
        addresses.emplace_back(text.c_str());
    return addresses;
}

//==============================================================================
// Exact lookup.

/// Lets the string-keyed reference be searched with a string_view (no
/// std::string built per lookup).
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

constexpr std::size_t kLookupNodes = 100000;

struct LookupFixture {
    LookupFixture() {
        startFoundation();
        const std::vector<std::string> texts = leafTexts(kLookupNodes);
        for (const std::string& text : texts) {
            VVNode* node = nullptr;
            VVBenchRequire(directory.VVNodeCreate(VVAddress(text.c_str()), VVObject(), nullptr,
                                                  &node, nullptr));
        }
        order = shuffled(texts);
        addresses = addressesOf(order);
        for (std::size_t k = 0; k < addresses.size(); ++k) {
            VVNode* node = nullptr;
            VVBenchRequire(directory.getVVNode(addresses[k], &node));
            keys.push_back(addresses[k].base());
            byPointer.emplace(addresses[k].base(), node);
            byText.emplace(order[k], node);
        }
    }
    VVNodeDirectory directory{VVSymbol("bench")};
    std::vector<std::string> order;
    std::vector<VVAddress> addresses;
    std::vector<const void*> keys;
    std::unordered_map<const void*, VVNode*> byPointer;
    std::unordered_map<std::string, VVNode*, TextHash, std::equal_to<>> byText;
};

LookupFixture& lookupFixture() {
    static LookupFixture& sFixture = *new LookupFixture;
    return sFixture;
}

void BM_GetVVNodeExact(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        LookupFixture& fixture = lookupFixture();
        std::size_t i = 0;
        const std::size_t count = fixture.addresses.size();
        next([&] {
            VVNode* node = nullptr;
            benchmark::DoNotOptimize(fixture.directory.getVVNode(fixture.addresses[i], &node));
            benchmark::DoNotOptimize(node);
            if (++i == count)
                i = 0;
        });

        state.counters["nodes"] = static_cast<double>(fixture.directory.getNodeCount());
    };
    /// The same interned pointers as keys of a plain map.
    auto referenceSide = [&](auto next) {
        LookupFixture& fixture = lookupFixture();
        std::size_t i = 0;
        const std::size_t count = fixture.keys.size();
        next([&] {
            const auto found = fixture.byPointer.find(fixture.keys[i]);
            benchmark::DoNotOptimize(found->second);
            if (++i == count)
                i = 0;
        });
    };
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "directory").run(candidate, reference);
        });
    });
}
BENCHMARK(BM_GetVVNodeExact)->UseManualTime();

/// The text form interns the text first (hashing it under the symbol lock).
void BM_GetVVNodeFromText(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        LookupFixture& fixture = lookupFixture();
        std::size_t i = 0;
        const std::size_t count = fixture.order.size();
        next([&] {
            VVNode* node = nullptr;
            benchmark::DoNotOptimize(fixture.directory.getVVNode(fixture.order[i].c_str(), &node));
            benchmark::DoNotOptimize(node);
            if (++i == count)
                i = 0;
        });
    };
    /// The same texts in a map keyed by text: the length is measured and the
    /// text hashed and compared, as the text form must.
    auto referenceSide = [&](auto next) {
        LookupFixture& fixture = lookupFixture();
        std::size_t i = 0;
        const std::size_t count = fixture.order.size();
        next([&] {
            const char* text = fixture.order[i].c_str();
            benchmark::DoNotOptimize(text);
            const auto found = fixture.byText.find(std::string_view(text));
            benchmark::DoNotOptimize(found->second);
            if (++i == count)
                i = 0;
        });
    };
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "directory").run(candidate, reference);
        });
    });
}
BENCHMARK(BM_GetVVNodeFromText)->UseManualTime();

//==============================================================================
// Registration while addresses are observed.

constexpr std::size_t kRegisteredNodes = 100000;

VVErr countNotification(const VVValue& baton, const VVValue&) {
    ++*static_cast<std::size_t*>(baton[0].pointer());
    return kVVErrNone;
}

VVObject countingObserver(std::size_t* counter) {
    VVObject callback{VVSymbol("callback")};
    VVBenchRequire(callback.instance()->setAttributeValue(
        kVVSym_function, VVValue(reinterpret_cast<void*>(&countNotification))));
    VVBenchRequire(
        callback.instance()->setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(counter))));
    return callback;
}

/// Observed addresses: "matching" ones lie above registered nodes (each part
/// of a group: every parameter below it is told), "unrelated" ones lie in
/// another branch (no delivery, only the search for matching keys).
std::vector<std::string> observedTexts(std::size_t count, bool matching) {
    std::vector<std::string> texts;
    for (std::size_t k = 0; k < count; ++k)
        texts.push_back(
            matching ? "/group" + std::to_string(k % 100) + "/part" + std::to_string(k / 100 % 10)
                     : "/elsewhere" + std::to_string(k % 100) + "/watch" + std::to_string(k / 100));
    return texts;
}

/// Registers and frees the nodes once, untimed, so the first case measured
/// does not also pay for the process's first growth of the heap.
void warmUpRegistration(const std::vector<VVAddress>& addresses) {
    static bool sDone = false;
    if (sDone)
        return;
    sDone = true;
    auto directory = std::make_unique<VVNodeDirectory>(VVSymbol("bench"));
    for (const VVAddress& address : addresses) {
        VVNode* node = nullptr;
        VVBenchRequire(directory->VVNodeCreate(address, VVObject(), nullptr, &node, nullptr));
    }
}

/// The counters of a registration benchmark: nodes a second (and the time a
/// node), the observed addresses and the notifications delivered.
void reportRegistration(benchmark::State& state, std::size_t observerCount, std::size_t delivered) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRegisteredNodes));
    state.counters["ns_per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kRegisteredNodes),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["observers"] = static_cast<double>(observerCount);
    state.counters["delivered"] = static_cast<double>(delivered);
}

void registerWithObservers(benchmark::State& state, bool matching) {
    startFoundation();
    const std::size_t observerCount = static_cast<std::size_t>(state.range(0));
    const std::vector<VVAddress> addresses = addressesOf(leafTexts(kRegisteredNodes));
    const std::vector<VVAddress> observed = addressesOf(observedTexts(observerCount, matching));
    warmUpRegistration(addresses);
    std::size_t delivered = 0;
    const VVObject observer = countingObserver(&delivered);
    for (auto _ : state) {
        state.PauseTiming();
        auto directory = std::make_unique<VVNodeDirectory>(VVSymbol("bench"));
        for (const VVAddress& address : observed)
            VVBenchRequire(directory->addObserverForNotifications(address, observer, -1));
        delivered = 0;
        state.ResumeTiming();
        for (const VVAddress& address : addresses) {
            VVNode* node = nullptr;
            VVBenchRequire(directory->VVNodeCreate(address, VVObject(), nullptr, &node, nullptr));
        }
        state.PauseTiming();
        for (const VVAddress& address : observed)
            VVBenchRequire(directory->removeObserverForNotifications(address, observer));
        directory.reset();
        state.ResumeTiming();
    }
    reportRegistration(state, observerCount, delivered);
}

void BM_RegisterNodesUnrelatedObservers(benchmark::State& state) {
    registerWithObservers(state, false);
}
BENCHMARK(BM_RegisterNodesUnrelatedObservers)
    ->Arg(0)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_RegisterNodesMatchingObservers(benchmark::State& state) {
    registerWithObservers(state, true);
}
BENCHMARK(BM_RegisterNodesMatchingObservers)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

/// Registration from text: the texts are new to the process (a fresh prefix
/// per iteration), so interning, parsing and the parents' addresses are timed
/// with the registration.
std::vector<std::string> prefixed(const std::string& prefix, std::vector<std::string> texts) {
    for (std::string& text : texts)
        text.insert(0, prefix);
    return texts;
}

/// The same work plainly, from the same texts: each text and each of its
/// parents into a text-keyed map (the parents once, as the directory creates
/// them), and each level looked up among the observed texts. The two
/// alternate (VVAlternatingRounds.h), each pass's set-up (new texts, a new
/// directory with its observers, a new map) and the freeing of the last one
/// untimed.
void BM_RegisterNodesFromText(benchmark::State& state) {
    startFoundation();
    static unsigned long sRun = 0;
    const std::size_t observerCount = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string> leaves = leafTexts(kRegisteredNodes);
    const std::vector<std::string> observedList = observedTexts(observerCount, true);
    std::size_t delivered = 0;
    const VVObject observer = countingObserver(&delivered);
    std::vector<std::string> texts;
    std::vector<VVAddress> observed;
    std::unique_ptr<VVNodeDirectory> directory;
    auto dropDirectory = [&] {
        if (directory == nullptr)
            return;
        for (const VVAddress& address : observed)
            (void)directory->removeObserverForNotifications(address, observer); // added below
        directory.reset();
    };
    auto prepareDirectory = [&] {
        dropDirectory();
        const std::string prefix = "/fromText" + std::to_string(++sRun);
        texts = prefixed(prefix, leaves);
        observed = addressesOf(prefixed(prefix, observedList));
        directory = std::make_unique<VVNodeDirectory>(VVSymbol("bench"));
        for (const VVAddress& address : observed)
            (void)directory->addObserverForNotifications(address, observer, -1);
        delivered = 0;
    };
    const std::unordered_set<std::string, TextHash, std::equal_to<>> observedTexts(
        observedList.begin(), observedList.end());
    using Table = std::unordered_map<std::string, void*, TextHash, std::equal_to<>>;
    std::unique_ptr<Table> table;
    std::size_t referenceDelivered = 0;
    VVAlternatingRounds(state, 1, "directory", std::chrono::milliseconds(50))
        .runPrepared(
            prepareDirectory,
            [&] {
                for (const std::string& text : texts) {
                    VVNode* node = nullptr;
                    benchmark::DoNotOptimize(directory->VVNodeCreate(
                        VVAddress(text.c_str()), VVObject(), nullptr, &node, nullptr));
                }
            },
            [&] {
                table = std::make_unique<Table>(); // the last one freed here, untimed
                referenceDelivered = 0;
            },
            [&] {
                for (const std::string& text : leaves) {
                    table->emplace(text, nullptr);
                    const std::string_view view = text;
                    for (std::size_t slash = view.rfind('/');
                         slash != 0 && slash != std::string::npos;
                         slash = view.rfind('/', slash - 1)) {
                        const std::string_view level = view.substr(0, slash);
                        if (table->find(level) == table->end())
                            table->emplace(level, nullptr);
                        referenceDelivered += observedTexts.count(level);
                    }
                }
                benchmark::DoNotOptimize(table->size());
            });
    dropDirectory();
    state.counters["observers"] = static_cast<double>(observerCount);
    state.counters["delivered"] = static_cast<double>(delivered);
    state.counters["reference_delivered"] = static_cast<double>(referenceDelivered);
    const double nodes = static_cast<double>(kRegisteredNodes);
    for (const char* name : {"directory_ns", "reference_ns"})
        if (state.counters.count(name) != 0)
            state.counters[std::string(name) + "_per_node"] = state.counters[name].value / nodes;
}
BENCHMARK(BM_RegisterNodesFromText)
    ->Arg(0)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

//==============================================================================
// A "name" filter search.

constexpr std::size_t kSearchNodes = 10000;
constexpr const char* kNamePattern = "^param1";

struct SearchFixture {
    SearchFixture() {
        startFoundation();
        for (const std::string& text : leafTexts(kSearchNodes)) {
            VVNode* node = nullptr;
            VVBenchRequire(directory.VVNodeCreate(VVAddress(text.c_str()), VVObject(), nullptr,
                                                  &node, nullptr));
        }
        VVBenchRequire(filter.append(VVSymbol("name"), VVValue(VVSymbol(kNamePattern))));
        VVBenchRequire(bank.append(VVSymbol("byName"), VVValue(static_cast<void*>(filter.base()))));
        VVBenchRequire(list.append(VVValue(VVSymbol("byName"))));
        argument = VVValue(static_cast<void*>(&bank), static_cast<void*>(&list));
        VVBenchRequire(start.append(VVValue(static_cast<void*>(directory.getRoot()))));
        // The reference walks the same names (every node below the root).
        VVList all;
        VVNode* first = nullptr;
        VVBenchRequire(directory.LookFor(
            &start, [](VVNode*, void*) { return true; }, nullptr, all, &first, 0, nullptr));
        VVValue nodes;
        VVBenchRequire(all.assignToValue(nodes));
        for (const VVElement& element : nodes)
            names.emplace_back(static_cast<VVNode*>(element.pointer())->getName().c_str());
    }
    VVNodeDirectory directory{VVSymbol("search")};
    VVDictionary filter{VVSymbol("bench.filter.byName")};
    VVHash bank;
    VVList list;
    VVValue argument;
    VVList start;
    std::vector<std::string> names;
};

SearchFixture& searchFixture() {
    static SearchFixture& sFixture = *new SearchFixture;
    return sFixture;
}

void BM_LookForNameFilter(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        SearchFixture& fixture = searchFixture();
        std::size_t accepted = 0;
        next([&] {
            VVList out;
            VVNode* first = nullptr;
            VVBenchRequire(fixture.directory.LookFor(&fixture.start, &testNodeUsingFilter,
                                                     &fixture.argument, out, &first, 0, nullptr));
            accepted = out.getSize();
        });

        const double nodes = static_cast<double>(fixture.names.size());
        state.counters["nodes"] = nodes;
        state.counters["accepted"] = static_cast<double>(accepted);
        state.counters["ns_per_node"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * nodes,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    };
    auto referenceSide = [&](auto next) {
        SearchFixture& fixture = searchFixture();
        const std::regex expression(kNamePattern, std::regex::ECMAScript);
        std::size_t accepted = 0;
        next([&] {
            std::vector<const std::string*> out;
            for (const std::string& name : fixture.names)
                if (std::regex_search(name.c_str(), name.c_str() + name.size() + 1, expression))
                    out.push_back(&name);
            accepted = out.size();
            benchmark::DoNotOptimize(out);
        });

        const double nodes = static_cast<double>(fixture.names.size());
        state.counters["accepted"] = static_cast<double>(accepted);
        state.counters["ns_per_node"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * nodes,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    };
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, 1, "directory").run(candidate, reference);
        });
    });
}
BENCHMARK(BM_LookForNameFilter)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
