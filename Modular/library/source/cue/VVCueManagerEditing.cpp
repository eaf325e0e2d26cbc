// The cue manager's list edits, blends and optimisation.
#include <string>

#include "VVCue.h"
#include "VVCueAlgorithms.h"
#include "VVCueKeys.h"
#include "VVCueManager.h"
#include "VVGlobalsCache.h"

VVErr VVCueManager::Move(const VVValue& input, VVValue&) {
    if (mList.moveAsMessage(input) != kVVErrNone)
        return kVVErrGeneric;
    return notifyNamesObservers();
}

VVErr VVCueManager::Delete(const VVValue& input, VVValue&) {
    if (mList.removeAsMessage(input) != kVVErrNone)
        return kVVErrGeneric;
    return notifyNamesObservers();
}

VVErr VVCueManager::Order(const VVValue& input, VVValue&) {
    if (mList.order(input) != kVVErrNone)
        return kVVErrGeneric;
    return notifyNamesObservers();
}

VVErr VVCueManager::Rename(const VVValue& input, VVValue&) {
    if (mList.renameAsMessage(input) != kVVErrNone)
        return kVVErrGeneric;
    const VVSymbol newName = mList.current();
    if (const VVObject& cue = mList.currentItem(); cue.valid())
        (void)cue.instance()->setAttributeValue(VVCueKey().name, VVValue(newName)); // never fails
    return notifyNamesObservers();
}

VVErr VVCueManager::Copy(const VVValue& input, VVValue&) {
    if (!input.empty() && mList.resolve(input[0], false) != kVVErrNone)
        return kVVErrGeneric;
    if (mList.selectCurrent() != kVVErrNone || !mList.currentItem().valid())
        return kVVErrGeneric;
    const VVObject source = mList.currentItem();
    // Refused before anything is made: a name that is not a symbol, and one
    // that would hide an item of the list.
    const VVSymbol copyName = mList.copyName(input);
    if (copyName == kVVSymEmpty)
        return kVVErrGeneric;
    VVObject copy = createCue(copyName);
    if (!copy.valid())
        return kVVErrInstantiationFailed;
    const VVErr copied = VVCueCopy(source, copy);
    (void)copy.instance()->setAttributeValue(VVCueKey().name, VVValue(copyName)); // never fails
    if (const VVErr err = mList.add(copyName, copy); err != kVVErrNone)
        return err;
    // A destination Move refuses leaves the copy last.
    VVErr answer = copied;
    if (input.size() == 3 && mList.move(input[2]) != kVVErrNone)
        answer = kVVErrGeneric;
    (void)notifyNamesObservers();
    return answer;
}

VVErr VVCueManager::Interpolate(const VVValue& input, VVValue&) {
    VVObject first;
    VVObject second;
    double ratio = 0.0;
    if (mList.interpolationItems(input, first, second, ratio) != kVVErrNone)
        return kVVErrGeneric;
    return VVCueInterpolate(first, second, ratio);
}

VVErr VVCueManager::Mix(const VVValue& input, VVValue&) {
    VVValue items;
    VVValue factors;
    if (mList.mixItems(input, items, factors) != kVVErrNone)
        return kVVErrGeneric;
    return VVCueMix(items, factors);
}

VVErr VVCueManager::Optimize(const VVValue& input, VVValue&) {
    if (input.empty())
        return kVVErrGeneric;
    VVObject merged = createCue(kVVSymEmpty);
    if (!merged.valid())
        return kVVErrInstantiationFailed;
    for (std::size_t i = 1; i < input.size(); ++i) {
        if (input[i - 1].type() != kVVDataTypeSymbol || input[i].type() != kVVDataTypeSymbol)
            continue;
        const VVObject previous = mList.find(input[i - 1].symbol());
        const VVObject cue = mList.find(input[i].symbol());
        if (!previous.valid() || !cue.valid())
            continue;
        // The state the cues so far leave behind, the optimised ones as
        // they stand now. A cue without lines adds nothing.
        (void)VVCueMerge(previous, merged);
        VVObject optimized = createCue(input[i].symbol());
        if (!optimized.valid())
            return kVVErrInstantiationFailed;
        if (VVCueOptimize(cue, merged, optimized) != kVVErrNone)
            continue; // nothing held by both differed: the cue stays as it is
        // The cue object takes the optimised lines, so that the list, the
        // current cue and any other holder of it all see the same cue.
        VVCue* target = VVCue::of(cue);
        VVCue* result = VVCue::of(optimized);
        if (target != nullptr && result != nullptr)
            target->swapScriptWith(*result);
    }
    return kVVErrNone;
}
