/*
 * Gives the model classes a common route to the local application's node directory and to the
 * callback objects they register there. A lookup goes from the published manager to the local
 * application to its directory, and a null on the way comes back as null, so callers need one
 * check. An address observer is made the first time it is asked to follow an address and is moved
 * by later calls. Its baton holds a bare pointer to the owner, so the owner has to stop following
 * and empty the baton before it goes away.
 */
#include "VVModelSupport.h"

#include <vector>

#include "VVAddress.h"
#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVAttribute.h"
#include "VVGlobalsCache.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObjectBase.h"

VVApplication* VVModelLocalApplication() {
    if (VVModularApplicationManager == nullptr)
        return nullptr;
    return dynamic_cast<VVApplication*>(VVModularApplicationManager->getApplicationLocal());
}

VVNodeDirectory* VVModelLocalDirectory() {
    VVApplication* application = VVModelLocalApplication();
    return application != nullptr ? application->getDirectory() : nullptr;
}

VVObject VVModelMakeCallback(VVCallbackFunction function, const VVValue& baton) {
    VVObject callback{VVSymbol("callback")};
    // An empty handle is returned as it is, without baton or function.
    VVObjectBase* instance = callback.instance();
    if (instance == nullptr)
        return callback;
    // A callback's baton takes any value A callback's function takes any pointer.
    (void)instance->setAttributeValue(kVVSym_baton, baton);
    (void)instance->setAttributeValue(kVVSym_function, VVValue(reinterpret_cast<void*>(function)));
    return callback;
}

void VVModelNotify(VVAttribute* record, const VVValue& value) {
    if (record != nullptr)
        (void)record->sendNotification(kVVSym_notify, value); // observers' answers are ignored
}

VVNode* VVModelFindNodeOf(VVNodeDirectory& directory, const VVObject& object, VVAddress hint) {
    if (object.instance() == nullptr)
        return nullptr;
    VVNode* node = nullptr;
    // The hint only saves the walk. The node found there counts only when it still holds the
    // object, since the tree may have changed after the address was noted.
    if (!hint.isEmpty() && directory.getVVNode(hint, &node) == kVVErrNone && node != nullptr &&
        node->getObject() == object)
        return node;
    // An explicit stack replaces recursion, so a deep tree does not use up the call stack.
    std::vector<VVNode*> pending{directory.getRoot()};
    while (!pending.empty()) {
        VVNode* current = pending.back();
        pending.pop_back();
        if (current == nullptr)
            continue;
        if (current->getObject() == object)
            return current;
        const auto& children = current->getChildNodes();
        // Pushed last to first, so that the first child is popped next: with children A and B, A
        // and all below it are visited before B.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}

VVAddress VVModelAddressOf(const VVValue& value) {
    if (value.empty() || value[0].type() != kVVDataTypeSymbol)
        return kVVAdrsEmpty;
    return VVAddress(value[0].symbol());
}

VVObjectBase* VVModelObjectAt(VVAddress address, VVSymbol className, VVSymbol otherClassName) {
    VVNodeDirectory* directory = VVModelLocalDirectory();
    VVNode* node = nullptr;
    if (directory == nullptr || address.isEmpty() ||
        directory->getVVNode(address, &node) != kVVErrNone || node == nullptr)
        return nullptr;
    const VVObject& object = node->getObject();
    // A placeholder node, registered without an object, is no match.
    if (!object.valid())
        return nullptr;
    const VVSymbol name = object.name();
    return name == className || name == otherClassName ? object.instance() : nullptr;
}

VVObjectBase* VVModelNotifiedObject(const VVValue& data, VVSymbol className,
                                    VVSymbol otherClassName, int& flag) {
    // Three elements are enough, because the observer in the fourth place is not read.
    if (data.size() < 3 || data[1].type() != kVVDataTypePointer || data[1].pointer() == nullptr)
        return nullptr;
    // Written before the object is checked, so flag can change even when the result is null.
    // Callers have to test the result first.
    flag = data[2].as<std::int8_t>();
    const VVObject& object = static_cast<VVNode*>(data[1].pointer())->getObject();
    if (!object.valid())
        return nullptr;
    const VVSymbol name = object.name();
    return name == className || name == otherClassName ? object.instance() : nullptr;
}

void VVModelFollowAddress(VVObject& observer, VVCallbackFunction function, void* owner,
                          VVAddress from, VVAddress to) {
    // Made once and then reused, so function and owner count only in the call that finds no valid
    // observer.
    if (!observer.valid())
        observer = VVModelMakeCallback(function, VVValue(owner));
    VVNodeDirectory* directory = VVModelLocalDirectory();
    if (directory == nullptr)
        return;
    // The old address is left before the new one is joined. With from equal to to, the other order
    // could undo the registration just made.
    if (!from.isEmpty())
        // An observer not registered there is fine.
        (void)directory->removeObserverForNotifications(from, observer);
    // The directory takes any address to observe.
    (void)directory->addObserverForNotifications(to, observer, 0);
}

void VVModelStopFollowing(const VVObject& observer, VVAddress address) {
    VVNodeDirectory* directory = VVModelLocalDirectory();
    if (directory != nullptr && observer.valid() && !address.isEmpty())
        // An observer not registered there is fine.
        (void)directory->removeObserverForNotifications(address, observer);
}

void VVModelDetachCallback(const VVObject& callback) {
    // Other holders may keep the callback object longer than its owner lives. The null pointer is
    // what the callback functions test before they use the baton.
    if (callback.instance() != nullptr)
        // A callback's baton takes any value.
        (void)callback.instance()->setAttributeValue(kVVSym_baton,
                                                     VVValue(static_cast<void*>(nullptr)));
}

bool VVModelFlagOf(const VVValue& value) {
    if (value.empty())
        return false;
    const VVElement& first = value[0];
    if (first.type() == kVVDataTypeBoolean)
        return first.as<std::int32_t>() != 0;
    // Reading as an integer drops the fraction: -0.9 becomes 0 and so false, 2.7 becomes 2 and so
    // true.
    return first.isNumerical() && first.as<std::int64_t>() != 0;
}

VVObject VVModelMakeSignal() {
    try {
        return VVObject(kVVSym_audiosignal, VVValue(1));
    } catch (const VVException&) {
        // The empty handle lets the owner be built without audio. Its cast to a signal pointer
        // then gives null, which process tests first.
        return VVObject();
    }
}
