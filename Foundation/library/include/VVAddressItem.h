/// A tree that holds a selection of namespace addresses independently of any
/// node directory: which addresses (and which of their attributes) belong to
/// a named selection, and which of them are selected now.
///
/// Every level of an address takes two items, one for the name and one for
/// the instance below it (the empty symbol when there is none): /a/b.2 is "a",
/// "", "b", "2" below the root item, and its attribute is recorded in the
/// options of the item "2". The item is a VVList of its children (one pointer
/// element per child VVAddressItem*, in insertion order, walked with the list
/// cursor); a parent owns its children, so deleting an item deletes its
/// subtree. Each of the item's lists locks itself; there is no lock over a
/// whole tree, so callers serialise changes to one tree.
#pragma once

#include "VVAddress.h"
#include "VVBase.h"
#include "VVList.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVAddressItem : public VVList {
public:
    /// An item with that symbol (kVVSymEmpty for a root), parent (null for a
    /// root) and selection, no children, no options and no handlers. It does
    /// not link itself into parent.
    explicit VVAddressItem(VVSymbol symbol = VVSymbol(), VVAddressItem* parent = nullptr,
                           bool selection = false);
    VVAddressItem(const VVAddressItem&) = delete;
    VVAddressItem& operator=(const VVAddressItem&) = delete;
    /// Deletes the subtree and the options; the handlers are dropped untold.
    ~VVAddressItem() override;

    //==========================================================================
    // Accessors.

    /// This item's part: a name, an instance, or kVVSymEmpty.
    VVSymbol getSymbol() const noexcept { return mSymbol; }
    /// The item above; null for a root.
    VVAddressItem* getParent() const noexcept { return mParent; }
    void setParent(VVAddressItem* parent) noexcept { mParent = parent; }
    /// The attributes recorded for the address ending here, one symbol value
    /// each (kVVSymEmpty for an address without attribute).
    VVList* getOptions() noexcept { return &mOptions; }
    /// Whether the address ending here is selected.
    bool getSelection() const noexcept { return mSelection; }
    /// The child item under the list cursor; null when the cursor is off the
    /// list.
    VVAddressItem* current();
    /// The first direct child whose symbol is symbol, or null.
    VVAddressItem* getItem(VVSymbol symbol) const;

    //==========================================================================
    // Building and searching.

    /// Finds or creates (unselected) the items of every level of address
    /// below this item and records its attribute (kVVSymEmpty when none) in
    /// the last item's options unless it is there. An address without levels
    /// records on this item. *item becomes the last item. kVVErrNone.
    VVErr append(VVAddress address, VVAddressItem** item);
    /// *item becomes the item of address: every level present and its
    /// attribute (kVVSymEmpty when none) among the item's options, or the item
    /// has no options and the address no attribute. kVVErrNone;
    /// kVVErrValueNotFound when absent; kVVErrGeneric for an address without
    /// levels.
    VVErr find(VVAddress address, VVAddressItem** item) const;
    /// Removes address's attribute from its item's options; an item left
    /// without options is deleted with its subtree, then every ancestor left
    /// without children, up to (not including) the root. kVVErrNone, or
    /// kVVErrValueNotFound when address is not in the tree.
    VVErr remove(VVAddress address);
    /// Deletes the direct child with child's symbol and its subtree.
    /// kVVErrNone; kVVErrGeneric for null; kVVErrValueNotFound when there is
    /// no such child.
    VVErr destroy(VVAddressItem* child);
    /// Deletes every child and empties the options; the handlers stay.
    /// kVVErrNone.
    VVErr clear();
    /// Merges the tree other into this one: into the child with other's
    /// symbol when there is one (level by level; items already there keep
    /// their options and selection), else as a copy of other's subtree with
    /// the options of every item of it. other is unchanged. kVVErrNone;
    /// kVVErrGeneric for null.
    VVErr merge(VVAddressItem* other);
    /// Copies the symbols and selections of this tree (not options or
    /// handlers) into *out, creating a new root there when it is null.
    /// kVVErrNone.
    VVErr copy(VVAddressItem** out) const;
    /// Looks item up in this tree: when this item's symbol differs from
    /// item's, answers kVVErrNone and writes nothing; when equal and item has
    /// no children, *found becomes this item; otherwise item's children are
    /// looked up level by level among this item's children. kVVErrNone.
    VVErr exist(VVAddressItem* item, VVAddressItem** found);

    //==========================================================================
    // Selection and handlers.

    /// Sets this item's selection (with recursive, every descendant's too);
    /// selecting also selects every ancestor, clearing leaves them as they are.
    void setSelection(bool selected, bool recursive);
    /// Sets this item's selection alone: ancestors and descendants keep theirs.
    void setOwnSelection(bool selected) noexcept { mSelection = selected; }
    /// Adds handler once. kVVErrNone.
    VVErr registerHandler(const VVObject& handler);
    /// Removes handler. kVVErrNone.
    VVErr unregisterHandler(const VVObject& handler);
    /// Sends message (with value) to every valid handler; kVVErrNone.
    VVErr iterateHandlersSendingMessage(VVSymbol message);
    VVErr iterateHandlersSendingMessage(VVSymbol message, VVValue& value);

private:
    /// The child items in list order (a snapshot).
    std::vector<VVAddressItem*> childItems() const;
    /// Unlinks child from this item's list (without deleting it).
    void unlink(VVAddressItem* child);
    /// Merges the options of other and of its descendants into the items of
    /// the same symbols in this subtree (a copy of other's).
    void mergeOptionsFrom(const VVAddressItem* other);
    /// Appends a new child item (this item as parent) and answers it.
    VVAddressItem* appendChild(VVSymbol symbol, bool selection);

    VVSymbol mSymbol;
    VVAddressItem* mParent;
    VVList mOptions;
    bool mSelection;
    VVList mHandlers;
};

/// A list search test over child entries: found is true when the item held by
/// entry has the symbol whose entry (VVSymbolBase*) is symbol.
void VVAddressItemFind(const VVValue& entry, void* symbol, bool& found);
