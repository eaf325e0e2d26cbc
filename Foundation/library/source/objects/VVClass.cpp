/*
 * Keeps one registered class's name, tags and instantiation function, and makes instances through
 * that function.
 */
#include "VVClass.h"

#include "VVObjectBaseTables.h"

VVClass::VVClass(VVSymbol name, const VVValue& tags, VVInstantiationFunction function)
    : mName(name), mTags(tags), mFunction(function) {}

VVClass::~VVClass() = default;

VVErr VVClass::createInstance(VVObjectBase** object, const VVValue& arguments) {
    if (!mFunction || !object)
        return kVVErrGeneric;
    // When the function throws, the assignment never happens and *object keeps its old value; a
    // null result still returns kVVErrNone.
    try {
        *object = mFunction(mName, arguments);
    } catch (...) {
        // A class's constructor must not take the registry down with it.
        VVLogError("Exception thrown trying to create VVClass %s\n", mName.c_str());
        return kVVErrAllocFailed;
    }
    return kVVErrNone;
}

void VVClass::keepTables(const std::shared_ptr<VVRecordTable>& tables) {
    // Skips the store when these tables are already kept.
    if (mTables.load(std::memory_order_acquire) != tables)
        mTables.store(tables, std::memory_order_release);
}

// Deletes at once, without consulting the reference count.
VVErr VVClass::releaseInstance(VVObjectBase* object) {
    delete object;
    return kVVErrNone;
}
