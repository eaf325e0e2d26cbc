/*
 * Hands out one shared address item per name, made on first lookup once the table exists; lookup
 * takes no lock itself, so callers hold the guard around it.
 */
#include "VVModularSelections.h"

#include "VVAddressItem.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVValue.h"

VVHash* VVModularSelections = nullptr;

void VVModularSelectionsCreate() {
    if (VVModularSelections == nullptr)
        VVModularSelections = new VVHash; // lives until the process ends
}

VVAddressItem* VVModularSelectionLookup(VVSymbol name) {
    if (name == kVVSymEmpty || name == kVVSym_none || VVModularSelections == nullptr)
        return nullptr;
    VVValue stored;
    // A name stored with an empty value answers null; no second item is made for it.
    if (VVModularSelections->lookup(name, stored) == kVVErrNone)
        return stored.size() > 0 ? static_cast<VVAddressItem*>(stored[0].pointer()) : nullptr;
    auto* item = new VVAddressItem(kVVSymEmpty, nullptr, false); // never freed, as the table
    if (VVModularSelections->append(name, VVValue(static_cast<void*>(item))) != kVVErrNone) {
        delete item;
        return nullptr;
    }
    return item;
}

std::unique_lock<std::recursive_mutex> VVModularSelectionGuard() {
    // Never destroyed, like the table it guards.
    static std::recursive_mutex& sMutex = *new std::recursive_mutex;
    // The lock lasts as long as the caller keeps the returned object; a thread already holding it
    // may lock again.
    return std::unique_lock<std::recursive_mutex>(sMutex);
}
