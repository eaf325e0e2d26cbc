// Units and ramps of the data object: the unit's setters, the ramp and its
// function's borrowed attributes, the ramp's step callback and the
// forwarded ramp messages.
#include <cstdint>

#include "VVAttribute.h"
#include "VVClock.h"
#include "VVData.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVRamp.h"
#include "data/VVClassKind.h"
#include "data/VVDataNames.h"

namespace {

VVSymbol firstSymbol(const VVValue& value) {
    return !value.empty() && value[0].type() == kVVDataTypeSymbol ? value[0].symbol() : kVVSymEmpty;
}

/// The attributes every audio object has; a function unit's are not borrowed.
bool isAudioObjectAttribute(VVSymbol name) {
    return name == kVVSym_bypass || name == kVVSym_mute || name == kVVSym_maxNumChannels ||
           name == kVVSym_sampleRate;
}

const VVSymbol& functionParametersName() {
    static const VVSymbol sName("functionParameters");
    return sName;
}

const VVSymbol& functionParameterValueName() {
    static const VVSymbol sName("functionParameterValue");
    return sName;
}

} // namespace

//==============================================================================
// Records read by the steps.

VVAttribute* VVData::recordOf(VVSymbol name) {
    // The data's own thread makes every change of its records: only while a
    // step runs (maybe on another thread) is the lock needed.
    if (mStepsUnderWay.load(std::memory_order_acquire) == 0)
        return peekAttribute(name);
    const std::unique_lock lock = lockRecords();
    return peekAttribute(name);
}

VVData::VVStepUnderWay::VVStepUnderWay(VVData& data) noexcept : mData(data) {
    mData.mStepsUnderWay.fetch_add(1, std::memory_order_acq_rel);
}

VVData::VVStepUnderWay::~VVStepUnderWay() {
    mData.mStepsUnderWay.fetch_sub(1, std::memory_order_acq_rel);
}

std::unique_lock<std::mutex> VVData::lockRecords() {
    return mRecordsLock ? std::unique_lock(*mRecordsLock) : std::unique_lock<std::mutex>();
}

VVErr VVData::registerBorrowed(VVSymbol name, VVDataType type) {
    const std::unique_lock lock = lockRecords();
    return registerAttribute(name, type, nullptr, VVAttributeGetter(&VVData::getBorrowed),
                             VVAttributeSetter(&VVData::setBorrowed));
}

//==============================================================================
// Units.

VVErr VVData::setDataspace(const VVValue& value) {
    const VVErr err = mUnit.setFamily(firstSymbol(value));
    if (err != kVVErrNone)
        return err;
    (void)notifyObservers(kVVSym_dataspace, value); // notifying answers no failure
    return kVVErrNone;
}

VVErr VVData::setDataspaceUnit(const VVValue& value) {
    const VVErr err = mUnit.setUnit(firstSymbol(value));
    if (err != kVVErrNone)
        return err;
    (void)notifyObservers(kVVSym_dataspaceUnit, value); // notifying answers no failure
    return kVVErrNone;
}

//==============================================================================
// Ramp set-up.

void VVData::removeBorrowedAttributes() {
    // A step may be looking records up meanwhile (recordOf).
    if (!mRare)
        return; // nothing was ever borrowed
    const std::unique_lock lock = lockRecords();
    for (const VVElement& name : mRare->rampFunctionParameters)
        if (name.symbol() != kVVSym_none)
            (void)removeAttribute(name.symbol()); // a name this object registered
    mRare->rampFunctionParameters.clear();
}

void VVData::stopRamp() {
    // Once "Stop" returns no step of the clock runs, on any thread, so what
    // follows may change what the steps read.
    mRampLink.stop();
}

bool VVData::releaseRamper() {
    if (!mRampLink.handle().valid()) {
        mRampLink.release();
        return false;
    }
    // Stopped first: a ramp let go while its clock runs would step on.
    stopRamp();
    const bool wasRunning = mRampStatus.exchange(false);
    // The borrowed attributes forward to the ramp's function: they go with it.
    removeBorrowedAttributes();
    mRampLink.release();
    mExternalRampTime = 0.0;
    return wasRunning;
}

namespace {

/// Whether a ramp driven by drive would get its clock: the test the ramp's
/// "drive" setter makes before it creates one.
bool drivesAClock(VVSymbol drive) {
    static const VVSymbol sClock("clock");
    return VVClockLib::isClockNameAvailable(drive) == kVVErrNone && VVIsClassOfKind(drive, sClock);
}

} // namespace

void VVData::makeRecordsLock() {
    if (!mRecordsLock)
        mRecordsLock = std::make_unique<std::mutex>(); // before any step can run
}

VVErr VVData::makeRamper() {
    makeRecordsLock();
    return mRampLink.make(rampRecipe());
}

VVObject& VVData::ramper() {
    if (mRampLink.isPending())
        makeRecordsLock();
    return mRampLink.ramp(rampRecipe());
}

VVErr VVData::rampSetup() {
    const VVSelfReference self(*this); // the status notification may release us
    const bool hadRampRunning = releaseRamper();
    if (hadRampRunning)
        notifyRecord(kVVSym_rampStatus, false);
    VVErr err = kVVErrNone;
    if (mType == kVVSym_none || mType == kVVSym_string || mType == kVVSym_generic) {
        mRampDrive = kVVSym_none;
    } else if (mRampDrive == kVVSym_external || mRampDrive == kVVSym_none) {
        return kVVErrNone;
    } else if (rampFunction() == kVVSym_none && drivesAClock(mRampDrive) &&
               vvEnvironment->isClassRegistered(kVVSym_Ramp) == kVVErrNone) {
        // Most data never ramp: the ramp, its clock and its function unit are
        // made by the first command that asks for a ramp. What could fail or
        // show (a drive without clock, a function's borrowed attributes) is
        // made at once instead.
        mRampLink.defer();
    } else {
        err = makeRamper();
        if (!mRampLink.handle().valid())
            return err;
    }
    const VVErr functionErr = setRampFunction(VVValue(rampFunction()));
    return err != kVVErrNone ? err : functionErr;
}

VVErr VVData::getBorrowed(const VVAttribute& attribute, VVValue& value) {
    value = VVValue(attribute.getAttributeName());
    return mRampLink.handle().valid()
               ? mRampLink.handle().instance()->getAttributeValue(functionParameterValueName(), value)
               : kVVErrGeneric;
}

VVErr VVData::setBorrowed(const VVAttribute& attribute, const VVValue& value) {
    if (!mRampLink.handle().valid())
        return kVVErrGeneric;
    VVValue parameter(attribute.getAttributeName());
    for (const VVElement& element : value)
        parameter.push_back(element);
    return mRampLink.handle().instance()->setAttributeValue(functionParameterValueName(), parameter);
}

VVErr VVData::setRampFunction(const VVValue& value) {
    const VVSymbol name = firstSymbol(value);
    // The name may come from a peer or a file: only a class tagged as a
    // function unit is taken, checked before the ramp makes anything.
    if (name != kVVSym_none && !VVIsClassOfKind(name, kVVSym_function))
        return kVVErrGeneric;
    if (name != kVVSym_none || mRare)
        rare().rampFunction = name; // "none" needs no rare part of its own
    VVErr err = kVVErrNone;
    if (name != kVVSym_none && ramper().valid()) {
        err = mRampLink.handle().instance()->setAttributeValue(kVVSym_function, VVValue(name));
        removeBorrowedAttributes();
        VVValue names;
        (void)mRampLink.handle().instance()->getAttributeValue(functionParametersName(),
                                                    names); // without a function unit no names
        const auto* ramp = dynamic_cast<const VVRamp*>(mRampLink.handle().instance());
        const VVObjectBase* unit = ramp != nullptr ? ramp->getFunctionUnit() : nullptr;
        for (const VVElement& element : names) {
            const VVSymbol name = element.symbol();
            // A name the data object has of its own stays its own.
            if (isAudioObjectAttribute(name) || findAttribute(name, nullptr) == kVVErrNone)
                continue;
            // Declared with the unit's type, so that readers (a peer's
            // request among them) see what it holds.
            const VVDataType type =
                unit != nullptr ? VVDataInfo::matchSymbolToDataType(unit->getAttributeType(name))
                                : kVVDataTypeNone;
            // Served through the ramp's parameter access, so an attribute never
            // outlives the function unit it reads.
            if (registerBorrowed(name, type) == kVVErrNone)
                rare().rampFunctionParameters.append(name);
        }
        if (rare().rampFunctionParameters.empty())
            rare().rampFunctionParameters.append(kVVSym_none);
    }
    (void)notifyObservers(kVVSym_rampFunction, value); // notifying answers no failure
    return err;
}

//==============================================================================
// Steps and status.

void VVData::reportRampStart() {
    if (!mRampStatus.exchange(true))
        notifyRecord(kVVSym_rampStatus, true);
}

void VVData::updateRampStatus(bool stopEnded) {
    const bool running = mRampLink.isRunning();
    // Exchanged: a step on the clock's thread may report the same change.
    if (mRampStatus.exchange(running) == running)
        return;
    if (!running && stopEnded)
        mRampLink.stop();
    notifyRecord(kVVSym_rampStatus, running);
}

void VVData::settleRampStatus() {
    // Started by a command, the ramp raised the status and its steps or the
    // command's "Stop" end it: the flag says all. Only a ramp started by a
    // forwarded "Go" may run with the status still low.
    if (mRampStartedOutside) {
        updateRampStatus(false);
        return;
    }
    if (mRampStatus.exchange(false))
        notifyRecord(kVVSym_rampStatus, false);
}

void VVDataRampCallback(void* baton, unsigned int count, double* values) {
    auto* data = static_cast<VVData*>(baton);
    if (!data)
        return;
    // The step's output may release the data's last handle; it is read after.
    const VVSelfReference hold(*data);
    const VVData::VVStepUnderWay stepping(*data);
    VVValue value;
    for (unsigned int i = 0; i < count; ++i)
        value.append(values[i]);
    // Only the ramp's own steps come in the unit of the command that began it.
    data->mIsOverridingDataspaceUnit = data->mRampInCommandUnit;
    // Through the record in force: a step needs no name lookup beyond it.
    if (const VVAttribute* record = data->recordOf(kVVSym_value))
        (void)record->set(*data, value); // a refused step is no failure of the ramp
    else
        (void)data->setAttributeValue(kVVSym_value, value);
    data->mIsOverridingDataspaceUnit = false;
    data->updateRampStatus(true);
}

//==============================================================================
// Forwarded ramp messages.

VVErr VVData::RampSet(const VVValue& input, VVValue& output) {
    return ramper().send(vvDataNames().set, input, output);
}

VVErr VVData::RampTarget(const VVValue& input, VVValue& output) {
    return ramper().send(vvDataNames().target, input, output);
}

VVErr VVData::RampSlide(const VVValue& input, VVValue& output) {
    return ramper().send(vvDataNames().slide, input, output);
}

VVErr VVData::RampGo(const VVValue& input, VVValue& output) {
    // Started from outside the commands, the ramp runs without the status
    // having been raised: the commands ask it again whether it runs.
    mRampStartedOutside = true;
    return ramper().send(kVVSym_Go, input, output);
}
