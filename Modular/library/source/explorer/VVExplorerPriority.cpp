#include "VVExplorerPriority.h"

#include <cstdint>
#include <string_view>

#include "VVGlobalsCache.h"
#include "VVNode.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVString.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

const VVNode* nodeOf(const VVValue& entry) {
    if (entry.size() < 2 || entry[1].type() != kVVDataTypePointer)
        return nullptr;
    return static_cast<const VVNode*>(entry[1].pointer());
}

/// The object's "priority" read as an int32 (floats truncated, wider
/// integers by their low 32 bits, booleans 0 or 1); 0 otherwise.
std::int32_t priorityOf(const VVNode* node) {
    const VVObject& object = node->getObject();
    if (!object.valid())
        return 0;
    VVValue priority;
    if (object.instance()->getAttributeValue(kVVSym_priority, priority) != kVVErrNone ||
        priority.empty())
        return 0;
    const VVElement& first = priority[0];
    if (!first.isNumerical() && first.type() != kVVDataTypeBoolean)
        return 0;
    if (first.type() == kVVDataTypeInt64 || first.type() == kVVDataTypeUInt64)
        return static_cast<std::int32_t>(first.as<std::uint64_t>() & 0xFFFFFFFFu);
    return first.as<std::int32_t>();
}

bool isText(const VVElement& element) {
    return element.type() == kVVDataTypeSymbol || element.type() == kVVDataTypeString;
}

std::string_view textOf(const VVElement& element) {
    if (element.type() == kVVDataTypeSymbol)
        return element.symbol().c_str();
    const VVString* text = element.string();
    return text != nullptr ? std::string_view(text->c_str()) : std::string_view();
}

bool isNumber(const VVElement& element) {
    return element.isNumerical() || element.type() == kVVDataTypeBoolean;
}

/// -1, 0 or 1: a against b in the kind of a. Numbers by value, texts by
/// their bytes, every other kind (pointers, objects) as equal.
int compareElements(const VVElement& a, const VVElement& b) {
    if (isNumber(a)) {
        const double x = a.as<double>();
        const double y = isNumber(b) ? b.as<double>() : 0.0;
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (isText(a) && isText(b)) {
        const int order = textOf(a).compare(textOf(b));
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    return 0;
}

/// The value order: the first pair of elements that differ decides, a
/// proper prefix comes first.
bool valueBefore(const VVValue& a, const VVValue& b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const int order = compareElements(a[i], b[i]);
        if (order != 0)
            return order < 0;
    }
    return a.size() < b.size();
}

bool valuesEqual(const VVValue& a, const VVValue& b) {
    return !valueBefore(a, b) && !valueBefore(b, a);
}

/// The text of a name or an instance read as a value (numbers as numbers).
VVValue parsed(const VVSymbol& text) {
    VVValue value(VVString(text.c_str()));
    value.fromString(false);
    return value;
}

/// True when two parsed texts cannot be ordered against each other.
bool areIncomparable(const VVValue& a, const VVValue& b) {
    return a.size() != b.size() || (!a.empty() && a[0].type() != b[0].type());
}

/// The order of two siblings of equal priority: names, then instances.
bool siblingsBefore(const VVValue& a, const VVValue& b, const VVNode* na, const VVNode* nb) {
    const VVValue nameA = parsed(na->getName());
    const VVValue nameB = parsed(nb->getName());
    if (areIncomparable(nameA, nameB))
        return true;
    if (!valuesEqual(nameA, nameB))
        return valueBefore(nameA, nameB);
    const VVValue instanceA = parsed(na->getInstance());
    const VVValue instanceB = parsed(nb->getInstance());
    if (areIncomparable(instanceA, instanceB))
        return true;
    if (valuesEqual(instanceA, instanceB))
        return valueBefore(a, b);
    return valueBefore(instanceA, instanceB);
}

/// The priority step: a tie goes to tieBreak, a priority before none,
/// lower priorities first.
template <class TieBreak>
bool prioritiesBefore(std::int32_t pa, std::int32_t pb, TieBreak tieBreak) {
    if (pa == pb)
        return tieBreak();
    if (pa == 0)
        return false;
    if (pb == 0)
        return true;
    return pa < pb;
}

} // namespace

bool VVExplorerCompareNodePriority(VVValue& a, VVValue& b) {
    static const VVSymbol sParent1("parent1");
    static const VVSymbol sParent2("parent2");
    const VVNode* na = nodeOf(a);
    const VVNode* nb = nodeOf(b);
    // The climb through the ancestors is a loop, so depth costs no stack.
    VVValue parentA;
    VVValue parentB;
    const VVValue* entryA = &a;
    const VVValue* entryB = &b;
    for (;;) {
        if (na == nullptr && nb == nullptr)
            return valueBefore(*entryA, *entryB);
        if (na == nullptr || nb == nullptr) {
            const std::int32_t pa = na != nullptr ? priorityOf(na) : 0;
            const std::int32_t pb = nb != nullptr ? priorityOf(nb) : 0;
            return prioritiesBefore(pa, pb, [&] { return valueBefore(*entryA, *entryB); });
        }
        if (na->getParent() == nb->getParent())
            return prioritiesBefore(priorityOf(na), priorityOf(nb),
                                    [&] { return siblingsBefore(*entryA, *entryB, na, nb); });
        if (na->getParent() == nullptr)
            return false;
        if (nb->getParent() == nullptr)
            return true;
        na = na->getParent();
        nb = nb->getParent();
        parentA = VVValue(sParent1, static_cast<void*>(const_cast<VVNode*>(na)));
        parentB = VVValue(sParent2, static_cast<void*>(const_cast<VVNode*>(nb)));
        entryA = &parentA;
        entryB = &parentB;
    }
}
