// The message "Command" and the typed commands it runs.
#include <cstdint>

#include "VVData.h"
#include "VVDataCommand.h"
#include "VVDictionaryBase.h"
#include "VVGlobalsCache.h"
#include "VVRamp.h"
#include "data/VVDataNames.h"

namespace {

/// The longest part of a name from outside (a drive) a log line shows.
constexpr int kLoggedNameLimit = 128;

/// The parts of a live command dictionary.
void readParts(const VVDictionaryBase& dictionary, VVData::CommandParts& parts) {
    (void)dictionary.getValue(parts.value); // a command dictionary always holds "value"
    parts.hasUnit = dictionary.lookup(kVVSym_unit, parts.unit) == kVVErrNone;
    parts.hasRamp = dictionary.lookup(kVVSym_ramp, parts.ramp) == kVVErrNone;
}

/// The ramp time as int32 (floats truncated, a boolean 0 or 1, anything else
/// 0); 0 without an element.
std::int32_t rampTimeOf(const VVData::CommandParts& command) {
    return command.ramp.empty() ? 0 : command.ramp[0].as<std::int32_t>();
}

/// The unit's symbol; the empty symbol when it is none.
VVSymbol unitOf(const VVData::CommandParts& command) {
    const VVValue& unit = command.unit;
    return !unit.empty() && unit[0].type() == kVVDataTypeSymbol ? unit[0].symbol() : kVVSymEmpty;
}

/// Coercion of a command's value to the type, as a table of the three
/// numeric types.
void toDecimal(VVValue& value) {
    if (!value.empty() && value[0].type() != kVVDataTypeFloat64)
        value[0] = value[0].as<double>();
}

void toInteger(VVValue& value) {
    if (value.empty())
        return;
    if (!value[0].isNumerical())
        value[0] = value[0].as<std::int32_t>(); // a boolean's 0 or 1, an error's number, else 0
    value[0].truncate();
}

/// VVObject::valid read in place: whether handle holds a valid object.
bool holdsValid(const VVObject& handle) noexcept {
    const VVObjectBase* object = handle.instance();
    return object != nullptr && object->isValid();
}

void toArray(VVValue& value) {
    for (VVElement& element : value)
        if (element.type() != kVVDataTypeFloat64)
            element = element.as<double>();
}

} // namespace

VVErr VVData::Command(const VVValue& input, VVValue&) {
    // The typed commands read and write us after the output and the ramp's
    // steps, which may release our last handle.
    const VVSelfReference self(*this);
    mExternalRampTime = 0.0;
    // The common command, one number to a "decimal": no parts to make.
    if (mNumeric == Numeric::decimal && input.size() == 1 && input[0].isNumerical())
        return DecimalNumberCommand(input[0].as<double>());
    if (!input.empty() && input[0].type() == kVVDataTypePointer) {
        CommandParts parts; // values kept in place: no allocation
        VVDictionaryBase* dictionary = nullptr;
        if (VVDataCommandDictionaryOf(input, dictionary) != kVVErrNone)
            return kVVErrInvalidValue; // a pointer to anything but a command dictionary
        readParts(*dictionary, parts);
        return (this->*mCommandMethod)(parts);
    }
    // A command that cannot name a unit or a ramp (unrecognised, or of fewer
    // than two elements) is its value whole, as the parser would make it: the
    // common one-value command needs no dictionary.
    if (mNumeric == Numeric::none || input.size() < 2) {
        // The unit and ramp parts are default-initialised, not
        // value-initialised: empty values then need no zeroing.
        if (mIsString && !input.empty()) {
            CommandParts first{VVValue(input[0])};
            return (this->*mCommandMethod)(first);
        }
        CommandParts whole(input);
        return (this->*mCommandMethod)(whole);
    }
    CommandParts parts;
    VVDataParseCommandParts(input, true, parts);
    return (this->*mCommandMethod)(parts);
}

VVErr VVData::checkRamper(bool& atOnce) {
    atOnce = false;
    const auto* ramp = dynamic_cast<const VVRamp*>(ramper().instance());
    if (ramp == nullptr || ramp->getClockUnit() == nullptr) {
        // Dropping the value would lose it for good: it is set now instead.
        VVLogWarning("Data: the ramp drive %.*s names no clock, the value is set at once\n",
                     kLoggedNameLimit, mRampDrive.c_str());
        atOnce = true;
        return kVVErrNone;
    }
    // Without a function unit no step would ever come: the value would
    // never arrive while "rampStatus" said it was on its way.
    return ramp->getFunctionUnit() != nullptr ? kVVErrNone : kVVErrInstantiationFailed;
}

VVErr VVData::startRamp(const VVValue& target, const VVValue* unit, std::int32_t time) {
    VVValue start;
    if (unit && mUnit.converts()) {
        // The command's unit is in force on both converters already.
        (void)mUnit.convertBack(mValue, start); // the ramp runs in the command's unit
        mRampInCommandUnit = true;
    } else {
        start = mValue;
        mRampInCommandUnit = false;
    }
    mIsOverridingDataspaceUnit = false;
    const VVDataNames& n = vvDataNames();
    VVValue ignored;
    VVErr err = mRampLink.handle().send(n.set, start, ignored);
    if (err == kVVErrNone)
        err = mRampLink.handle().send(n.target, target, ignored);
    if (err == kVVErrNone) {
        reportRampStart();
        err = mRampLink.handle().send(kVVSym_Go, VVValue(time), ignored);
    }
    // Once the ramp runs, only its steps lower the status: a "running" read
    // here could already be stale, the ramp having ended on its clock's thread.
    if (err != kVVErrNone)
        updateRampStatus(false);
    return err;
}

VVErr VVData::IntegerDecimalArrayCommand(CommandParts& command) {
    // A unit the converter refuses refuses the command before anything
    // changes, a running ramp included: read in another unit, the value
    // would be wrong.
    const bool convertsUnit = mUnit.converts() && command.hasUnit;
    if (convertsUnit) {
        const VVErr err = mUnit.useCommandUnit(unitOf(command));
        if (err != kVVErrNone)
            return err;
    }
    if (mRampLink.handle().valid() && mRampStatus.load())
        mRampLink.stop(); // a new command interrupts a running ramp
    VVValue& value = command.value;
    if (mNumeric != Numeric::array && value.size() > 1)
        value.resize(1);

    if (!hasRamper()) {
        if (mRampDrive == kVVSym_external && command.hasRamp && !command.ramp.empty())
            mExternalRampTime = command.ramp[0].as<double>();
    } else if (command.hasRamp) {
        // A negative time is no ramp either: the value is set at once.
        const std::int32_t time = rampTimeOf(command);
        bool atOnce = false;
        if (time > 0) {
            const VVErr err = checkRamper(atOnce);
            if (err != kVVErrNone)
                return err;
            if (!atOnce)
                return startRamp(value, command.hasUnit ? &command.unit : nullptr, time);
        }
    }
    mRampInCommandUnit = false;

    if (convertsUnit) {
        VVValue converted;
        (void)mUnit.convert(value, converted); // the converter took the unit already
        value = converted;
    } else if (mNumeric == Numeric::decimal) {
        toDecimal(value);
    } else if (mNumeric == Numeric::integer) {
        toInteger(value);
    } else {
        toArray(value);
    }
    mIsOverridingDataspaceUnit = false;
    if (mRampLink.handle().valid() && mRampDrive != kVVSym_external)
        settleRampStatus();
    return setNumericValue(value); // Command holds us
}

VVErr VVData::DecimalNumberCommand(double x) {
    // The steps of IntegerDecimalArrayCommand that a command without unit or
    // ramp time takes, in their order.
    if (holdsValid(mRampLink.handle()) && mRampStatus.load())
        mRampLink.stop(); // a new command interrupts a running ramp
    mRampInCommandUnit = false;
    mIsOverridingDataspaceUnit = false;
    if (holdsValid(mRampLink.handle()) && mRampDrive != kVVSym_external)
        settleRampStatus();
    return setDecimalNumber(x); // Command holds us
}

VVErr VVData::BooleanCommand(CommandParts& command) {
    VVValue& value = command.value;
    if (mRepetitionsFilter && mInitialized) {
        value.booleanize();
        if (value == mValue)
            return kVVErrNone;
    }
    if (!hasRamper())
        return setBooleanValue(value);
    bool ramps = command.hasRamp && !command.ramp.empty() && command.ramp[0].as<double>() > 0.0;
    if (ramps) {
        bool atOnce = false;
        const VVErr err = checkRamper(atOnce);
        if (err != kVVErrNone)
            return err;
        ramps = !atOnce;
    }
    if (ramps) {
        const VVDataNames& n = vvDataNames();
        VVValue ignored;
        VVErr err = mRampLink.handle().send(n.set, mValue, ignored);
        if (err == kVVErrNone)
            err = mRampLink.handle().send(n.target, value, ignored);
        if (err == kVVErrNone) {
            reportRampStart();
            err = mRampLink.handle().send(kVVSym_Go, VVValue(command.ramp[0].as<std::int32_t>()), ignored);
        }
        if (err != kVVErrNone) // as above: once it runs, the steps follow it
            updateRampStatus(false);
        return err;
    }
    if (mRampLink.handle().valid()) { // a ramp not made yet has nothing to stop
        mRampLink.stop();
        updateRampStatus(false);
    }
    return setBooleanValue(value);
}

VVErr VVData::StringCommand(CommandParts& command) {
    if (mRepetitionsFilter && mInitialized && command.value == mValue)
        return kVVErrNone;
    return setStringValue(command.value);
}

VVErr VVData::GenericCommand(CommandParts& command) {
    if (mIsSending || !mActive)
        return kVVErrGeneric;
    if (!command.value.empty()) {
        if (!canClip(command.value))
            return kVVErrInvalidValue;
        // Compared as it would be stored (clipped), as the numeric setter does.
        const bool filter = mRepetitionsFilter && mInitialized;
        VVValue previous;
        if (filter)
            previous = mValue;
        mValue = command.value;
        (void)clipValue(); // clipping answers no failure
        if (filter && mValue == previous)
            return kVVErrNone;
    } else if (mRepetitionsFilter && mInitialized && mValue.empty()) {
        return kVVErrNone;
    }
    mIsSending = true;
    (void)output(); // the output answers no failure; Command holds us
    mIsSending = false;
    return kVVErrNone;
}

VVErr VVData::NoneCommand(CommandParts&) {
    return setNoneValue(VVValue());
}
