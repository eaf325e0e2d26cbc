/// The order of an explorer's result entries by namespace priority: the
/// comparison that VVHash::getKeysSorted uses when an explorer's "sort" is
/// "priority". It differs from the directory's own sibling order
/// (compareNodePriorityThenNameThenInstance): entries whose nodes have
/// different parents are compared through their ancestors, one level up at
/// a time, so a node's descendants come before the node itself.
#pragma once

class VVValue;

/// True when entry a comes before entry b. Each entry is [key (symbol), node
/// (a pointer element, null for an entry without node)], as
/// VVHash::getKeysSorted hands them.
/// - Neither has a node: the value order of a and b (keys by their text).
/// - One has a node: its priority against 0, then the value order.
/// - Same parent: the priorities, then names, then instances, read as values
///   (numbers numerically: "2" before "10").
/// - Different parents: a root node is never first, the other side's root is
///   always after; otherwise the parents are compared the same way.
/// A priority is the object's "priority" attribute as an int32 (fractions
/// truncated toward zero, 2.7 counts as 2); 0, no attribute or no valid
/// object mean no priority, which comes after every non-zero priority.
/// Not a strict weak order (a numeric name against a textual one answers
/// true both ways): use it only with a stable merge sort such as
/// getKeysSorted's, never with std::sort. No side effects, no state; any
/// thread that may read the nodes.
bool VVExplorerCompareNodePriority(VVValue& a, VVValue& b);
