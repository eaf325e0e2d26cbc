// The preset manager's list edits and blends.
#include "VVPresetManager.h"

#include <string>

#include "VVGlobalsCache.h"
#include "VVPreset.h"

bool VVPresetManager::nameOf(const VVElement& element, VVSymbol& name) const {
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

VVErr VVPresetManager::Move(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    if (input.empty() || mList.resolve(input[0], false) != kVVErrNone)
        return kVVErrGeneric;
    if (input.size() != 2 || mList.move(input[1]) != kVVErrNone)
        return kVVErrGeneric;
    notifyNamesObservers();
    notifyValueObservers();
    return kVVErrNone;
}

VVErr VVPresetManager::Delete(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    if (input.size() == 1 && mList.resolve(input[0], false) != kVVErrNone)
        return kVVErrGeneric;
    if (mList.remove() != kVVErrNone)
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
    if (input.empty() || mList.resolve(input[0], false) != kVVErrNone)
        return kVVErrGeneric;
    if (input.size() != 2 || input[1].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    const VVSymbol newName = input[1].symbol();
    if (mList.rename(newName) != kVVErrNone)
        return kVVErrGeneric;
    if (const VVObject& preset = mList.currentItem(); preset.valid())
        (void)preset.instance()->setAttributeValue(kVVSym_name, VVValue(newName)); // a symbol
    notifyNamesObservers();
    notifyValueObservers();
    return kVVErrNone;
}

VVErr VVPresetManager::Copy(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    if (!input.empty() && mList.resolve(input[0], false) != kVVErrNone)
        return kVVErrGeneric;
    if (mList.selectCurrent() != kVVErrNone)
        return kVVErrGeneric;
    const VVObject source = mList.currentItem();
    VVSymbol copyName = kVVSymEmpty;
    if (input.size() < 2)
        copyName = VVSymbol((std::string(mList.current().c_str()) + " - copy").c_str());
    else if (input[1].type() == kVVDataTypeSymbol)
        copyName = input[1].symbol();
    // Refused before anything is made: a name that is not a symbol, and a
    // name that would hide a preset of the list.
    if (copyName == kVVSymEmpty || mList.contains(copyName))
        return kVVErrGeneric;

    VVObject copy(kVVSym_Preset, VVValue(mReturnLineCallback));
    (void)VVPresetCopy(source, copy); // the source was found: copied as far as it goes
    (void)copy.instance()->setAttributeValue(kVVSym_name, VVValue(copyName)); // a symbol
    if (const VVErr err = mList.add(copyName, copy); err != kVVErrNone)
        return err;
    // A destination Move refuses leaves the copy last.
    const VVErr answer =
        input.size() == 3 && mList.move(input[2]) != kVVErrNone ? kVVErrGeneric : kVVErrNone;
    notifyNamesObservers();
    notifyValueObservers();
    return answer;
}

VVErr VVPresetManager::Interpolate(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    if (input.size() != 3 || input[2].type() != kVVDataTypeFloat64)
        return kVVErrGeneric;
    // Both by name or both by position.
    if ((input[0].type() == kVVDataTypeSymbol) != (input[1].type() == kVVDataTypeSymbol))
        return kVVErrGeneric;
    VVSymbol first;
    VVSymbol second;
    if (!nameOf(input[0], first) || !nameOf(input[1], second))
        return kVVErrGeneric;
    const VVObject preset1 = mList.find(first);
    const VVObject preset2 = mList.find(second);
    if (!preset1.valid() || !preset2.valid())
        return kVVErrGeneric;
    // The ratio as a Pd float carries it: single precision.
    const double ratio = static_cast<float>(input[2].as<double>());
    return VVPresetInterpolate(preset1, preset2, ratio);
}

VVErr VVPresetManager::Mix(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    if (input.size() % 2 != 0)
        return kVVErrGeneric;
    VVValue presets;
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
        const VVObject preset = mList.find(name);
        if (!preset.valid())
            continue;
        presets.append(preset);
        factors.append(input[i + 1].as<double>());
    }
    return VVPresetMix(presets, factors);
}
