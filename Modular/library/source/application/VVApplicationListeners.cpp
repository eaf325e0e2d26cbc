// The application's listeners of distant applications: directory listeners
// (nodes created and destroyed below an address) and attribute listeners
// (changes of one attribute of the objects at an address), each reporting
// through a protocol callback.
#include <cstring>
#include <mutex>
#include <string>

#include "VVApplication.h"
#include "VVAttribute.h"
#include "VVCallback.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVProtocol.h"
#include "VVRemoteAccess.h"

namespace {

const VVSymbol& callbackName() {
    static const VVSymbol sName("callback");
    return sName;
}

/// The requesting application and the address of a listener message whose
/// first element is at index first.
struct ListenerInput {
    VVSymbol application;
    VVAddress address;

    ListenerInput(const VVValue& input, std::size_t first) {
        application = first < input.size() ? input[first].symbol() : kVVSymEmpty;
        address = first + 1 < input.size() && input[first + 1].type() == kVVDataTypeSymbol
                      ? VVAddress(input[first + 1].symbol().c_str())
                      : kVVAdrsEmpty;
    }
    /// "<length>:<application><><address>": the length of the name comes
    /// first, so that a name holding "<>" cannot make two listeners' keys
    /// the same.
    VVSymbol key() const {
        const char* name = application.c_str();
        std::string text = std::to_string(std::strlen(name));
        text += ':';
        text += name;
        text += "<>";
        text += address.c_str();
        return VVSymbol(text.c_str());
    }
};

VVObject makeCallback(const VVValue& baton, VVCallbackFunction function) {
    VVObject callback(callbackName());
    // A callback's baton takes any value.
    (void)callback.instance()->setAttributeValue(kVVSym_baton, baton);
    // A callback's function takes any pointer.
    (void)callback.instance()->setAttributeValue(kVVSym_function,
                                                 VVValue(reinterpret_cast<void*>(function)));
    return callback;
}

bool hasWildcard(VVAddress address) {
    return std::strchr(address.c_str(), '*') != nullptr;
}

} // namespace

VVErr VVApplication::AddDirectoryListener(const VVValue& input, VVValue&) {
    const ListenerInput listener(input, 1);
    const VVSymbol key = listener.key();
    std::scoped_lock lock(mDirectoryMutex);
    VVValue stored;
    if (mDirectoryListeners.lookup(key, stored) == kVVErrNone)
        return kVVErrGeneric;
    const VVObject callback = makeCallback(input, &VVProtocolDirectoryCallback);
    const VVErr err = mDirectory->addObserverForNotifications(listener.address, callback, -1);
    if (err != kVVErrNone)
        return err;
    return mDirectoryListeners.append(key, VVValue(callback));
}

VVErr VVApplication::RemoveDirectoryListener(const VVValue& input, VVValue&) {
    const ListenerInput listener(input, 0);
    const VVSymbol key = listener.key();
    std::scoped_lock lock(mDirectoryMutex);
    VVValue stored;
    if (mDirectoryListeners.lookup(key, stored) != kVVErrNone || stored.empty())
        return kVVErrGeneric;
    const VVErr err = mDirectory->removeObserverForNotifications(listener.address,
                                                                 static_cast<VVObject>(stored[0]));
    (void)mDirectoryListeners.remove(key); // always kVVErrNone; an absent entry is fine
    return err;
}

VVErr VVApplication::AddAttributeListener(const VVValue& input, VVValue&) {
    const ListenerInput listener(input, 1);
    const VVSymbol key = listener.key();
    const VVSymbol attribute = listener.address.getAttribute();
    std::scoped_lock lock(mDirectoryMutex);
    VVValue stored;
    if (mAttributeListeners.lookup(key, stored) == kVVErrNone)
        return kVVErrNone;
    VVList found;
    VVNode* first = nullptr;
    if (mDirectory->Lookup(listener.address, found, &first) != kVVErrNone)
        return kVVErrNone;
    VVValue nodes;
    if (const VVErr err = found.assignToValue(nodes); err != kVVErrNone)
        return err;
    const bool perNode = hasWildcard(listener.address);
    // Pairs [callback, observed object]: the listener is removed from the
    // objects it observes, whatever the namespace holds by then.
    VVValue observed;
    for (const VVElement& item : nodes) {
        auto* node = static_cast<VVNode*>(item.pointer());
        const VVObject object = node ? node->getObject() : VVObject();
        VVAttribute* record = nullptr;
        if (!object.valid() ||
            !VVRemoteAccess::isReadableAttribute(*object.instance(), attribute) ||
            object.instance()->findAttribute(attribute, &record) != kVVErrNone)
            continue;
        VVValue baton(input);
        if (perNode && baton.size() > 2) {
            VVAddress nodeAddress;
            (void)node->getAddress(nodeAddress); // always kVVErrNone
            baton[2] = VVSymbol(nodeAddress.appendAttribute(attribute));
        }
        const VVObject callback = makeCallback(baton, &VVProtocolAttributeCallback);
        if (record->registerObserverForNotifications(callback) != kVVErrNone)
            continue;
        observed.push_back(callback);
        observed.push_back(object);
    }
    return mAttributeListeners.append(key, observed);
}

VVErr VVApplication::RemoveAttributeListener(const VVValue& input, VVValue&) {
    const ListenerInput listener(input, 0);
    const VVSymbol key = listener.key();
    const VVSymbol attribute = listener.address.getAttribute();
    std::scoped_lock lock(mDirectoryMutex);
    VVValue observed;
    if (mAttributeListeners.lookup(key, observed) != kVVErrNone)
        return kVVErrGeneric;
    VVList found;
    VVNode* first = nullptr;
    if (mDirectory->Lookup(listener.address, found, &first) != kVVErrNone)
        return kVVErrGeneric;
    for (std::size_t i = 0; i + 1 < observed.size(); i += 2) {
        const VVObject callback = static_cast<VVObject>(observed[i]);
        VVObjectBase* object = observed[i + 1].object();
        VVAttribute* record = nullptr;
        if (object != nullptr && object->findAttribute(attribute, &record) == kVVErrNone)
            (void)record->unregisterObserverForNotifications(callback);
    }
    return mAttributeListeners.remove(key);
}
