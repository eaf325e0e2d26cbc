/*
 * Keeps descriptive data (tags, a priority and a description) as attributes of an object that the
 * class registry can create by name. Each setter stores its value first and then calls
 * notifyObservers, so an observer reading the attribute back finds the new value.
 */
#include "VVNodeInfo.h"

#include "VVAttribute.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"

VVErr VVNodeInfo::registerClass() {
    return VVClassRegister(kVVSym_NodeInfo, "node info", &VVNodeInfo::instantiate);
}

VVObjectBase* VVNodeInfo::instantiate(VVSymbol, VVValue arguments) {
    return new VVNodeInfo(arguments);
}

VVNodeInfo::VVNodeInfo(const VVValue& arguments)
    : VVObjectBase(arguments), mTags(kVVSym_none), mDescription(kVVSym_none) {
    checkSetUp(registerAttribute(kVVSym_tags, kVVDataTypeValue, &mTags, &VVNodeInfo::setTags));
    checkSetUp(
        registerAttribute(kVVSym_priority, kVVDataTypeInt32, &mPriority, &VVNodeInfo::setPriority));
    checkSetUp(registerAttribute(kVVSym_description, kVVDataTypeSymbol, &mDescription,
                                 &VVNodeInfo::setDescription));
}

VVNodeInfo::~VVNodeInfo() = default;

VVErr VVNodeInfo::setTags(const VVValue& value) {
    mTags = value;
    return notifyObservers(kVVSym_tags, value);
}

VVErr VVNodeInfo::setPriority(const VVValue& value) {
    // An empty value resets the priority to 0; otherwise only the first element counts, so (5, 9)
    // gives 5.
    mPriority = value.empty() ? 0 : value[0].as<std::int32_t>();
    return notifyObservers(kVVSym_priority, value);
}

VVErr VVNodeInfo::setDescription(const VVValue& value) {
    mDescription = value.empty() ? kVVSymEmpty : value[0].symbol();
    return notifyObservers(kVVSym_description, value);
}

VVErr VVNodeInfo::notifyObservers(VVSymbol attribute, const VVValue& value) {
    VVAttribute* record = nullptr;
    // A failed lookup leaves nothing to notify, and the setter still answers kVVErrNone.
    if (findAttribute(attribute, &record) == kVVErrNone)
        (void)record->sendNotification(kVVSym_notify, value); // observers' answers are ignored
    return kVVErrNone;
}
