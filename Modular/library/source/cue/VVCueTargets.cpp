/*
 * Turns the absolute addresses held by a cue into nodes and checks them against a scope. The
 * missing-target check walks a script's flattened lines, keeps the commands, drops targets out of
 * scope and looks up the rest through the application manager, stopping at the first without a
 * valid object. The walk over child items is separate and shares no state with it.
 */
#include "VVCueTargets.h"

#include <vector>

#include "VVAddressItem.h"
#include "VVApplicationManager.h"
#include "VVCueKeys.h"
#include "VVDictionaryBase.h"
#include "VVList.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVScript.h"
#include "VVScriptLine.h"

VVNode* VVCueNodeAt(const VVAddress& target) {
    if (VVModularApplicationManager == nullptr || target.isEmpty())
        return nullptr;
    VVNodeDirectory* directory = VVModularApplicationManager->findApplicationDirectoryFrom(target);
    VVNode* node = nullptr;
    if (directory == nullptr || directory->getVVNode(target, &node) != kVVErrNone)
        return nullptr;
    return node;
}

bool VVCueIsWithin(const VVAddress& scope, const VVAddress& target) {
    std::int8_t depth = 0;
    const VVAddressComparisonFlag flag = scope.compare(target, depth);
    return flag == kVVAddressEqual || flag == kVVAddressUpper;
}

bool VVCueHasMissingTarget(VVScript& script, const VVAddress& scope) {
    const bool all = scope.isEmpty() || scope == kVVAdrsRoot;
    const VVCueKeys& k = VVCueKey();
    for (VVDictionaryBase* line : script.standingFlattenedLines()) {
        if (line->getSchema() != k.command)
            continue;
        const VVAddress target = VVScriptLineAddress(*line, k.target);
        if (!all && !VVCueIsWithin(scope, target))
            continue;
        VVNode* node = VVCueNodeAt(target);
        if (node == nullptr || !node->getObject().valid())
            return true;
    }
    return false;
}

std::vector<VVAddressItem*> VVCueChildItems(VVAddressItem& item) {
    std::vector<VVAddressItem*> children;
    children.reserve(item.getSize());
    // The cursor lives in item itself, and end() holds while a child remains, so this walk moves
    // whatever position a caller had in item.
    for (item.begin(); item.end(); item.next())
        if (VVAddressItem* child = item.current())
            children.push_back(child);
    return children;
}
