// Typed value setting, clipping and value output of the data object.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "VVAttribute.h"
#include "VVData.h"
#include "VVGlobalsCache.h"
#include "VVString.h"
#include "data/VVDataNames.h"

namespace {

//==============================================================================
// Clip modes: one row per mode, applied to numbers already brought into the
// element's type and read back as float64.

struct ClipRow {
    const VVSymbol* name;
    bool readsLow;
    bool readsHigh;
    /// Whether an infinity has a place in the range (wrap and fold would
    /// make NaN of it).
    bool takesInfinity;
    /// Whether x is changed, and what it becomes.
    bool (*changes)(double x, double low, double high);
    double (*apply)(double x, double low, double high);
};

constexpr ClipRow kClipRows[] = {
    {&kVVSym_low, true, false, true, [](double x, double low, double) { return x < low; },
     [](double, double low, double) { return low; }},
    {&kVVSym_high, false, true, true, [](double x, double, double high) { return x > high; },
     [](double, double, double high) { return high; }},
    {&kVVSym_both, true, true, true,
     [](double x, double low, double high) { return x < low || x > high; },
     [](double x, double low, double high) { return x < low ? low : high; }},
    {&kVVSym_wrap, true, true, false,
     [](double x, double low, double high) { return x < low || x >= high; },
     [](double x, double low, double high) {
         const double span = std::abs(low - high);
         if (span == 0.0) // a point range: every value wraps onto it
             return low;
         return x - low < 0.0 ? high - std::fmod(low - x, span) : low + std::fmod(x - low, span);
     }},
    {&kVVSym_fold, true, true, false,
     [](double x, double low, double high) { return x < low || x > high; },
     [](double x, double low, double high) {
         const double span = std::abs(low - high);
         if (span == 0.0)
             return low;
         return low + std::abs(std::remainder(x - low, 2.0 * span));
     }},
};

/// The row of "both" in the table above.
constexpr int kBothRow = 2;

/// The row of mode; -1 for "none" and any name not in the table.
int clipRowOf(VVSymbol mode) {
    for (std::size_t i = 0; i < std::size(kClipRows); ++i)
        if (*kClipRows[i].name == mode)
            return static_cast<int>(i);
    return -1;
}

/// A float64 number brought into T (integers toward zero, saturated), and
/// stored into an element as T.
template <class T> T toType(double x) noexcept {
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(x);
    else
        return VVSaturatingTruncate<T>(x);
}

struct ElementType {
    double (*bound)(double x);
    void (*store)(VVElement& element, double x);
};

template <class T> constexpr ElementType elementTypeOf() {
    return {[](double x) { return static_cast<double>(toType<T>(x)); },
            [](VVElement& element, double x) { element = toType<T>(x); }};
}

/// Indexed by VVDataType, float32 (1) to uint64 (10).
constexpr std::array<ElementType, 11> kElementTypes = {
    ElementType{nullptr, nullptr}, elementTypeOf<VVFloat32>(), elementTypeOf<VVFloat64>(),
    elementTypeOf<VVInt8>(),       elementTypeOf<VVUInt8>(),   elementTypeOf<VVInt16>(),
    elementTypeOf<VVUInt16>(),     elementTypeOf<VVInt32>(),   elementTypeOf<VVUInt32>(),
    elementTypeOf<VVInt64>(),      elementTypeOf<VVUInt64>(),
};

void clipElement(VVElement& element, const ClipRow& row, double low, double high) {
    if (element.type() == kVVDataTypeFloat64) {
        // The common element: the bounds are already in its type.
        const double x = element.as<double>();
        if (row.changes(x, low, high))
            element = row.apply(x, low, high);
        return;
    }
    if (!element.isNumerical())
        return;
    const ElementType& type = kElementTypes[element.type()];
    const double x = element.as<double>();
    const double lowInType = type.bound(low);
    const double highInType = type.bound(high);
    if (row.changes(x, lowInType, highInType))
        type.store(element, row.apply(x, lowInType, highInType));
}

/// Whether the row's mode can place element in the range: a NaN fails every
/// comparison, so no mode can; an infinity only those that take one.
bool isClippable(const ClipRow& row, const VVElement& element) {
    if (element.type() != kVVDataTypeFloat64 && element.type() != kVVDataTypeFloat32)
        return true;
    const double x = element.as<double>();
    return !std::isnan(x) && (row.takesInfinity || !std::isinf(x));
}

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
        if (mIsOverridingDataspaceUnit && mDataspaceConverter.valid()) {
            mConverted.clear();
            (void)convertUnit(value, mConverted); // the converter took the unit already
            candidate = &mConverted;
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
        if (!mRangeBounds.empty()) {
            accepted = false;
            for (const VVElement& bound : mRangeBounds)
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
    if (mClipModeRow < 0)
        return true;
    const ClipRow& row = kClipRows[mClipModeRow];
    return std::all_of(value.begin(), value.end(),
                       [&](const VVElement& element) { return isClippable(row, element); });
}

void VVData::resolveClipMode() {
    mClipModeRow = clipRowOf(mRangeClipmode);
}

VVErr VVData::clipValue() {
    if (mClipModeRow < 0)
        return kVVErrNone;
    const ClipRow* row = &kClipRows[mClipModeRow];
    // A bound the mode reads but the bounds lack: nothing is clipped.
    const std::size_t needed = row->readsHigh ? 2 : 1;
    if (mRangeBounds.size() < needed)
        return kVVErrNone;
    const double low = row->readsLow ? mRangeBounds[0].as<double>() : 0.0;
    const double high = row->readsHigh ? mRangeBounds[1].as<double>() : 0.0;
    if (mValue.size() == 1 && mValue[0].type() == kVVDataTypeFloat64 && mClipModeRow == kBothRow) {
        // One decimal clipped at both ends, the common parameter: inline.
        const double x = mValue[0].as<double>();
        if (x < low || x > high)
            mValue[0] = x < low ? low : high;
        return kVVErrNone;
    }
    for (VVElement& element : mValue)
        clipElement(element, *row, low, high);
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
    VVValue ignored;
    (void)notify(output, ignored); // no host function is no failure of the output
    notifyRecord(kVVSym_value, output);
    return kVVErrNone;
}
