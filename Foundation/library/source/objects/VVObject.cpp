#include "VVObject.h"

#include "VVEnvironment.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// Creates an instance of className into instance; logs and throws on failure.
void instantiate(VVSymbol className, const VVValue& arguments, VVObjectBase*& instance) {
    const VVErr err = vvEnvironment ? vvEnvironment->createInstance(className, &instance, arguments)
                                    : kVVErrGeneric;
    if (err != kVVErrNone) {
        VVLogError("VVObject -- error %i instantiating %s\n", static_cast<int>(err),
                   className.c_str());
        throw VVException();
    }
}

} // namespace

VVObject::VVObject(VVSymbol className) {
    instantiate(className, VVValue(), mInstance);
}

VVObject::VVObject(VVSymbol className, const VVValue& arguments) {
    instantiate(className, arguments, mInstance);
}

VVObject::VVObject(VVObjectBase* instance) noexcept : mInstance(VVObjectBaseReference(instance)) {}

VVObject::VVObject(const VVObject& other) noexcept
    : mInstance(VVObjectBaseReference(other.mInstance)) {}

VVObject& VVObject::operator=(const VVObject& other) noexcept {
    // Reference first: other may be this handle, or hold the only other
    // reference to the instance this one releases.
    VVObjectBase* instance = VVObjectBaseReference(other.mInstance);
    // A refused release is logged by the environment; a handle can do no more.
    (void)VVObjectBaseRelease(&mInstance);
    mInstance = instance;
    return *this;
}

VVObject& VVObject::operator=(VVObject&& other) noexcept {
    if (this != &other) {
        VVObjectBase* instance = other.mInstance;
        other.mInstance = nullptr;
        // A refused release is logged by the environment; a handle can do no more.
        (void)VVObjectBaseRelease(&mInstance);
        mInstance = instance;
    }
    return *this;
}

VVObject::~VVObject() {
    // A refused release is logged by the environment; a handle can do no more.
    (void)VVObjectBaseRelease(&mInstance);
}

bool VVObject::valid() const noexcept {
    return mInstance && mInstance->isValid();
}

void VVObject::track(bool track) noexcept {
    if (valid())
        mInstance->setTrack(track);
}

VVSymbol VVObject::name() const {
    return mInstance ? mInstance->getName() : VVSymbol();
}

VVErr VVObject::attributes(VVValue& names) const {
    return mInstance ? mInstance->getAttributeNames(names) : kVVErrGeneric;
}

VVErr VVObject::messages(VVValue& names) const {
    return mInstance ? mInstance->getMessageNames(names) : kVVErrGeneric;
}

VVSymbol VVObject::attributeType(VVSymbol attributeName) const {
    return mInstance ? mInstance->getAttributeType(attributeName) : VVSymbol();
}

VVErr VVObject::send(VVSymbol name) const {
    return mInstance ? mInstance->sendMessage(name) : kVVErrGeneric;
}

VVErr VVObject::send(VVSymbol name, const VVValue& input, VVValue& output) const {
    return mInstance ? mInstance->sendMessage(name, input, output) : kVVErrGeneric;
}

VVValue VVObject::send(VVSymbol name, const VVValue& input) const {
    VVValue output;
    if (mInstance)
        // This form answers only the output, as documented.
        (void)mInstance->sendMessage(name, input, output);
    return output;
}

VVErr VVObject::registerObserverForNotifications(const VVObject& observer) const {
    return mInstance ? mInstance->registerObserverForNotifications(observer) : kVVErrGeneric;
}

VVErr VVObject::unregisterObserverForNotifications(const VVObject& observer) const {
    return mInstance ? mInstance->unregisterObserverForNotifications(observer) : kVVErrGeneric;
}

VVErr VVObject::GetRegisteredClassNames(VVValue& names) {
    return VVGetRegisteredClassNames(names);
}

VVErr VVObject::GetRegisteredClassNamesForTags(VVValue& names, const VVValue& tags) {
    return VVGetRegisteredClassNamesForTags(names, tags);
}

VVErr VVObject::GetRegisteredTags(VVValue&) {
    return kVVErrMessageNotFound;
}
