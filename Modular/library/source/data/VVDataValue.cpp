// Typed value setting, clipping and value output of the data object.
#include <algorithm>
#include <cstdint>

#include "VVAttribute.h"
#include "VVData.h"
#include "VVGlobalsCache.h"
#include "VVString.h"
#include "data/VVDataNames.h"

namespace {

bool isNumber(const VVElement& element) {
    return element.type() >= kVVDataTypeFloat32 && element.type() <= kVVDataTypeUInt64;
}

/// Clears the re-entry flag on every way out of a setter.
class SendingGuard {
public:
    explicit SendingGuard(bool& flag) noexcept : mFlag(flag) { mFlag = true; }
    ~SendingGuard() { mFlag = false; }
    SendingGuard(const SendingGuard&) = delete;
    SendingGuard& operator=(const SendingGuard&) = delete;

private:
    bool& mFlag;
};

} // namespace

//==============================================================================
// Checks.

bool VVData::checkBooleanType(const VVValue& value) const {
    return value.empty() || value[0].type() <= kVVDataTypeBoolean;
}

bool VVData::checkIntegerType(const VVValue& value) const {
    return value.empty() || value[0].type() <= kVVDataTypeUInt64;
}

bool VVData::checkIntegerDecimalArrayType(const VVValue& value) const {
    if (mNumeric == Numeric::array)
        return true;
    if (mNumeric == Numeric::integer || mNumeric == Numeric::decimal)
        return value.empty() || isNumber(value[0]);
    return false;
}

bool VVData::checkArrayType(const VVValue&) const {
    return true;
}

bool VVData::checkStringType(const VVValue&) const {
    return true;
}

//==============================================================================
// Setters.

VVErr VVData::setIntegerDecimalArrayValue(const VVValue& value) {
    const VVSelfReference self(*this); // the output may release us; the guards below write to us
    return setNumericValue(value);
}

VVErr VVData::setNumericValue(const VVValue& value) {
    if (mIsSending || !mActive)
        return kVVErrGeneric;
    const SendingGuard sending(mIsSending);
    if (!checkIntegerDecimalArrayType(value))
        return kVVErrInvalidValue;
    if (!value.empty()) {
        const VVValue* candidate = &value;
        if (mIsOverridingDataspaceUnit && mUnit.converts()) {
            VVValue& converted = rare().converted;
            converted.clear();
            (void)mUnit.convert(value, converted); // the converter took the unit already
            candidate = &converted;
        }
        if (!canClip(*candidate))
            return kVVErrInvalidValue;
        // The candidate is compared as it would be stored (clipped, and for an
        // "integer" truncated), so a repeated out-of-range value is a
        // repetition too.
        const bool filter = mRepetitionsFilter && mInitialized;
        VVValue previous;
        if (filter)
            previous = mValue;
        storeValue(*candidate);
        (void)clipValue(); // clipping answers no failure
        if (mNumeric == Numeric::integer)
            mValue.truncate();
        if (filter && mValue == previous)
            return kVVErrNone;
    }
    return output();
}

VVErr VVData::setDecimalNumber(double x) {
    if (mIsSending || !mActive)
        return kVVErrGeneric;
    const SendingGuard sending(mIsSending);
    if (!mRange.clipDecimal(x))
        return kVVErrInvalidValue;
    // Compared clipped, as setNumericValue compares what it stores.
    if (mValue.size() == 1) {
        if (mRepetitionsFilter && mInitialized && mValue[0] == VVElement(x))
            return kVVErrNone;
        mValue[0] = x;
    } else {
        mValue = VVValue(x);
    }
    return output();
}

VVErr VVData::setBooleanValue(const VVValue& value) {
    const VVSelfReference self(*this); // the output may release us; the guards below write to us
    if (mIsSending || !mActive)
        return kVVErrGeneric;
    const SendingGuard sending(mIsSending);
    if (!checkBooleanType(value))
        return kVVErrInvalidValue;
    if (value.size() == 1) {
        mValue = value;
        mValue.booleanize();
        return output();
    }
    (void)output(); // the output answers no failure
    // Several elements are no boolean: the old value went out again.
    return value.empty() ? kVVErrNone : kVVErrInvalidValue;
}

VVErr VVData::setStringValue(const VVValue& value) {
    const VVSelfReference self(*this); // the output may release us; the guard below writes to us
    if (mIsSending || !mActive)
        return kVVErrGeneric;
    if (!value.empty() && value[0].type() != kVVDataTypeSymbol) {
        VVValue text(value);
        text.toString(true);
        const VVString* string = text.empty() ? nullptr : text[0].string();
        return setStringValue(VVValue(string ? VVSymbol(*string) : kVVSymEmpty));
    }
    const SendingGuard sending(mIsSending);
    bool accepted = true;
    if (!value.empty()) {
        if (!mRange.bounds.empty()) {
            accepted = false;
            for (const VVElement& bound : mRange.bounds)
                if (bound.type() == kVVDataTypeSymbol && bound.symbol() == value[0].symbol())
                    accepted = true;
        }
        if (accepted)
            mValue = value;
    }
    (void)output(); // the output answers no failure
    // A symbol the bounds do not list is refused; the old value went out again.
    return accepted ? kVVErrNone : kVVErrInvalidValue;
}

VVErr VVData::setNoneValue(const VVValue&) {
    const VVSelfReference self(*this); // the output may release us; the guard below writes to us
    if (mIsSending || !mActive)
        return kVVErrGeneric;
    const SendingGuard sending(mIsSending);
    return output();
}

VVErr VVData::setGenericValue(const VVValue& value) {
    const VVSelfReference self(*this); // the output may release us; the guards below write to us
    if (mIsSending || !mActive)
        return kVVErrGeneric;
    const SendingGuard sending(mIsSending);
    if (!value.empty()) {
        if (!canClip(value))
            return kVVErrInvalidValue;
        mValue = value;
        (void)clipValue(); // clipping answers no failure
    }
    return output();
}

//==============================================================================
// Clipping and output.

void VVData::storeValue(const VVValue& value) {
    // One element over one element: the element alone is copied.
    if (mValue.size() == 1 && value.size() == 1)
        mValue[0] = value[0];
    else
        mValue = value;
}

bool VVData::canClip(const VVValue& value) const {
    return mRange.canClip(value);
}

VVErr VVData::clipValue() {
    mRange.clip(mValue);
    return kVVErrNone;
}

VVErr VVData::returnValue() {
    // The host function, or an observer, may drop our last handle: the value
    // record is still read after the first.
    const VVSelfReference self(*this);
    return output();
}

VVErr VVData::output() {
    VVValue output(mValue);
    if (mRampDrive == kVVSym_external && mExternalRampTime > 0.0)
        output.append(mExternalRampTime);
    if (!mInitialized) {
        mInitialized = true;
        if (mService == kVVSym_parameter) {
            VVValue one(std::int32_t{1});
            notifyRecord(kVVSym_initialized, one);
        }
    }
    // Every caller holds a self reference (see VVData.h).
    (void)callFunction(output); // no host function is no failure of the output
    notifyRecord(kVVSym_value, output);
    return kVVErrNone;
}
