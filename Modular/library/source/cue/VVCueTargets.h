/// Finding the objects behind a cue's addresses (the node at an absolute
/// target, whether a recalled scope reaches every target) and walking a
/// selection's items.
#pragma once

#include <vector>

#include "VVAddress.h"
#include "VVObject.h"
#include "VVSymbol.h"

class VVAddressItem;
class VVDictionaryBase;
class VVNode;
class VVScript;

/// The node at the absolute target in the directory of its application, or
/// null when the application or the node is missing.
VVNode* VVCueNodeAt(const VVAddress& target);


/// Whether target is scope or lies below it.
bool VVCueIsWithin(const VVAddress& scope, const VVAddress& target);

/// Whether some flattened command of script whose target is within scope
/// ("/" or the empty address: every one) has no node with a valid object.
bool VVCueHasMissingTarget(VVScript& script, const VVAddress& scope);

/// The child items of item, in list order (a snapshot, so the caller may
/// delete children as it walks them).
std::vector<VVAddressItem*> VVCueChildItems(VVAddressItem& item);
