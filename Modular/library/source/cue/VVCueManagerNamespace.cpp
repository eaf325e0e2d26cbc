// The cue manager's namespace selection: the named or own selection, and
// the messages that select, unselect and grab parts of it.
#include <vector>

#include "VVAddressItem.h"
#include "VVApplicationManager.h"
#include "VVCueKeys.h"
#include "VVCueManager.h"
#include "VVCueTargets.h"
#include "VVModularSelections.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"

namespace {

/// The names of the applications the manager knows, in its order.
VVValue applicationNames() {
    VVValue names;
    if (VVModularApplicationManager != nullptr)
        (void)VVModularApplicationManager->getApplicationNames(names); // none: empty
    return names;
}

/// Drops from the tree below item the items whose node below node is gone
/// (a name item left without instances goes too), so that the item does not
/// keep every node the namespace ever had. Walked with a list of pending
/// pairs: a deep tree costs no stack.
void dropGoneItems(VVAddressItem& item, const VVNode& node) {
    struct Step {
        VVAddressItem* item;
        const VVNode* node;
    };
    std::vector<Step> pending{Step{&item, &node}};
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        for (VVAddressItem* nameItem : VVCueChildItems(*step.item)) {
            for (VVAddressItem* instanceItem : VVCueChildItems(*nameItem)) {
                const VVNode* child =
                    step.node->findChild(nameItem->getSymbol(), instanceItem->getSymbol());
                if (child == nullptr)
                    (void)nameItem->destroy(instanceItem); // a child of it: always found
                else
                    pending.push_back(Step{instanceItem, child});
            }
            if (nameItem->getSize() == 0)
                (void)step.item->destroy(nameItem);
        }
    }
}

} // namespace

void VVCueManager::refreshOwnItem() {
    if (VVModularApplicationManager == nullptr)
        return;
    const VVValue names = applicationNames();
    VVAddressItem& own = *mOwnItem;
    if (names.size() == 1) {
        VVNodeDirectory* directory = VVModularApplicationManager->findApplicationDirectory(names[0]);
        if (directory == nullptr)
            return;
        dropGoneItems(own, *directory->getRoot());
        (void)directory->fillAddressItem(&own, kVVAdrsRoot); // the root always has a node
        return;
    }
    // One branch per application: "name" then its empty instance, the
    // application's namespace below that. Branches of applications that are
    // gone, and what no longer stands below the others, go.
    for (VVAddressItem* nameItem : VVCueChildItems(own)) {
        VVNodeDirectory* directory =
            VVModularApplicationManager->findApplicationDirectory(nameItem->getSymbol());
        VVAddressItem* branch = nameItem->getItem(kVVSymEmpty);
        if (directory == nullptr || branch == nullptr || nameItem->getSize() != 1) {
            (void)own.destroy(nameItem);
            continue;
        }
        dropGoneItems(*branch, *directory->getRoot());
    }
    for (const VVElement& name : names) {
        VVNodeDirectory* directory = VVModularApplicationManager->findApplicationDirectory(name);
        VVAddressItem* branch = nullptr;
        if (directory == nullptr ||
            own.append(VVAddress(name.symbol().c_str()), &branch) != kVVErrNone || branch == nullptr)
            continue;
        (void)directory->fillAddressItem(branch, kVVAdrsRoot);
    }
}

VVAddressItem* VVCueManager::getNamespace() {
    if (VVAddressItem* named = VVModularSelectionLookup(mNamespace))
        return named;
    refreshOwnItem();
    return mOwnItem.get();
}

VVErr VVCueManager::selectAddresses(const VVValue& input, bool selected) {
    const VVCueKeys& k = VVCueKey();
    VVAddressItem* item = getNamespace();
    const bool severalApplications = applicationNames().size() >= 2;
    VVSymbol localName = kVVSymEmpty;
    if (severalApplications && VVModularApplicationManager != nullptr) {
        VVValue local;
        if (VVModularApplicationManager->getApplicationLocalName(local) == kVVErrNone &&
            !local.empty())
            localName = local[0].symbol();
    }
    for (const VVElement& element : input) {
        if (element.type() != kVVDataTypeSymbol)
            continue;
        VVAddress address(element.symbol().c_str());
        if (address.getType() == kVVAddressRelative)
            address = mAddress.appendAddress(address);
        if (severalApplications && address.getDirectory() == kVVSymEmpty)
            address = VVAddress::edit(localName, address.getParent(), address.getName(),
                                      address.getInstance(), kVVSymEmpty);
        if (address.getParent().isEmpty()) {
            item->setSelection(selected, true);
            continue;
        }
        VVAddressItem* found = nullptr;
        if (item->find(address, &found) == kVVErrNone)
            found->setSelection(selected, true);
    }
    return item->iterateHandlersSendingMessage(k.selectionRefresh);
}

VVErr VVCueManager::NamespaceSelect(const VVValue& input, VVValue&) {
    return selectAddresses(input, true);
}

VVErr VVCueManager::NamespaceUnselect(const VVValue& input, VVValue&) {
    return selectAddresses(input, false);
}

VVErr VVCueManager::NamespaceGrab(const VVValue& input, VVValue&) {
    if (input.size() == 1 && mList.resolve(input[0], false) != kVVErrNone)
        return kVVErrGeneric;
    if (mList.selectCurrent() != kVVErrNone || !mList.currentItem().valid())
        return kVVErrGeneric;
    VVAddressItem* item = getNamespace();
    VVValue output;
    // The cue's Select always answers kVVErrNone.
    (void)mList.currentItem().send(VVCueKey().select, VVValue(static_cast<void*>(item)), output);
    return item->iterateHandlersSendingMessage(VVCueKey().selectionRefresh);
}
