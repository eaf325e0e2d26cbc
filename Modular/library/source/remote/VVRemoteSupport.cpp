/*
 * Helpers that read addresses, flags and booleans from values, translate names, find directories
 * and build callback objects for the remote classes. They keep no state of their own: application
 * lookups start from the published manager and answer null, or the name unchanged, while there is
 * none. A callback carries its owner as a raw pointer in its baton, so an owner has to detach the
 * callback before it goes away.
 */
#include "VVRemoteSupport.h"

#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVNodeDirectory.h"

namespace {

const VVSymbol kCallbackClass("callback");

/// name looked up in table: the stored symbol, the empty symbol for a
/// stored value that is not one, name itself when absent.
VVSymbol translate(VVHash& table, VVSymbol name) {
    if (table.isEmpty())
        return name; // the common case, and a send's hot path: no lookup
    VVValue stored;
    if (table.lookup(name, stored) != kVVErrNone)
        return name;
    return stored.empty() ? kVVSymEmpty : stored[0].symbol();
}

} // namespace

VVAddress VVRemoteAddressOf(const VVValue& value) {
    if (value.empty() || value[0].type() != kVVDataTypeSymbol)
        return kVVAdrsEmpty;
    return VVAddress(value[0].symbol().c_str());
}

std::int8_t VVRemoteFlagOf(const VVValue& value, std::size_t index) {
    // The index is tested before the element is read, so a short value gives 0 and not a read past
    // its end.
    if (index >= value.size() || !value[index].isNumerical())
        return 0;
    return value[index].as<std::int8_t>();
}

bool VVRemoteBooleanOf(const VVValue& value) {
    if (value.empty())
        return false;
    const VVElement& first = value[0];
    if (first.type() == kVVDataTypeBoolean)
        return static_cast<bool>(first);
    // Truncation comes first: 0.5 becomes 0 and reads false, while -1 reads true.
    return first.isNumerical() && first.as<std::int64_t>() != 0;
}

VVApplication* VVRemoteLocalApplication() {
    if (VVModularApplicationManager == nullptr)
        return nullptr;
    // The cast gives null both when there is no local application and when the object is of
    // another class, so callers test only for null.
    return dynamic_cast<VVApplication*>(VVModularApplicationManager->getApplicationLocal());
}

VVSymbol VVRemoteToFrameworkName(VVSymbol applicationName, VVApplication* local) {
    return local != nullptr ? translate(local->getAppNameTable(), applicationName)
                            : applicationName;
}

VVSymbol VVRemoteToFrameworkName(VVSymbol applicationName) {
    VVApplication* local = VVRemoteLocalApplication();
    return local != nullptr ? translate(local->getAppNameTable(), applicationName)
                            : applicationName;
}

VVSymbol VVRemoteToApplicationName(VVSymbol frameworkName) {
    VVApplication* local = VVRemoteLocalApplication();
    return local != nullptr ? translate(local->getVVNameTable(), frameworkName) : frameworkName;
}

VVNodeDirectory* VVRemoteDirectoryOf(VVAddress address) {
    if (VVModularApplicationManager == nullptr)
        return nullptr;
    return VVModularApplicationManager->findApplicationDirectoryFrom(address);
}

VVNodeDirectory* VVRemoteLiveDirectory(VVNodeDirectory* directory, std::uint64_t serial) {
    if (directory == nullptr || VVModularApplicationManager == nullptr)
        return nullptr;
    VVValue names;
    if (VVModularApplicationManager->getApplicationNames(names) != kVVErrNone)
        return nullptr;
    // The pointer is only compared until a held directory matches it, as it may be dangling. The
    // serial then tells apart a new directory made at the same address: registered with serial 7,
    // found with serial 9, the answer is null.
    for (const VVElement& name : names)
        if (VVModularApplicationManager->findApplicationDirectory(name.symbol()) == directory)
            return directory->getSerial() == serial ? directory : nullptr;
    return nullptr;
}

VVObject VVRemoteMakeCallback(VVCallbackFunction function, const VVValue& baton) {
    VVObject callback;
    try {
        callback = VVObject(kCallbackClass);
    } catch (const VVException&) {
        return VVObject();
    }
    VVObjectBase* instance = callback.instance();
    if (instance == nullptr)
        return callback;
    // A fresh callback accepts both: its setters only store.
    (void)instance->setAttributeValue(kVVSym_baton, baton);
    (void)instance->setAttributeValue(kVVSym_function,
                                      VVValue(reinterpret_cast<void*>(function)));
    return callback;
}

// The function stays set; only the owner is removed. VVRemoteOwnerOf then gives null for a
// callback that someone else still holds.
void VVRemoteDetachCallback(const VVObject& callback) {
    if (callback.instance() != nullptr)
        (void)callback.instance()->setAttributeValue(kVVSym_baton,
                                                     VVValue(static_cast<void*>(nullptr)));
}
