#include "VVStoredParameters.h"

#include <algorithm>

#include "VVApplicationManager.h"
#include "VVDictionaryBase.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVMirror.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVNodeLib.h"
#include "VVScript.h"
#include "VVScriptLine.h"
#include "VVString.h"
#include "VVValue.h"

namespace {

/// The first element of value as a symbol; the empty symbol otherwise.
VVSymbol firstSymbol(const VVValue& value) {
    return !value.empty() && value[0].type() == kVVDataTypeSymbol ? value[0].symbol() : kVVSymEmpty;
}

/// The stored parameter at target, or an empty handle.
VVObject parameterAt(const VVAddress& target, bool throughMirrors) {
    if (VVModularApplicationManager == nullptr)
        return VVObject();
    VVNodeDirectory* directory = VVModularApplicationManager->findApplicationDirectoryFrom(target);
    VVNode* node = nullptr;
    if (directory == nullptr || directory->getVVNode(target, &node) != kVVErrNone || node == nullptr)
        return VVObject();
    const VVObject& object = node->getObject();
    return VVIsStoredParameter(object, throughMirrors) ? object : VVObject();
}

/// Converts value in place from the parameter's unit into unit. False when
/// no unit converter can be made.
bool convertInto(const VVObject& parameter, VVSymbol unit, VVValue& value) {
    static const VVSymbol sConvert("convert");
    VVObject converter;
    try {
        converter = VVObject(kVVSym_dataspace);
    } catch (const VVException&) {
        return false;
    }
    VVObjectBase& object = *parameter.instance();
    VVValue family;
    VVValue ownUnit;
    (void)object.getAttributeValue(kVVSym_dataspace, family); // a failed read leaves it empty
    (void)object.getAttributeValue(kVVSym_dataspaceUnit, ownUnit);
    // A refused setting leaves the converter's own choice; the value is then
    // stored as the converter gives it, as for any failed conversion.
    (void)converter.instance()->setAttributeValue(kVVSym_dataspace, family);
    (void)converter.instance()->setAttributeValue(kVVSym_inputUnit, ownUnit);
    (void)converter.instance()->setAttributeValue(kVVSym_outputUnit, VVValue(unit));
    (void)converter.send(sConvert, value, value);
    return true;
}

/// Refreshes one flattened line from its parameter.
void updateLine(VVDictionaryBase& line, bool throughMirrors) {
    VVValue target;
    if (line.lookup(kVVSym_target, target) != kVVErrNone)
        return;
    const VVObject parameter = parameterAt(VVScriptLineAddress(line, kVVSym_target), throughMirrors);
    if (!parameter.valid())
        return;
    VVValue value;
    if (parameter.instance()->getAttributeValue(kVVSym_value, value) != kVVErrNone)
        return;
    VVValue unit;
    if (line.lookup(kVVSym_unit, unit) == kVVErrNone && !convertInto(parameter, firstSymbol(unit), value)) {
        VVLogWarning("Update -- no unit converter \"dataspace\": the value at %s keeps its stored "
                     "unit value\n",
                     VVScriptLineAddress(line, kVVSym_target).c_str());
        return;
    }
    (void)line.remove(kVVSym_value); // always kVVErrNone
    (void)line.append(kVVSym_value, value);
}

/// The children of node in store order (stable over the directory's order,
/// as the directory's own sort).
void sortedChildren(const VVNode& node, std::vector<VVNodeSortKey>& children) {
    children.clear();
    for (VVNode* child : node.getChildNodes())
        children.emplace_back(*child);
    std::stable_sort(children.begin(), children.end());
}

/// Appends the stored parameters below start, depth first, a node before
/// its subtree; depth costs no call stack.
void walkBelow(VVNode& start, bool throughMirrors, std::vector<VVNode*>& nodes) {
    std::vector<VVNode*> pending;
    std::vector<VVNodeSortKey> children;
    const auto pushChildren = [&](const VVNode& parent) {
        sortedChildren(parent, children);
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(&child->node());
    };
    pushChildren(start);
    while (!pending.empty()) {
        VVNode* node = pending.back();
        pending.pop_back();
        if (VVIsStoredParameter(node->getObject(), throughMirrors))
            nodes.push_back(node);
        if (node->hasChildren())
            pushChildren(*node);
    }
}

} // namespace

VVSymbol VVStoredClassName(const VVObject& object, bool throughMirrors) {
    if (!object.valid())
        return kVVSymEmpty;
    const VVSymbol name = object.name();
    if (throughMirrors && name == kVVSym_Mirror)
        if (const auto* mirror = dynamic_cast<const VVMirror*>(object.instance()))
            return mirror->getName();
    return name;
}

bool VVIsStoredParameter(const VVObject& object, bool throughMirrors) {
    if (VVStoredClassName(object, throughMirrors) != kVVSym_Data)
        return false;
    VVValue service;
    (void)object.instance()->getAttributeValue(kVVSym_service, service); // absent: empty
    return firstSymbol(service) == kVVSym_parameter;
}

bool VVStoredParameterTest(VVNode* node, void* baton) {
    const bool throughMirrors = baton != nullptr && *static_cast<const bool*>(baton);
    return node != nullptr && VVIsStoredParameter(node->getObject(), throughMirrors);
}

VVErr VVFindStoredParameters(const VVNodeDirectory& directory, const VVAddress& address,
                             bool throughMirrors, std::vector<VVNode*>& nodes) {
    VVList start;
    VVNode* first = nullptr;
    if (directory.Lookup(address, start, &first) != kVVErrNone)
        return kVVErrNone; // nothing matches: nothing to store
    for (start.begin(); start.end(); start.next())
        if (!start.current().empty())
            if (auto* node = static_cast<VVNode*>(start.current()[0].pointer()))
                walkBelow(*node, throughMirrors, nodes);
    return kVVErrNone;
}

VVErr VVUpdateStoredValues(VVScript& script, bool throughMirrors) {
    if (!script.isFlattened())
        return kVVErrNone;
    for (VVDictionaryBase* line : script.standingFlattenedLines())
        if (line != nullptr)
            updateLine(*line, throughMirrors);
    return kVVErrNone;
}
