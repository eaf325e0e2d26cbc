// The explorer's side of a named selection: joining it, recording each
// result in it, selecting by name or mask, and reporting the flags of the
// last list. Items are read and changed under the library's selection guard
// (shared with every other explorer on the selection), inside the
// explorer's own lock; handlers and callbacks are told with neither held.

#include <cmath>

#include "VVAddressItem.h"
#include "VVCallback.h"
#include "VVExplorer.h"
#include "VVExplorerNames.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVModularSelections.h"

namespace {

// Runs through the "function" attribute that makeHandler sets. The baton's first element must be
// the explorer pointer stored there, so an empty baton, another type or null is refused before the
// cast.
VVErr refreshExplorer(const VVValue& baton, const VVValue&) {
    if (baton.empty() || baton[0].type() != kVVDataTypePointer || baton[0].pointer() == nullptr)
        return kVVErrGeneric;
    auto* explorer = static_cast<VVExplorer*>(baton[0].pointer());
    const VVObjectInUse use(*explorer); // refused once the explorer is being freed
    if (!use)
        return kVVErrGeneric;
    return explorer->SelectionRefresh();
}

/// The selection's handler for explorer: a "callback" answering
/// "SelectionRefresh". The selection holds it, not the explorer, so that
/// the host's release frees the explorer.
VVObject makeHandler(VVExplorer* explorer) {
    // An invalid object is the one failure answer, whether the class cannot be made or an
    // attribute is refused. setNamespace then joins the selection without a handler and tries
    // again the next time it joins one.
    VVObject handler;
    try {
        handler = VVObject(VVExplorerNames::callbackClass());
    } catch (const VVException&) {
        return VVObject();
    }
    VVObjectBase* instance = handler.instance();
    if (instance->setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(explorer))) !=
            kVVErrNone ||
        instance->setAttributeValue(
            kVVSym_function, VVValue(reinterpret_cast<void*>(&refreshExplorer))) != kVVErrNone ||
        instance->setAttributeValue(kVVSym_notification, VVValue(kVVSym_SelectionRefresh)) !=
            kVVErrNone)
        return VVObject();
    return handler;
}

/// A mask element: 1 selects (floats truncated, a boolean by its value).
bool maskFlag(const VVElement& element) {
    if (element.type() == kVVDataTypeBoolean)
        return element.as<int>() != 0;
    // Among numbers only 1 selects, it is not a test for non-zero: 1.9 truncates to 1 and selects,
    // while 0.9 and 2.0 do not.
    if (element.type() == kVVDataTypeFloat32 || element.type() == kVVDataTypeFloat64)
        return std::trunc(element.as<double>()) == 1.0;
    return element.isNumerical() && element.as<std::int64_t>() == 1;
}

} // namespace

// Leaves the old selection, looks up the new one, swaps the fields, then joins. The explorer's
// lock covers just the reads and writes of the fields, so handlers are registered and unregistered
// without it.
VVErr VVExplorer::setNamespace(const VVValue& value) {
    VVAddressItem* previous = nullptr;
    {
        std::scoped_lock lock(mMutex);
        previous = mSelection;
    }
    // The same handler object is reused for the next selection; left registered here, it would go
    // on refreshing this explorer for a selection it no longer uses.
    if (previous != nullptr && mSelectionHandler.valid())
        (void)previous->unregisterHandler(mSelectionHandler); // always kVVErrNone
    const VVSymbol name =
        !value.empty() && value[0].type() == kVVDataTypeSymbol ? value[0].symbol() : kVVSymEmpty;
    // Stays null for "none" or the empty symbol, which leaves the explorer without a selection and
    // still answers kVVErrNone.
    VVAddressItem* selection = nullptr;
    if (VVExplorerNamesSelection(name)) {
        const auto guard = VVModularSelectionGuard();
        selection = VVModularSelectionLookup(name);
    }
    {
        // These change together under the lock: mHasSelection is true just when mSelection is
        // non-null, which lets other methods test the flag alone before following the pointer.
        std::scoped_lock lock(mMutex);
        mNamespace = name;
        mSelection = selection;
        mHasSelection = selection != nullptr;
        mLastResultMirrorsTable = false;
    }
    if (selection != nullptr) {
        if (!mSelectionHandler.valid())
            mSelectionHandler = makeHandler(this);
        if (mSelectionHandler.valid())
            (void)selection->registerHandler(mSelectionHandler); // always kVVErrNone
    }
    return kVVErrNone;
}

// Finds the item for one element of a result list, or null; it never adds one. Callers hold the
// selection guard, for the lookup and for as long as they use the item.
VVAddressItem* VVExplorer::itemOf(VVAddressItem* root, const VVElement& element,
                                  bool byName) const {
    const bool isSymbol = element.type() == kVVDataTypeSymbol;
    const VVAddress address = isSymbol ? VVAddress(element.symbol()) : kVVAdrsEmpty;
    VVAddressItem* item = nullptr;
    if (mOutput == kVVSym_children) {
        // A child name without instance: its item is the empty instance; the
        // name item above it holds every instance of that name.
        if (root->find(mAddress.appendAddress(address), &item) != kVVErrNone || item == nullptr)
            return nullptr;
        return item->getParent();
    }
    if (mOutput == kVVSym_brothers) {
        const VVSymbol instance = isSymbol ? element.symbol() : kVVSymEmpty;
        return root->find(mAddress.appendInstance(instance), &item) == kVVErrNone ? item : nullptr;
    }
    // By name, an absolute address is looked up as given. Otherwise, as for masks and selectEvery,
    // the element is always taken below mAddress.
    const VVAddress target = byName && address.getType() == kVVAddressAbsolute
                                 ? address
                                 : mAddress.appendAddress(address);
    return root->find(target, &item) == kVVErrNone ? item : nullptr;
}

// The caller must have checked mHasSelection, since mSelection is followed untested. The item for
// mAddress is found or made first, then one for each element of the list.
void VVExplorer::recordResult(const VVValue& list) {
    const auto guard = VVModularSelectionGuard();
    VVAddressItem* item = nullptr;
    const VVErr found = mSelection->find(mAddress, &item);
    if (found == kVVErrValueNotFound) {
        if (mSelection->append(mAddress, &item) != kVVErrNone || item == nullptr)
            return;
        item->setSelection(true, true);
    } else if (found != kVVErrNone || item == nullptr) {
        return;
    }
    // Brothers are recorded beside the explored item, so the work moves up to its parent; an item
    // without a parent records nothing.
    if (mOutput == kVVSym_brothers && (item = item->getParent()) == nullptr)
        return;
    for (const VVElement& element : list) {
        const VVAddress address =
            element.type() == kVVDataTypeSymbol ? VVAddress(element.symbol()) : kVVAdrsEmpty;
        VVAddressItem* recorded = nullptr;
        const VVErr answer = item->find(address, &recorded);
        if (answer == kVVErrValueNotFound) {
            // A new item starts selected. One found keeps its flag, so exploring again does not
            // undo an earlier choice.
            if (item->append(address, &recorded) == kVVErrNone && recorded != nullptr)
                recorded->setSelection(true, true);
        } else if (answer == kVVErrNone && recorded != nullptr) {
            (void)recorded->getOptions()->appendUnique(VVValue(kVVSymEmpty)); // present: kept
        }
    }
}

// Call with the explorer's lock held: it only gathers the flags, and the caller sends them after
// unlocking. Without a selection, hasReport stays as it was.
void VVExplorer::fillSelectionReport(VVExplorerOutgoing& outgoing) const {
    if (!mHasSelection)
        return;
    const auto guard = VVModularSelectionGuard();
    outgoing.report.clear();
    // An element without an item adds no flag: three elements, one of them unrecorded, give two
    // flags.
    for (const VVElement& element : *mLastResult)
        if (VVAddressItem* item = itemOf(mSelection, element, true))
            outgoing.report.append(item->getSelection());
    outgoing.hasReport = true;
    outgoing.selectionCallback = mSelectionCallback;
}

VVErr VVExplorer::returnSelectionBack() {
    const VVSelfReference self(*this); // the selection callback may release us
    VVExplorerOutgoing outgoing;
    {
        std::scoped_lock lock(mMutex);
        if (!mHasSelection)
            return kVVErrGeneric;
        fillSelectionReport(outgoing);
    }
    VVErr answer = kVVErrNone;
    send(outgoing, &answer);
    return answer;
}

VVErr VVExplorer::SelectionRefresh() {
    return returnSelectionBack();
}

// Takes a name with an optional flag, or a mask over the last list. The explorer's own report is
// not sent here: it comes back through its handler, like those of the others.
VVErr VVExplorer::Select(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this); // the handlers' reports may release us
    VVAddressItem* selection = nullptr;
    {
        std::scoped_lock lock(mMutex);
        if (!mHasSelection || input.empty())
            return kVVErrGeneric;
        // Copied under the lock because the handlers are told after it is released, when
        // setNamespace may already have changed mSelection.
        selection = mSelection;
        const auto guard = VVModularSelectionGuard();
        const VVElement& first = input[0];
        VVInt32 number = 0;
        if (first.type() == kVVDataTypeSymbol) {
            // Exactly one element after the name sets the flag, and 0 or a value that is not a
            // whole number deselects. Any other count toggles the item.
            VVAddressItem* item = itemOf(selection, first, true);
            if (item == nullptr)
                return kVVErrGeneric;
            // Pd sends the flag as a float64: a whole 1.0 selects as 1 does.
            const bool flag = input.size() == 2
                                  ? VVElementAsWholeInt32(input[1], number) && number != 0
                                  : !item->getSelection();
            item->setSelection(flag, true);
        } else if (VVElementAsWholeInt32(first, number)) {
            const VVValue& last = *mLastResult;
            // The mask goes by position, so a wrong length is refused before an item changes. With
            // a last list of a, b and c, the mask 1 0 1 selects a and c and deselects b.
            if (input.size() != last.size())
                return kVVErrGeneric;
            for (std::size_t i = 0; i < last.size(); ++i)
                if (VVAddressItem* item = itemOf(selection, last[i], false))
                    item->setSelection(maskFlag(input[i]), true);
        } else {
            return kVVErrGeneric;
        }
    }
    (void)selection->iterateHandlersSendingMessage(kVVSym_SelectionRefresh); // always kVVErrNone
    return kVVErrNone;
}

// Changes just the items of the last list, not the whole selection, and tells the handlers once
// after the loop rather than for each item.
VVErr VVExplorer::selectEvery(bool flag) {
    const VVSelfReference self(*this); // the handlers' reports may release us
    VVAddressItem* selection = nullptr;
    {
        std::scoped_lock lock(mMutex);
        if (!mHasSelection)
            return kVVErrGeneric;
        selection = mSelection;
        const auto guard = VVModularSelectionGuard();
        for (const VVElement& element : *mLastResult)
            if (VVAddressItem* item = itemOf(selection, element, false))
                item->setSelection(flag, true);
    }
    (void)selection->iterateHandlersSendingMessage(kVVSym_SelectionRefresh); // always kVVErrNone
    return kVVErrNone;
}

VVErr VVExplorer::SelectAll(const VVValue&, VVValue&) {
    return selectEvery(true);
}

VVErr VVExplorer::SelectNone(const VVValue&, VVValue&) {
    return selectEvery(false);
}

// Takes the lock for callers that do not hold it, and tells no handler. Without a selection it
// does nothing and still answers kVVErrNone.
VVErr VVExplorer::SelectionClear() {
    std::scoped_lock lock(mMutex);
    clearSelectionLocked();
    return kVVErrNone;
}

// The caller holds mMutex; the guard is taken inside it, the same order as in Select and
// selectEvery. Taking them the other way round could deadlock.
void VVExplorer::clearSelectionLocked() {
    if (!mHasSelection)
        return;
    const auto guard = VVModularSelectionGuard();
    // At the root the whole selection is cleared; elsewhere only the item at mAddress is, and if
    // nothing was recorded there, nothing happens.
    if (mAddress.isEmpty() || mAddress == kVVAdrsRoot) {
        (void)mSelection->clear(); // always kVVErrNone
        return;
    }
    VVAddressItem* item = nullptr;
    if (mSelection->find(mAddress, &item) == kVVErrNone && item != nullptr)
        (void)item->clear(); // always kVVErrNone
}
