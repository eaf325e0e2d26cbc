// Cues against the namespace.
// - "New" of a cue manager (namespace "none") over 500 and 5,000 parameters,
//   50 models of 10 or 100 each: the cost per parameter at 5,000 should stay
//   within 2x of the cost at 500. Beside it, the reference that walks the
//   same tree by hand and copies each parameter's relative address and value
//   into a plain vector.
// - "Optimize" over 25, 50 and 100 cues of 1,000 lines each: the time should
//   grow linearly with the cues. Every cue holds values of its own, so each
//   optimised cue keeps all its commands and a repeated Optimize does the
//   same work. Beside it, the reference that does the same merge and
//   difference with a hash map of address to value.
#include "VVAlternatingRounds.h"
#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr int kModels = 50;

/// The local application "bench" with parameters at /m.<i>/p.<j>, emptied
/// and filled again for each size.
struct Namespace {
    Namespace() {
        VVModularInit(nullptr, false);
        manager = VVObject(VVSymbol("ApplicationManager"));
    }
    void fill(int parameters) {
        VVValue output;
        if (application.valid())
            (void)manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("bench")), output);
        (void)manager.send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("bench")),
                           output);
        application = static_cast<VVObject>(output[0]);
        directory = static_cast<VVApplication*>(application.instance())->getDirectory();
        const int perModel = parameters / kModels;
        for (int m = 1; m <= kModels; ++m)
            for (int p = 1; p <= perModel; ++p) {
                VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
                (void)data.instance()->setAttributeValue(kVVSym_type, VVValue(kVVSym_decimal));
                (void)data.instance()->setAttributeValue(kVVSym_value, VVValue(double(p)));
                const std::string address =
                    "/m." + std::to_string(m) + "/p." + std::to_string(p);
                VVNode* node = nullptr;
                bool renamed = false;
                (void)directory->VVNodeCreate(VVAddress(address.c_str()), data, nullptr, &node,
                                              &renamed);
            }
    }
    VVObject manager;
    VVObject application;
    VVNodeDirectory* directory = nullptr;
};

Namespace& space() {
    static Namespace sSpace;
    return sSpace;
}

/// The reference of New: every parameter's relative address and value, in
/// the tree's order, into a plain vector.
void copyParameters(const VVNode& node, const std::string& prefix,
                    std::vector<std::pair<std::string, VVValue>>& out) {
    for (const VVNode* child : node.getChildNodes()) {
        std::string relative = prefix + child->getName().c_str();
        if (child->getInstance() != kVVSymEmpty) {
            relative += '.';
            relative += child->getInstance().c_str();
        }
        const VVObject& object = child->getObject();
        if (object.valid() && object.name() == kVVSym_Data) {
            VVValue value;
            (void)object.instance()->getAttributeValue(kVVSym_value, value);
            out.emplace_back(relative, std::move(value));
        }
        copyParameters(*child, relative + '/', out);
    }
}

void BM_CueNew(benchmark::State& state) {
    const int parameters = static_cast<int>(state.range(0));
    Namespace& s = space();
    s.fill(parameters);
    VVObject cues(kVVSym_CueManager);
    const VVValue name(VVSymbol("bench"));
    VVValue output;
    std::vector<std::pair<std::string, VVValue>> copied;
    VVAlternatingRounds rounds(state, 1, "new");
    rounds.run(
        [&] {
            const VVErr err = cues.send(VVSymbol("New"), name, output);
            benchmark::DoNotOptimize(err);
        },
        [&] {
            copied.clear();
            copyParameters(*s.directory->getRoot(), "", copied);
            benchmark::DoNotOptimize(copied.data());
        });
    state.counters["new_ns_per_parameter"] = state.counters["new_ns"] / parameters;
    state.counters["reference_ns_per_parameter"] = state.counters["reference_ns"] / parameters;
}
BENCHMARK(BM_CueNew)->Arg(500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kLines = 1000;

/// The reference of Optimize: the merged state as address -> value, and for
/// each cue after the first the lines whose value differs from it. The
/// addresses are symbols, as the cues' own lines hold them.
using PlainCue = std::vector<std::pair<VVSymbol, double>>;

void optimizePlain(std::vector<PlainCue>& cues) {
    std::unordered_map<VVSymbol, double> merged;
    merged.reserve(kLines);
    for (std::size_t i = 1; i < cues.size(); ++i) {
        for (const auto& [address, value] : cues[i - 1])
            merged[address] = value;
        PlainCue optimized;
        optimized.reserve(cues[i].size());
        for (const auto& line : cues[i]) {
            const auto found = merged.find(line.first);
            if (found == merged.end() || found->second != line.second)
                optimized.push_back(line);
        }
        cues[i].swap(optimized);
    }
}

void BM_CueOptimize(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Namespace& s = space();
    s.fill(kModels); // the cues' lines need no parameters
    VVObject cues(kVVSym_CueManager);
    VVValue names;
    std::vector<PlainCue> plain(count);
    VVValue output;
    for (int c = 0; c < count; ++c) {
        const std::string name = "cue" + std::to_string(c);
        names.append(VVSymbol(name.c_str()));
        for (int l = 0; l < kLines; ++l) {
            const std::string address = "/line." + std::to_string(l);
            const double value = c * kLines + l;
            const VVSymbol line(address.c_str());
            (void)cues.send(VVSymbol("Append"), VVValue(VVSymbol(name.c_str()), line, value),
                            output);
            plain[c].emplace_back(line, value);
        }
    }
    VVAlternatingRounds rounds(state, 1, "optimize");
    rounds.run(
        [&] {
            const VVErr err = cues.send(VVSymbol("Optimize"), names, output);
            benchmark::DoNotOptimize(err);
        },
        [&] {
            optimizePlain(plain);
            benchmark::DoNotOptimize(plain.data());
        });
    state.counters["optimize_ms_per_cue"] = state.counters["optimize_ns"] / count / 1e6;
}
BENCHMARK(BM_CueOptimize)->Arg(25)->Arg(50)->Arg(100)->UseManualTime()->Unit(
    benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
