/*
 * Carries a command line to the object its address names, or flattens the line into a single value
 * for dumping. The directory lookup comes first and can give null, so callers must check it before
 * passing it on by reference. Each apply looks its object up afresh; no state is kept between
 * calls.
 */
#include "VVScriptApply.h"

#include "VVApplicationManager.h"
#include "VVDictionaryBase.h"
#include "VVGlobalsCache.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObjectBase.h"
#include "VVScriptKeys.h"
#include "VVValue.h"

VVNodeDirectory* VVScriptDirectoryOf(const VVAddress& address) {
    const VVApplicationManager* manager = VVModularApplicationManager;
    return manager == nullptr ? nullptr : manager->findApplicationDirectoryFrom(address);
}

VVObject VVScriptObjectAt(VVNodeDirectory& directory, const VVAddress& target) {
    VVNode* node = nullptr;
    if (directory.getVVNode(target, &node) != kVVErrNone || node == nullptr)
        return VVObject();
    const VVObject& object = node->getObject();
    return object.valid() ? object : VVObject();
}

void VVScriptApplyLine(VVNodeDirectory& directory, const VVAddress& target,
                       VVDictionaryBase& line) {
    const VVObject object = VVScriptObjectAt(directory, target);
    if (!object.valid())
        return;
    const VVSymbol& attribute = target.getAttribute();
    const VVSymbol name = attribute == kVVSymEmpty ? kVVSym_value : attribute;
    // Both tests must hold: a Data object addressed by another attribute still takes the plain
    // setter below.
    if (name == kVVSym_value && object.name() == kVVSym_Data) {
        VVValue output;
        (void)object.send(kVVSym_Command, VVValue(static_cast<void*>(&line)), output);
        return;
    }
    // A line without a value still reaches the setter, with an empty value.
    VVValue value;
    (void)line.getValue(value); // an absent entry leaves it empty
    (void)object.instance()->setAttributeValue(name, value);
}

VVValue VVScriptDumpCommand(const VVAddress& address, const VVDictionaryBase& line) {
    VVValue dumped(address);
    VVValue part;
    if (line.getValue(part) == kVVErrNone)
        for (const VVElement& element : part)
            dumped.push_back(element);
    part.clear();
    // A unit entry adds exactly one element even when empty: value 0.5, unit dB, ramp 100 gives
    // address, 0.5, dB, ramp, 100.
    if (line.lookup(kVVSym_unit, part) == kVVErrNone)
        dumped.append(part.empty() ? kVVSymEmpty : part[0].symbol());
    part.clear();
    if (line.lookup(kVVSym_ramp, part) == kVVErrNone) {
        dumped.append(kVVSym_ramp);
        dumped.append(part.empty() ? std::uint32_t{0} : part[0].as<std::uint32_t>());
    }
    return dumped;
}
