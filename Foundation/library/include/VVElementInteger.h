/// Reading an element as a whole number where a caller branches on an int32
/// (a flag, a count, an index, a position). Pure Data sends every number as
/// a float64, so a float64 that holds a whole int32 counts as that int32.
#pragma once

#include <cstdint>

#include "VVElement.h"

/// True, with number set, for an int32 element and for a float64 element
/// holding a whole number within the int32 range (2.0 gives 2, -1.0 gives
/// -1); false, number untouched, for anything else (2.5, NaN, 3e10, a
/// symbol, other numeric widths). Any thread.
inline bool VVElementToInt32(const VVElement& element, std::int32_t& number) noexcept {
    if (element.type() == kVVDataTypeInt32) {
        number = element.as<std::int32_t>();
        return true;
    }
    if (element.type() != kVVDataTypeFloat64)
        return false;
    const double value = element.as<double>();
    // The range test first: it also refuses NaN, and keeps the cast defined.
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        return false;
    const auto whole = static_cast<std::int32_t>(value);
    if (static_cast<double>(whole) != value)
        return false;
    number = whole;
    return true;
}
