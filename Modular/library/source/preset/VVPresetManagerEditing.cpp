// The preset manager's list edits and blends.
#include "VVPresetManager.h"

#include <string>

#include "VVGlobalsCache.h"
#include "VVPreset.h"

// Both groups are told: a move changes the order of the names, and the value holds the current
// position. A refused move returns before either hears of it.
VVErr VVPresetManager::Move(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    if (mList.moveAsMessage(input) != kVVErrNone)
        return kVVErrGeneric;
    notifyNamesObservers();
    notifyValueObservers();
    return kVVErrNone;
}

VVErr VVPresetManager::Delete(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    if (mList.removeAsMessage(input) != kVVErrNone)
        return kVVErrGeneric;
    notifyNamesObservers();
    notifyValueObservers();
    return kVVErrNone;
}

VVErr VVPresetManager::Order(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    if (mList.order(input) != kVVErrNone)
        return kVVErrGeneric;
    notifyNamesObservers();
    return kVVErrNone;
}

VVErr VVPresetManager::Rename(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    if (mList.renameAsMessage(input) != kVVErrNone)
        return kVVErrGeneric;
    // Relies on the renamed preset being the current one after renameAsMessage.
    const VVSymbol newName = mList.current();
    // The preset carries its own name attribute besides the list's entry, so both must change;
    // this happens before observers are told.
    if (const VVObject& preset = mList.currentItem(); preset.valid())
        (void)preset.instance()->setAttributeValue(kVVSym_name, VVValue(newName)); // a symbol
    notifyNamesObservers();
    notifyValueObservers();
    return kVVErrNone;
}

// Input is the source, the name for the copy and an optional destination. Without input the
// current preset is the source.
VVErr VVPresetManager::Copy(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    if (!input.empty() && mList.resolve(input[0], false) != kVVErrNone)
        return kVVErrGeneric;
    if (mList.selectCurrent() != kVVErrNone)
        return kVVErrGeneric;
    // Holds its own handle, so the source stays reachable whatever becomes current later.
    const VVObject source = mList.currentItem();
    // Refused before anything is made: a name that is not a symbol, and one
    // that would hide an item of the list.
    const VVSymbol copyName = mList.copyName(input);
    if (copyName == kVVSymEmpty)
        return kVVErrGeneric;

    // Made directly rather than with makePreset, since VVPresetCopy fills it from the source. The
    // name is set after that, so it is copyName whatever the copying sets.
    VVObject copy(kVVSym_Preset, VVValue(mReturnLineCallback));
    (void)VVPresetCopy(source, copy); // the source was found: copied as far as it goes
    (void)copy.instance()->setAttributeValue(kVVSym_name, VVValue(copyName)); // a symbol
    if (const VVErr err = mList.add(copyName, copy); err != kVVErrNone)
        return err;
    // A destination Move refuses leaves the copy last.
    const VVErr answer =
        input.size() == 3 && mList.move(input[2]) != kVVErrNone ? kVVErrGeneric : kVVErrNone;
    // Reached even when the destination was refused, because the copy is in the list by then.
    notifyNamesObservers();
    notifyValueObservers();
    return answer;
}

// The list only turns the input into two presets and a ratio; the blend itself is
// VVPresetInterpolate's. Nothing in the list is edited, so no observer is notified.
VVErr VVPresetManager::Interpolate(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    VVObject first;
    VVObject second;
    double ratio = 0.0;
    if (mList.interpolationItems(input, first, second, ratio) != kVVErrNone)
        return kVVErrGeneric;
    return VVPresetInterpolate(first, second, ratio);
}

// Works like Interpolate, but for a set of presets, with the presets and their factors passed as
// two separate values.
VVErr VVPresetManager::Mix(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    VVValue items;
    VVValue factors;
    if (mList.mixItems(input, items, factors) != kVVErrNone)
        return kVVErrGeneric;
    return VVPresetMix(items, factors);
}
