// The cue manager's list edits, blends and optimisation.
#include <string>

#include "VVCue.h"
#include "VVCueAlgorithms.h"
#include "VVCueKeys.h"
#include "VVCueManager.h"
#include "VVGlobalsCache.h"

bool VVCueManager::nameOf(const VVElement& element, VVSymbol& name) const {
    if (element.type() == kVVDataTypeSymbol) {
        name = element.symbol();
        return true;
    }
    std::int32_t position = 0;
    if (!VVNamedList::isPosition(element, position) || position < 1 ||
        static_cast<std::uint32_t>(position) > mList.size())
        return false;
    name = mList.nameAt(static_cast<std::uint32_t>(position));
    return true;
}

VVErr VVCueManager::Move(const VVValue& input, VVValue&) {
    if (input.empty() || mList.resolve(input[0], false) != kVVErrNone)
        return kVVErrGeneric;
    if (input.size() != 2 || mList.move(input[1]) != kVVErrNone)
        return kVVErrGeneric;
    return notifyNamesObservers();
}

VVErr VVCueManager::Delete(const VVValue& input, VVValue&) {
    if (input.size() == 1 && mList.resolve(input[0], false) != kVVErrNone)
        return kVVErrGeneric;
    if (mList.remove() != kVVErrNone)
        return kVVErrGeneric;
    return notifyNamesObservers();
}

VVErr VVCueManager::Order(const VVValue& input, VVValue&) {
    if (mList.order(input) != kVVErrNone)
        return kVVErrGeneric;
    return notifyNamesObservers();
}

VVErr VVCueManager::Rename(const VVValue& input, VVValue&) {
    if (input.empty() || mList.resolve(input[0], false) != kVVErrNone)
        return kVVErrGeneric;
    if (input.size() != 2 || input[1].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    const VVSymbol newName = input[1].symbol();
    if (mList.rename(newName) != kVVErrNone)
        return kVVErrGeneric;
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
    VVSymbol copyName = kVVSymEmpty;
    if (input.size() < 2)
        copyName = VVSymbol((std::string(mList.current().c_str()) + " - copy").c_str());
    else if (input[1].type() == kVVDataTypeSymbol)
        copyName = input[1].symbol();
    // Refused before anything is made: a name that is not a symbol, and one
    // that would hide a cue of the list.
    if (copyName == kVVSymEmpty || mList.contains(copyName))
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
    if (input.size() != 3 || input[2].type() != kVVDataTypeFloat64)
        return kVVErrGeneric;
    // Both by name or both by position.
    if ((input[0].type() == kVVDataTypeSymbol) != (input[1].type() == kVVDataTypeSymbol))
        return kVVErrGeneric;
    VVSymbol first;
    VVSymbol second;
    if (!nameOf(input[0], first) || !nameOf(input[1], second))
        return kVVErrGeneric;
    const VVObject cue1 = mList.find(first);
    const VVObject cue2 = mList.find(second);
    if (!cue1.valid() || !cue2.valid())
        return kVVErrGeneric;
    // The ratio as a Pd float carries it: single precision.
    const double ratio = static_cast<float>(input[2].as<double>());
    return VVCueInterpolate(cue1, cue2, ratio);
}

VVErr VVCueManager::Mix(const VVValue& input, VVValue&) {
    if (input.size() % 2 != 0)
        return kVVErrGeneric;
    VVValue cues;
    VVValue factors;
    std::int32_t position = 0;
    for (std::size_t i = 0; i < input.size(); i += 2) {
        const VVElement& reference = input[i];
        const bool isName = reference.type() == kVVDataTypeSymbol;
        if ((!isName && !VVNamedList::isPosition(reference, position)) ||
            input[i + 1].type() != kVVDataTypeFloat64)
            continue; // a pair of other types counts for nothing
        VVSymbol name;
        if (!nameOf(reference, name))
            return kVVErrGeneric; // a position outside the list: nothing mixed
        const VVObject cue = mList.find(name);
        if (!cue.valid())
            continue;
        cues.append(cue);
        factors.append(input[i + 1].as<double>());
    }
    return VVCueMix(cues, factors);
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
