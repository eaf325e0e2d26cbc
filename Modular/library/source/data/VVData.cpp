// The data object's members, attributes and messages, its plain setters and
// getters, and the order of construction and destruction.
#include "VVData.h"

#include <cstdint>

#include "VVAttribute.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "data/VVDataNames.h"
#include "data/VVRegistered.h"

namespace {

/// The first element when it is a symbol, else the empty symbol.
VVSymbol firstSymbol(const VVValue& value) {
    // The emptiness test must come first, since an empty value has no element 0 to ask for its
    // type.
    return !value.empty() && value[0].type() == kVVDataTypeSymbol ? value[0].symbol() : kVVSymEmpty;
}

/// The first element as a flag: numbers truncated, then against 0; false for
/// an empty value or a non-number.
bool firstFlag(const VVValue& value) {
    return !value.empty() && static_cast<bool>(value[0]);
}

} // namespace

VVErr VVData::registerClass() {
    return VVClassRegister(kVVSym_Data, vvDataNames().data.c_str(), &VVData::instantiate);
}

VVObjectBase* VVData::instantiate(VVSymbol, VVValue arguments) {
    return new VVData(arguments);
}

// Registers the attributes and messages on this instance. An attribute backed by a plain member
// passes that member's address; one whose value is computed or kept in Rare passes nullptr and
// must bring both a getter and a setter. The initial 0.0 in mValue does not count as a value until
// mInitialized is set.
VVData::VVData(const VVValue& arguments)
    : VVCallback(arguments), mType(kVVSym_generic), mValue(0.0), mValueDefault(0.0),
      mDescription(kVVSym_none), mRampDrive(kVVSym_none) {
    const VVDataNames& n = vvDataNames();
    // Only a lone symbol argument sets the service. With no argument, two arguments or a number,
    // mService keeps its own initial value.
    if (arguments.size() == 1 && arguments[0].type() == kVVDataTypeSymbol)
        mService = arguments[0].symbol();

    vvRegistered(*this, registerAttribute(kVVSym_value, kVVDataTypeNone, &mValue,
                                          VVAttributeGetter(&VVData::getValue),
                                          VVAttributeSetter(&VVData::setValue)));
    vvRegistered(*this, registerAttribute(kVVSym_valueDefault, kVVDataTypeNone, &mValueDefault,
                                          VVAttributeGetter(&VVData::getValueDefault),
                                          VVAttributeSetter(&VVData::setValueDefault)));
    vvRegistered(*this, registerAttribute(kVVSym_valueStepsize, kVVDataTypeNone, nullptr,
                                          VVAttributeGetter(&VVData::getValueStepsize),
                                          VVAttributeSetter(&VVData::setValueStepsize)));
    vvRegistered(*this, registerAttribute(kVVSym_type, kVVDataTypeSymbol, &mType,
                                          VVAttributeSetter(&VVData::setType)));
    vvRegistered(*this, registerAttribute(kVVSym_tags, kVVDataTypeValue, nullptr,
                                          VVAttributeGetter(&VVData::getTags),
                                          VVAttributeSetter(&VVData::setTags)));
    vvRegistered(*this, registerAttribute(kVVSym_priority, kVVDataTypeInt32, &mPriority,
                                          VVAttributeSetter(&VVData::setPriority)));
    vvRegistered(*this, registerAttribute(kVVSym_description, kVVDataTypeSymbol, &mDescription,
                                          VVAttributeSetter(&VVData::setDescription)));
    vvRegistered(*this, registerAttribute(kVVSym_repetitionsFilter, kVVDataTypeBoolean,
                                          &mRepetitionsFilter,
                                          VVAttributeSetter(&VVData::setRepetitionsFilter)));
    vvRegistered(*this, registerAttribute(kVVSym_active, kVVDataTypeBoolean, &mActive,
                                          VVAttributeSetter(&VVData::setActive)));
    vvRegistered(*this, registerAttribute(kVVSym_initialized, kVVDataTypeBoolean, &mInitialized));
    // Follows the registration of the same name, as each read-only or hide call here does, because
    // it changes an attribute that must already exist.
    vvRegistered(*this, makeAttributeReadOnly(kVVSym_initialized));
    vvRegistered(*this, hideAttribute(kVVSym_initialized));
    vvRegistered(*this, registerAttribute(kVVSym_rangeBounds, kVVDataTypeValue, &mRange.bounds,
                                          VVAttributeSetter(&VVData::setRangeBounds)));
    vvRegistered(*this,
                 registerAttribute(kVVSym_rangeClipmode, kVVDataTypeSymbol, &mRange.mClipmode,
                                   VVAttributeSetter(&VVData::setRangeClipmode)));
    vvRegistered(*this,
                 registerAttribute(n.dynamicInstances, kVVDataTypeBoolean, &mDynamicInstances));
    vvRegistered(*this, hideAttribute(n.dynamicInstances));
    vvRegistered(*this, registerAttribute(n.instanceBounds, kVVDataTypeValue, nullptr,
                                          VVAttributeGetter(&VVData::getInstanceBounds),
                                          VVAttributeSetter(&VVData::setInstanceBounds)));
    vvRegistered(*this, hideAttribute(n.instanceBounds));
    vvRegistered(*this, registerAttribute(kVVSym_rampDrive, kVVDataTypeSymbol, &mRampDrive,
                                          VVAttributeSetter(&VVData::setRampDrive)));
    vvRegistered(*this, registerAttribute(n.rampDriveDefault, kVVDataTypeSymbol, nullptr,
                                          VVAttributeGetter(&VVData::getRampDriveDefault),
                                          VVAttributeSetter(&VVData::setRampDriveDefault)));
    vvRegistered(*this, hideAttribute(n.rampDriveDefault));
    vvRegistered(*this, registerAttribute(kVVSym_rampFunction, kVVDataTypeSymbol, nullptr,
                                          VVAttributeGetter(&VVData::getRampFunction),
                                          VVAttributeSetter(&VVData::setRampFunction)));
    // No member backs this attribute, so a setter that refuses is supplied beside the read-only
    // mark; rampStatus below is arranged the same way.
    vvRegistered(*this, registerAttribute(n.rampFunctionParameters, kVVDataTypeValue, nullptr,
                                          VVAttributeGetter(&VVData::getRampFunctionParameters),
                                          VVAttributeSetter(&VVData::refuseValueSet)));
    vvRegistered(*this, makeAttributeReadOnly(n.rampFunctionParameters));
    vvRegistered(*this, registerAttribute(kVVSym_rampStatus, kVVDataTypeBoolean, nullptr,
                                          VVAttributeGetter(&VVData::getRampStatus),
                                          VVAttributeSetter(&VVData::refuseSet)));
    vvRegistered(*this, makeAttributeReadOnly(kVVSym_rampStatus));
    vvRegistered(*this, hideAttribute(kVVSym_rampStatus));
    vvRegistered(*this, registerAttribute(kVVSym_dataspace, kVVDataTypeSymbol, &mUnit.mFamily,
                                          VVAttributeSetter(&VVData::setDataspace)));
    vvRegistered(*this, registerAttribute(kVVSym_dataspaceUnit, kVVDataTypeSymbol, &mUnit.mUnit,
                                          VVAttributeSetter(&VVData::setDataspaceUnit)));
    vvRegistered(*this, registerAttribute(kVVSym_service, kVVDataTypeSymbol, &mService));

    vvRegistered(*this, registerMessage(kVVSym_Init, &VVData::Init));
    vvRegistered(*this, registerMessage(n.inc, &VVData::Inc));
    vvRegistered(*this, registerMessage(n.dec, &VVData::Dec));
    vvRegistered(*this, registerMessage(kVVSym_Command, &VVData::Command));
    vvRegistered(*this, hideMessage(kVVSym_Command));
    vvRegistered(*this, registerMessage(kVVSym_RampSet, &VVData::RampSet));
    vvRegistered(*this, hideMessage(kVVSym_RampSet));
    vvRegistered(*this, registerMessage(kVVSym_RampTarget, &VVData::RampTarget));
    vvRegistered(*this, hideMessage(kVVSym_RampTarget));
    vvRegistered(*this, registerMessage(kVVSym_RampGo, &VVData::RampGo));
    vvRegistered(*this, hideMessage(kVVSym_RampGo));
    vvRegistered(*this, registerMessage(kVVSym_RampSlide, &VVData::RampSlide));
    vvRegistered(*this, hideMessage(kVVSym_RampSlide));
    vvRegistered(*this, registerMessage(n.writeAsText, &VVData::WriteAsText));
    vvRegistered(*this, hideMessage(n.writeAsText));

    mIsSending = false;
    mIsOverridingDataspaceUnit = false;
    // These three handlers match the generic type set in the initializer list. setValue() and
    // Init() call through their pointers without a null check, so the pointers must be set before
    // the object can be used.
    mCommandMethod = &VVData::GenericCommand;
    mValueSetter = &VVData::setGenericValue;
    mInitMethod = &VVData::GenericInit;
    mExternalRampTime = 0.0;
}

VVData::~VVData() {
    // A ramp stopped first: no step of its clock reaches this object later.
    releaseRamper();
    mUnit.release();
}

// Always answers kVVErrNone, which lets a plain setter store its member and end by returning this
// call. Storing comes first, so an observer that reads the attribute back finds the new value.
VVErr VVData::notifyObservers(VVSymbol attributeName, const VVValue& value) {
    // The record notifying is ours: an observer that drops our last handle
    // must not free it under its own notification.
    const VVSelfReference self(*this);
    // notifyRecord() takes a modifiable reference, so observers work on a copy. It also matters
    // when value is one of our own members, as in setRangeBounds(): an observer that sets the
    // bounds again then cannot change the value still being sent.
    VVValue copy(value);
    notifyRecord(attributeName, copy);
    return kVVErrNone;
}

// Does nothing when recordOf() finds no record. Unlike notifyObservers() it takes no
// VVSelfReference, so a caller that touches this object afterwards must hold its own.
void VVData::notifyRecord(VVSymbol attributeName, VVValue& value) {
    // Read where it stands, shared with the other data objects until one is
    // observed: a record of its own for every data object would cost a copy
    // of its tables each.
    if (VVAttribute* record = recordOf(attributeName))
        (void)record->sendNotification(kVVSym_notify, value); // observers' answers are ignored
}

// Wraps the flag in a local value, because the overload above needs something it may modify.
void VVData::notifyRecord(VVSymbol attributeName, bool flag) {
    VVValue value(flag);
    notifyRecord(attributeName, value);
}

// Before initialization this fails and leaves out untouched; without the check a caller would read
// the constructor's 0.0 as if it had been set.
VVErr VVData::getValue(VVValue& out) {
    if (!mInitialized)
        return kVVErrGeneric;
    out = mValue;
    return kVVErrNone;
}

VVErr VVData::getValueDefault(VVValue& out) {
    out = mValueDefault;
    return kVVErrNone;
}

VVErr VVData::getValueStepsize(VVValue& out) {
    out = valueStepsize();
    return kVVErrNone;
}

// Rebuilds the step size from the one-byte mStepsize: the common cases need no stored value, and
// only Stepsize::other reads the full value in Rare.
VVValue VVData::valueStepsize() const {
    switch (mStepsize) {
    case Stepsize::tenth:
        return VVValue(0.1);
    case Stepsize::int32One:
        return VVValue(std::int32_t{1});
    case Stepsize::none:
        return VVValue();
    case Stepsize::other:
        break;
    }
    // Needs no null check: storeValueStepsize() is what sets Stepsize::other here, and it creates
    // Rare first.
    return mRare->stepsize;
}

void VVData::storeValueStepsize(const VVValue& value) {
    // Only an exact match (one element of that very type) is kept in the
    // byte, so the value read back is the value stored.
    const auto isOne = [&](VVDataType type, double number) {
        // The type has to match as well as the number. An int32 1 becomes int32One, but a float64
        // 1.0 falls through to other, or it would read back as an integer. A two-element value
        // fails on its size.
        return value.size() == 1 && value[0].type() == type && value[0].as<double>() == number;
    };
    if (value.empty())
        mStepsize = Stepsize::none;
    else if (isOne(kVVDataTypeFloat64, 0.1))
        mStepsize = Stepsize::tenth;
    else if (isOne(kVVDataTypeInt32, 1.0))
        mStepsize = Stepsize::int32One;
    else {
        // Stored before the tag changes: rare() may allocate and throw, and mStepsize must not say
        // other while there is no value to back it.
        rare().stepsize = value;
        mStepsize = Stepsize::other;
        return;
    }
    // Drops a full value left from an earlier other. Rare itself stays, since it also holds the
    // tags and the ramp settings.
    if (mRare)
        mRare->stepsize.clear();
}

VVErr VVData::getRampStatus(VVValue& value) {
    value = VVValue(mRampStatus.load());
    return kVVErrNone;
}

VVErr VVData::refuseSet(const VVValue&) {
    return kVVErrReadOnly;
}

// Creates the seldom-used fields on first write. Getters do not call this; while mRare is null
// they answer fixed defaults, so reading allocates nothing.
VVData::Rare& VVData::rare() {
    if (!mRare) {
        mRare = std::make_unique<Rare>();
        // Must equal what rampDriveDefault() answers without a Rare. Otherwise setting something
        // unrelated, such as the tags, would change the reported default drive.
        mRare->rampDriveDefault = vvDataNames().system;
    }
    return *mRare;
}

VVSymbol VVData::rampDriveDefault() const noexcept {
    return mRare ? mRare->rampDriveDefault : vvDataNames().system;
}

VVErr VVData::getRampDriveDefault(VVValue& out) {
    out = rampDriveDefault();
    return kVVErrNone;
}

VVErr VVData::setRampDriveDefault(const VVValue& value) {
    // As a symbol member's default setter stores it.
    rare().rampDriveDefault = value.empty() ? VVSymbol() : value[0].symbol();
    return kVVErrNone;
}

VVErr VVData::getRampFunction(VVValue& out) {
    out = rampFunction();
    return kVVErrNone;
}

VVErr VVData::getTags(VVValue& out) {
    out = mRare ? mRare->tags : VVValue(kVVSym_none);
    return kVVErrNone;
}

VVErr VVData::getRampFunctionParameters(VVValue& out) {
    out = mRare ? mRare->rampFunctionParameters : VVValue();
    return kVVErrNone;
}

VVErr VVData::refuseValueSet(const VVValue&) {
    return kVVErrInvalidType; // what a whole value member's default setter answers
}

// Each bound is held in 16 bits, and bit i of mInstanceBoundsInt32 tells whether bound i is
// reported as an int32. With a mask of 2 the first bound comes out in its stored type and the
// second widened; with a mask of 0 neither is widened.
VVErr VVData::getInstanceBounds(VVValue& out) {
    out.clear();
    for (std::size_t i = 0; i < 2; ++i) {
        if (mInstanceBoundsInt32 & (1u << i))
            out.append(std::int32_t{mInstanceBounds[i]});
        else
            out.append(mInstanceBounds[i]);
    }
    return kVVErrNone;
}

// Clears the mask along with the numbers, so the bounds read back as 0 and -1 in their stored
// type.
void VVData::resetInstanceBounds() noexcept {
    mInstanceBounds[0] = 0;
    mInstanceBounds[1] = -1;
    mInstanceBoundsInt32 = 0;
}

// Goes through the member pointer, so the work, and the error returned, belong to whichever setter
// is installed; the constructor installs setGenericValue().
VVErr VVData::setValue(const VVValue& value) {
    return (this->*mValueSetter)(value);
}

VVErr VVData::Init() {
    return (this->*mInitMethod)();
}

VVErr VVData::setValueDefault(const VVValue& value) {
    mValueDefault = value;
    return notifyObservers(kVVSym_valueDefault, value);
}

VVErr VVData::setValueStepsize(const VVValue& value) {
    storeValueStepsize(value);
    return notifyObservers(kVVSym_valueStepsize, value);
}

VVErr VVData::setTags(const VVValue& value) {
    rare().tags = value;
    return notifyObservers(kVVSym_tags, value);
}

// An empty value resets the priority to 0. Observers receive the value as it was passed in, not
// the converted integer.
VVErr VVData::setPriority(const VVValue& value) {
    mPriority = value.empty() ? 0 : value[0].as<std::int32_t>();
    return notifyObservers(kVVSym_priority, value);
}

// A value that is empty or does not start with a symbol clears the description to the empty
// symbol; it is not refused.
VVErr VVData::setDescription(const VVValue& value) {
    mDescription = firstSymbol(value);
    return notifyObservers(kVVSym_description, value);
}

VVErr VVData::setRepetitionsFilter(const VVValue& value) {
    mRepetitionsFilter = firstFlag(value);
    return notifyObservers(kVVSym_repetitionsFilter, value);
}

VVErr VVData::setActive(const VVValue& value) {
    mActive = firstFlag(value);
    return notifyObservers(kVVSym_active, value);
}

// Observers get the bounds as stored, not as passed. For the integer type, 0.5 and 9.7 are
// truncated to 0 and 9 before the notification goes out.
VVErr VVData::setRangeBounds(const VVValue& value) {
    mRange.bounds = value;
    if (mType == kVVSym_integer)
        mRange.bounds.truncate();
    return notifyObservers(kVVSym_rangeBounds, mRange.bounds);
}

VVErr VVData::setRangeClipmode(const VVValue& value) {
    mRange.setClipmode(firstSymbol(value));
    return notifyObservers(kVVSym_rangeClipmode, value);
}

// Accepts a partial value: one element changes only the first bound, an empty value changes
// nothing, and elements past the second are ignored.
VVErr VVData::setInstanceBounds(const VVValue& value) {
    for (std::size_t i = 0; i < 2 && i < value.size(); ++i) {
        mInstanceBounds[i] = value[i].as<std::int16_t>();
        // Clears only this bound's bit, since the new number is to be reported in its stored type.
        // For i = 1 the mask is 0xFD, which leaves the first bound's bit alone; the cast brings
        // the int result of ~ back to eight bits.
        mInstanceBoundsInt32 &= static_cast<std::uint8_t>(~(1u << i));
    }
    return kVVErrNone;
}

// The order matters: the running ramp is stopped, the new drive is stored, and only then is the
// ramp set up again. A value without a leading symbol stores the empty symbol as the drive.
VVErr VVData::setRampDrive(const VVValue& value) {
    // The ramp's set-up notifies, and so do we after it.
    const VVSelfReference self(*this);
    stopRamp(); // before the drive changes under a step
    mRampDrive = firstSymbol(value);
    // The result is kept rather than returned at once, so observers hear of the new drive even
    // when the set-up fails, and the caller still gets the error.
    const VVErr err = rampSetup();
    (void)notifyObservers(kVVSym_rampDrive, value); // notifying answers no failure
    return err;
}
