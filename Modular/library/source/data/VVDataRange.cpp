// The range of a data object and the clipping of its values.
#include "VVDataRange.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "VVElement.h"
#include "VVGlobalsCache.h"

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

} // namespace

VVDataRange::VVDataRange() : bounds(0.0, 1.0), mClipmode(kVVSym_none) {}

void VVDataRange::setClipmode(VVSymbol mode) noexcept {
    mClipmode = mode;
    mRow = clipRowOf(mode);
}

bool VVDataRange::canClip(const VVValue& value) const noexcept {
    if (mRow < 0)
        return true;
    const ClipRow& row = kClipRows[mRow];
    return std::all_of(value.begin(), value.end(),
                       [&](const VVElement& element) { return isClippable(row, element); });
}

void VVDataRange::clip(VVValue& value) const noexcept {
    if (mRow < 0)
        return;
    const ClipRow& row = kClipRows[mRow];
    // A bound the mode reads but the bounds lack: nothing is clipped.
    const std::size_t needed = row.readsHigh ? 2 : 1;
    if (bounds.size() < needed)
        return;
    const double low = row.readsLow ? bounds[0].as<double>() : 0.0;
    const double high = row.readsHigh ? bounds[1].as<double>() : 0.0;
    if (value.size() == 1 && value[0].type() == kVVDataTypeFloat64 && mRow == kBothRow) {
        // One decimal clipped at both ends, the common parameter: inline.
        const double x = value[0].as<double>();
        if (x < low || x > high)
            value[0] = x < low ? low : high;
        return;
    }
    for (VVElement& element : value)
        clipElement(element, row, low, high);
}

bool VVDataRange::clipDecimal(double& x) const noexcept {
    if (mRow < 0)
        return true;
    const ClipRow& row = kClipRows[mRow];
    if (std::isnan(x) || (!row.takesInfinity && std::isinf(x)))
        return false;
    const std::size_t needed = row.readsHigh ? 2 : 1;
    if (bounds.size() < needed)
        return true;
    const double low = row.readsLow ? bounds[0].as<double>() : 0.0;
    const double high = row.readsHigh ? bounds[1].as<double>() : 0.0;
    if (mRow == kBothRow) {
        if (x < low || x > high)
            x = x < low ? low : high;
    } else if (row.changes(x, low, high)) {
        x = row.apply(x, low, high);
    }
    return true;
}
