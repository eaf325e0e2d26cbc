#include "VVCallback.h"

#include "VVEnvironment.h"
#include "VVGlobalsCache.h"

namespace {

const VVSymbol& callbackName() {
    static const VVSymbol sName("callback");
    return sName;
}

/// The baton of a callback that never had one. Never destroyed: callbacks
/// may still be notified while the library's statics go away.
const VVValue& emptyBaton() {
    static const VVValue& sBaton = *new VVValue;
    return sBaton;
}

} // namespace

VVErr VVCallback::registerClass() {
    return VVClassRegister(callbackName(), "system", &VVCallback::instantiate);
}

VVObjectBase* VVCallback::instantiate(VVSymbol, VVValue arguments) {
    return new VVCallback(arguments);
}

VVCallback::VVCallback(const VVValue& arguments)
    : VVObjectBase(arguments), mNotification(kVVSym_notify) {
    checkSetUp(registerAttribute(kVVSym_function, kVVDataTypePointer, &mFunction));
    checkSetUp(hideAttribute(kVVSym_function));
    checkSetUp(registerAttribute(kVVSym_baton, kVVDataTypeValue, nullptr,
                                 VVAttributeGetter(&VVCallback::readBaton),
                                 VVAttributeSetter(&VVCallback::setBaton)));
    checkSetUp(hideAttribute(kVVSym_baton));
    checkSetUp(registerAttribute(kVVSym_notification, kVVDataTypeSymbol, &mNotification,
                                 &VVCallback::setNotification));
    checkSetUp(hideAttribute(kVVSym_notification));
    checkSetUp(registerMessage(mNotification, &VVCallback::notify));
}

VVCallback::~VVCallback() {
    mFunction = nullptr;
    mBaton.reset();
}

const VVValue& VVCallback::getBaton() const noexcept {
    return mBaton ? *mBaton : emptyBaton();
}

VVErr VVCallback::readBaton(VVValue& value) {
    value = getBaton();
    return kVVErrNone;
}

VVCallbackFunction VVCallback::getFunction() const noexcept {
    // The attribute stores the function as a pointer element; POSIX makes the
    // round trip between data and function pointers exact.
    return reinterpret_cast<VVCallbackFunction>(mFunction);
}

VVErr VVCallback::notify(const VVValue& data, VVValue&) {
    // The function reads the baton it is handed and may let go of this
    // callback's last handle meanwhile.
    const VVSelfReference self(*this);
    return callFunction(data);
}

VVErr VVCallback::setBaton(const VVValue& value) {
    if (!mBaton)
        mBaton = std::make_unique<VVValue>(value);
    else
        *mBaton = value;
    return kVVErrNone;
}

VVErr VVCallback::setNotification(const VVValue& value) {
    if (value.size() != 1 || value[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    (void)removeMessage(mNotification); // none registered yet is fine
    mNotification = value[0].symbol();
    return registerMessage(mNotification, &VVCallback::notify);
}
