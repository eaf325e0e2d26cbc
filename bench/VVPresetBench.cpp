// Presets over models of data objects proper (/m500 with 500 parameters,
// /m5000 with 5,000), each candidate against its reference in alternating
// rounds (VVAlternatingRounds.h):
// - Store and Recall of the 5,000: ns per parameter, beside the same work by
//   hand (walk the model's children in name order and read each "value";
//   find each parameter and send it "Command" with its stored value).
// - Scaling: one Store (Recall) of 5,000 against ten of 500, the same count
//   of parameters; the ratio is the cost per parameter at 5,000 over that at
//   500 (target: below 2); beside it the plain recall's own scaling.
// - The manager's "Interpolate" between two presets of 5,000: ms per call
//   (target: well under 20 ms, a 50 Hz slider), beside the blend set by hand
//   through each parameter's "value" (found by its address); and against ten
//   calls at 500 (linear:
//   a ratio near 1), beside the plain blend's own scaling.
#include "VVAlternatingRounds.h"
#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVDSP.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVPreset.h"
#include "VVValue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

/// A model of count decimal parameters p0 ... at /m<count>.
struct Model {
    Model(VVNodeDirectory& directory, int count) : address(("/m" + std::to_string(count)).c_str()) {
        const VVSymbol data("Data");
        const VVValue service(VVSymbol("parameter"));
        for (int i = 0; i < count; ++i) {
            VVObject parameter(data, service);
            (void)parameter.instance()->setAttributeValue(VVSymbol("type"),
                                                          VVValue(VVSymbol("decimal")));
            (void)parameter.instance()->setAttributeValue(VVSymbol("rangeBounds"),
                                                          VVValue(0.0, 100000.0));
            VVValue output;
            (void)parameter.send(VVSymbol("Command"), VVValue(static_cast<double>(i)), output);
            const VVAddress at((std::string(address.c_str()) + "/p" + std::to_string(i)).c_str());
            VVNode* node = nullptr;
            bool newInstance = false;
            (void)directory.VVNodeCreate(at, parameter, nullptr, &node, &newInstance);
            addresses.push_back(at);
            parameters.push_back(parameter);
        }
        (void)directory.getVVNode(address, &node);
    }
    /// A manager at the model with presets "low" (values i) and "high"
    /// (values 2i), and a preset of its own that has stored the values i.
    void makePresets() {
        manager = VVObject(VVSymbol("PresetManager"));
        (void)manager.instance()->setAttributeValue(kVVSym_address, VVValue(address));
        VVValue output;
        (void)manager.send(VVSymbol("New"), VVValue(VVSymbol("low")), output);
        setAll(2.0);
        (void)manager.send(VVSymbol("New"), VVValue(VVSymbol("high")), output);
        setAll(1.0);
        preset = VVObject(kVVSym_Preset);
        (void)preset.instance()->setAttributeValue(kVVSym_address, VVValue(address));
        (void)preset.send(VVSymbol("Store"));
    }
    void setAll(double factor) {
        VVValue output;
        for (std::size_t i = 0; i < parameters.size(); ++i)
            (void)parameters[i].send(VVSymbol("Command"), VVValue(factor * static_cast<double>(i)),
                                     output);
    }

    VVAddress address;
    VVNode* node = nullptr;
    std::vector<VVAddress> addresses;
    std::vector<VVObject> parameters;
    VVObject manager;
    VVObject preset;
};

struct Namespace {
    Namespace() {
        VVModularInit(ZELMIO_BENCH_EXTENSIONS_DIR, false);
        VVDSPInit();
        manager = VVObject(VVSymbol("ApplicationManager"));
        VVValue output;
        (void)manager.send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("bench")),
                           output);
        directory = static_cast<VVApplication*>(output[0].object())->getDirectory();
        small = new Model(*directory, 500);
        large = new Model(*directory, 5000);
        small->makePresets();
        large->makePresets();
    }
    VVObject manager;
    VVNodeDirectory* directory = nullptr;
    // Kept for the process: the benchmarks end with it.
    Model* small = nullptr;
    Model* large = nullptr;
};

Namespace& space() {
    static Namespace sSpace;
    return sSpace;
}

void perParameter(benchmark::State& state, const std::string& name, int count) {
    state.counters["per_parameter_ns"] = state.counters[name + "_ns"] / count;
    state.counters["reference_per_parameter_ns"] = state.counters["reference_ns"] / count;
}

/// Store by hand: the model's children in name order, each value read.
void storeByHand(const Model& model, std::vector<std::pair<const VVSymbol*, VVValue>>& values) {
    std::vector<VVNode*> children(model.node->getChildNodes());
    std::sort(children.begin(), children.end(), [](const VVNode* a, const VVNode* b) {
        return std::strcmp(a->getName().c_str(), b->getName().c_str()) < 0;
    });
    values.clear();
    const VVSymbol valueName("value");
    for (VVNode* child : children) {
        VVValue value;
        (void)child->getObject().instance()->getAttributeValue(valueName, value);
        values.emplace_back(&child->getName(), std::move(value));
    }
    benchmark::DoNotOptimize(values.data());
}

void BM_PresetStore(benchmark::State& state) {
    Model& model = *space().large;
    const VVSymbol store("Store");
    std::vector<std::pair<const VVSymbol*, VVValue>> values;
    VVAlternatingRounds rounds(state, 1, "store");
    rounds.run([&] { benchmark::DoNotOptimize(model.preset.send(store)); },
               [&] { storeByHand(model, values); });
    perParameter(state, "store", 5000);
}
BENCHMARK(BM_PresetStore)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PresetStoreScaling(benchmark::State& state) {
    Namespace& n = space();
    const VVSymbol store("Store");
    VVAlternatingRounds rounds(state, 1, "store5000");
    rounds.run([&] { benchmark::DoNotOptimize(n.large->preset.send(store)); },
               [&] {
                   for (int i = 0; i < 10; ++i)
                       benchmark::DoNotOptimize(n.small->preset.send(store));
               });
    perParameter(state, "store5000", 5000);
}
BENCHMARK(BM_PresetStoreScaling)->UseManualTime()->Unit(benchmark::kMillisecond);

/// Recall by hand: each parameter found by its address and sent its value.
void recallByHand(const Model& model, const VVNodeDirectory& directory) {
    const VVSymbol command("Command");
    VVValue output;
    for (std::size_t i = 0; i < model.addresses.size(); ++i) {
        VVNode* node = nullptr;
        if (directory.getVVNode(model.addresses[i], &node) == kVVErrNone)
            benchmark::DoNotOptimize(node->getObject().instance()->sendMessage(
                command, VVValue(static_cast<double>(i)), output));
    }
}

void BM_PresetRecall(benchmark::State& state) {
    Namespace& n = space();
    Model& model = *n.large;
    const VVSymbol recall("Recall");
    VVValue output;
    VVAlternatingRounds rounds(state, 1, "recall");
    rounds.run([&] { benchmark::DoNotOptimize(model.preset.send(recall, VVValue(), output)); },
               [&] { recallByHand(model, *n.directory); });
    perParameter(state, "recall", 5000);
}
BENCHMARK(BM_PresetRecall)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PresetRecallScaling(benchmark::State& state) {
    Namespace& n = space();
    const VVSymbol recall("Recall");
    VVValue output;
    VVAlternatingRounds rounds(state, 1, "recall5000");
    rounds.run([&] { benchmark::DoNotOptimize(n.large->preset.send(recall, VVValue(), output)); },
               [&] {
                   for (int i = 0; i < 10; ++i)
                       benchmark::DoNotOptimize(n.small->preset.send(recall, VVValue(), output));
               });
    perParameter(state, "recall5000", 5000);
}
BENCHMARK(BM_PresetRecallScaling)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The plain recall's own scaling: how much of the preset's is the memory of
/// 5,000 data objects rather than the preset.
void BM_RecallByHandScaling(benchmark::State& state) {
    Namespace& n = space();
    VVAlternatingRounds rounds(state, 1, "byhand5000");
    rounds.run([&] { recallByHand(*n.large, *n.directory); },
               [&] {
                   for (int i = 0; i < 10; ++i)
                       recallByHand(*n.small, *n.directory);
               });
    perParameter(state, "byhand5000", 5000);
}
BENCHMARK(BM_RecallByHandScaling)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The blend by hand: each parameter found by its address and its "value"
/// set between its two stored values.
void interpolateByHand(const Model& model, const VVNodeDirectory& directory, double ratio) {
    const VVSymbol valueName("value");
    for (std::size_t i = 0; i < model.addresses.size(); ++i) {
        const double low = static_cast<double>(i);
        const double high = 2.0 * low;
        VVNode* node = nullptr;
        if (directory.getVVNode(model.addresses[i], &node) == kVVErrNone)
            benchmark::DoNotOptimize(node->getObject().instance()->setAttributeValue(
                valueName, VVValue(low * (1.0 - ratio) + high * ratio)));
    }
}

void BM_PresetManagerInterpolate(benchmark::State& state) {
    Model& model = *space().large;
    const VVSymbol interpolate("Interpolate");
    double ratio = 0.25;
    VVValue output;
    VVAlternatingRounds rounds(state, 1, "interpolate");
    rounds.run(
        [&] {
            benchmark::DoNotOptimize(ratio);
            benchmark::DoNotOptimize(model.manager.send(
                interpolate, VVValue(VVSymbol("low"), VVSymbol("high"), ratio), output));
        },
        [&] {
            benchmark::DoNotOptimize(ratio);
            interpolateByHand(model, *space().directory, ratio);
        });
    state.counters["interpolate_ms"] = state.counters["interpolate_ns"] / 1e6;
    perParameter(state, "interpolate", 5000);
}
BENCHMARK(BM_PresetManagerInterpolate)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PresetManagerInterpolateScaling(benchmark::State& state) {
    Namespace& n = space();
    const VVSymbol interpolate("Interpolate");
    const VVValue input(VVSymbol("low"), VVSymbol("high"), 0.25);
    VVValue output;
    VVAlternatingRounds rounds(state, 1, "interpolate5000");
    rounds.run([&] { benchmark::DoNotOptimize(n.large->manager.send(interpolate, input, output)); },
               [&] {
                   for (int i = 0; i < 10; ++i)
                       benchmark::DoNotOptimize(n.small->manager.send(interpolate, input, output));
               });
    perParameter(state, "interpolate5000", 5000);
}
BENCHMARK(BM_PresetManagerInterpolateScaling)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The plain blend's own scaling, for comparison with the manager's.
void BM_InterpolateByHandScaling(benchmark::State& state) {
    Namespace& n = space();
    double ratio = 0.25;
    VVAlternatingRounds rounds(state, 1, "byhand5000");
    rounds.run(
        [&] {
            benchmark::DoNotOptimize(ratio);
            interpolateByHand(*n.large, *n.directory, ratio);
        },
        [&] {
            benchmark::DoNotOptimize(ratio);
            for (int i = 0; i < 10; ++i)
                interpolateByHand(*n.small, *n.directory, ratio);
        });
    perParameter(state, "byhand5000", 5000);
}
BENCHMARK(BM_InterpolateByHandScaling)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
