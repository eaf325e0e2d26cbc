/*
 * Keeps a tree of symbols in which an address is a path. Each address level takes two nested
 * items, one for the name and one for the instance, so "/a/b.1" becomes a, the empty symbol, b, 1.
 * The last item holds the attribute in mOptions, so one item can serve several attributes. An item
 * is itself a VVList of raw pointers to the children it owns, and a child has to leave that list
 * before it is deleted. append, find and remove walk one path down through getItem; merge, copy
 * and exist handle whole subtrees.
 */
#include "VVAddressItem.h"

#include <vector>

namespace {

VVValue pointerValue(VVAddressItem* item) {
    return VVValue(static_cast<void*>(item));
}

/// The symbols of the levels of address, in order.
VVValue levelsOf(const VVAddress& address) {
    VVList levels;
    // Fails only when memory runs out, leaving the levels short.
    (void)address.listNameInstance(levels);
    VVValue symbols;
    // Fails only when memory runs out, leaving the levels short.
    (void)levels.assignToValue(symbols);
    return symbols;
}

} // namespace

VVAddressItem::VVAddressItem(VVSymbol symbol, VVAddressItem* parent, bool selection)
    : mSymbol(symbol), mParent(parent), mSelection(selection) {}

VVAddressItem::~VVAddressItem() {
    // Each item gives up its children before it is deleted, so no destructor
    // recurses: a deep tree of items costs no stack.
    std::vector<VVAddressItem*> pending = childItems();
    (void)VVList::clear(); // clearing a list cannot fail
    while (!pending.empty()) {
        VVAddressItem* item = pending.back();
        pending.pop_back();
        const std::vector<VVAddressItem*> children = item->childItems();
        pending.insert(pending.end(), children.begin(), children.end());
        (void)item->VVList::clear(); // clearing a list cannot fail
        delete item;
    }
}

// Returns a snapshot of the pointers, so callers can clear the list or delete children while they
// loop over the result.
std::vector<VVAddressItem*> VVAddressItem::childItems() const {
    VVValue elements;
    (void)assignToValue(elements); // fails only when memory runs out, leaving the children short
    std::vector<VVAddressItem*> children;
    children.reserve(elements.size());
    for (const VVElement& element : elements)
        if (void* pointer = element.pointer())
            children.push_back(static_cast<VVAddressItem*>(pointer));
    return children;
}

void VVAddressItem::unlink(VVAddressItem* child) {
    (void)VVList::remove(pointerValue(child)); // removing an absent item does nothing
}

VVAddressItem* VVAddressItem::appendChild(VVSymbol symbol, bool selection) {
    auto* child = new VVAddressItem(symbol, this, selection);
    if (VVList::append(pointerValue(child)) != kVVErrNone) {
        delete child;
        return nullptr;
    }
    return child;
}

VVAddressItem* VVAddressItem::current() {
    if (!end())
        return nullptr;
    return static_cast<VVAddressItem*>(VVList::current().empty() ? nullptr
                                                                 : VVList::current()[0].pointer());
}

VVAddressItem* VVAddressItem::getItem(VVSymbol symbol) const {
    VVValue entry;
    if (VVList::find(&VVAddressItemFind, symbol.base(), entry) != kVVErrNone || entry.empty())
        return nullptr;
    return static_cast<VVAddressItem*>(entry[0].pointer());
}

//==============================================================================
// Building and searching.

VVErr VVAddressItem::append(VVAddress address, VVAddressItem** item) {
    // Reuses the children already on the path and creates the others: after "/a/b", appending
    // "/a/c" adds only c and its empty instance. Items made before a failure stay in the tree. An
    // address without levels, such as the root, ends on this item.
    VVAddressItem* level = this;
    for (const VVElement& element : levelsOf(address)) {
        const VVSymbol symbol = element.symbol();
        VVAddressItem* child = level->getItem(symbol);
        if (child == nullptr)
            child = level->appendChild(symbol, false);
        if (child == nullptr)
            return kVVErrAllocFailed;
        level = child;
    }
    // An address without attribute records the empty symbol here, while items that are only passed
    // through get no option. find relies on that difference.
    if (const VVErr err = level->mOptions.appendUnique(VVValue(address.getAttribute()));
        err != kVVErrNone)
        return err;
    if (item != nullptr)
        *item = level;
    return kVVErrNone;
}

// Succeeds only if each level exists and the last item accepts the attribute. With just "/a:x"
// appended, "/a:x" is found but "/a" is not, because the options hold x and not the empty symbol.
// item is written on success alone.
VVErr VVAddressItem::find(VVAddress address, VVAddressItem** item) const {
    const VVValue levels = levelsOf(address);
    if (levels.empty())
        return kVVErrGeneric;
    const VVAddressItem* level = this;
    for (const VVElement& element : levels) {
        level = level->getItem(element.symbol());
        if (level == nullptr)
            return kVVErrValueNotFound;
    }
    const VVSymbol& attribute = address.getAttribute();
    // An item without options still matches an address without attribute, so "/a" is found after
    // only "/a/b" was appended.
    if (!(level->mOptions.isEmpty() && attribute.string().isEmpty())) {
        VVValue option;
        if (level->mOptions.findEquals(VVValue(attribute), option) != kVVErrNone)
            return kVVErrValueNotFound;
    }
    if (item != nullptr)
        *item = const_cast<VVAddressItem*>(level);
    return kVVErrNone;
}

// One attribute goes first: with "/a:x" and "/a:y" appended, removing "/a:x" keeps the item for y.
// Each failure of find, even for an address without levels, is reported as not found.
VVErr VVAddressItem::remove(VVAddress address) {
    VVAddressItem* item = nullptr;
    if (find(address, &item) != kVVErrNone)
        return kVVErrValueNotFound;
    // Removing an absent option does nothing.
    (void)item->mOptions.remove(VVValue(address.getAttribute()));
    if (!item->mOptions.isEmpty() || item->mParent == nullptr)
        return kVVErrNone;
    // The parent is read while item still exists, and unlinking comes before the delete so that
    // the list never holds a dangling pointer.
    VVAddressItem* parent = item->mParent;
    parent->unlink(item);
    delete item;
    // Ancestors left without children go too; a root is never removed.
    while (parent->mParent != nullptr && parent->isEmpty()) {
        VVAddressItem* above = parent->mParent;
        above->unlink(parent);
        delete parent;
        parent = above;
    }
    return kVVErrNone;
}

// child serves only as a key: what gets deleted is this item's own child with the same symbol,
// possibly another object. If it is the same object, the caller's pointer dangles afterwards.
VVErr VVAddressItem::destroy(VVAddressItem* child) {
    if (child == nullptr)
        return kVVErrGeneric;
    VVAddressItem* mine = getItem(child->mSymbol);
    if (mine == nullptr)
        return kVVErrValueNotFound;
    unlink(mine);
    delete mine; // deletes its own children first
    return kVVErrNone;
}

VVErr VVAddressItem::clear() {
    const std::vector<VVAddressItem*> children = childItems();
    (void)VVList::clear(); // clearing a list cannot fail
    for (VVAddressItem* child : children)
        delete child;
    (void)mOptions.clear(); // clearing a list cannot fail
    return kVVErrNone;
}

// Merges other in as a child of this item, not onto it. A child with other's symbol receives
// other's children one by one and keeps its own options and selection; without such a child, a
// copy of the whole subtree is added. other keeps its own items either way.
VVErr VVAddressItem::merge(VVAddressItem* other) {
    if (other == nullptr)
        return kVVErrGeneric;
    if (VVAddressItem* mine = getItem(other->mSymbol)) {
        for (VVAddressItem* child : other->childItems())
            if (const VVErr err = mine->merge(child); err != kVVErrNone)
                return err;
        return kVVErrNone;
    }
    VVAddressItem* copied = nullptr;
    if (const VVErr err = other->copy(&copied); err != kVVErrNone)
        return err;
    copied->mParent = this;
    if (VVList::append(pointerValue(copied)) != kVVErrNone) {
        delete copied;
        return kVVErrAllocFailed;
    }
    // copy brings symbols and selection but no options, so these follow once the copied structure
    // is in place.
    copied->mergeOptionsFrom(other);
    return kVVErrNone;
}

void VVAddressItem::mergeOptionsFrom(const VVAddressItem* other) {
    // From a copy of each list, so that other keeps its own options.
    VVList options(other->mOptions);
    // Fails only when memory runs out; the options then stay as they were.
    (void)mOptions.merge(options);
    for (const VVAddressItem* child : other->childItems())
        if (VVAddressItem* mine = getItem(child->mSymbol))
            mine->mergeOptionsFrom(child);
}

// A null *out receives a new item without parent, which the caller then owns; a non-null *out is
// an existing item that takes in copies of the children. *out must therefore be initialised before
// the call. Options and handlers are not copied.
VVErr VVAddressItem::copy(VVAddressItem** out) const {
    if (out == nullptr)
        return kVVErrGeneric;
    if (*out == nullptr)
        *out = new VVAddressItem(mSymbol, nullptr, mSelection);
    VVAddressItem* target = *out;
    for (const VVAddressItem* child : childItems()) {
        VVAddressItem* copied = nullptr;
        if (const VVErr err = child->copy(&copied); err != kVVErrNone)
            return err;
        if (target->getItem(copied->mSymbol) == nullptr) {
            // Nothing to merge with: the copy itself becomes the child.
            copied->mParent = target;
            if (target->VVList::append(pointerValue(copied)) != kVVErrNone)
                delete copied;
        } else {
            copied->mParent = target;
            // A failed merge leaves target as it was; copied is deleted either way.
            (void)target->merge(copied);
            delete copied;
        }
    }
    return kVVErrNone;
}

// Follows item's tree and this one in parallel by symbol, and writes found when it reaches a leaf
// of item. One shared path is enough; with several, the last one visited stays. A miss returns the
// same code and writes nothing, so the caller has to preset *found.
VVErr VVAddressItem::exist(VVAddressItem* item, VVAddressItem** found) {
    if (item == nullptr || !(item->mSymbol == mSymbol))
        return kVVErrNone;
    const std::vector<VVAddressItem*> children = item->childItems();
    if (children.empty()) {
        if (found != nullptr)
            *found = this;
        return kVVErrNone;
    }
    for (VVAddressItem* child : children)
        if (VVAddressItem* mine = getItem(child->mSymbol))
            (void)mine->exist(child, found); // always kVVErrNone: the answer is in found
    return kVVErrNone;
}

//==============================================================================
// Selection and handlers.

void VVAddressItem::setSelection(bool selected, bool recursive) {
    // Deselecting leaves the ancestors alone, whereas selecting marks them all, up to the root.
    // The pending list replaces recursion for deep trees.
    mSelection = selected;
    if (recursive) {
        std::vector<VVAddressItem*> pending = childItems();
        while (!pending.empty()) {
            VVAddressItem* item = pending.back();
            pending.pop_back();
            item->mSelection = selected;
            for (VVAddressItem* child : item->childItems())
                pending.push_back(child);
        }
    }
    if (selected)
        for (VVAddressItem* above = mParent; above != nullptr; above = above->mParent)
            above->mSelection = true;
}

VVErr VVAddressItem::registerHandler(const VVObject& handler) {
    return mHandlers.appendUnique(VVValue(handler));
}

VVErr VVAddressItem::unregisterHandler(const VVObject& handler) {
    return mHandlers.remove(VVValue(handler));
}

VVErr VVAddressItem::iterateHandlersSendingMessage(VVSymbol message) {
    return mHandlers.iterateObjectsSendingMessage(message);
}

VVErr VVAddressItem::iterateHandlersSendingMessage(VVSymbol message, VVValue& value) {
    return mHandlers.iterateObjectsSendingMessage(message, value);
}

void VVAddressItemFind(const VVValue& entry, void* symbol, bool& found) {
    const auto* item =
        entry.empty() ? nullptr : static_cast<const VVAddressItem*>(entry[0].pointer());
    found = item != nullptr && symbol != nullptr &&
            item->getSymbol() == VVSymbol(static_cast<VVSymbolBase*>(symbol));
}
