/*
 * Reads an element as a whole number: int32 values pass through, floats only when finite and
 * without a fraction, and other types answer false, leaving number untouched.
 */
#include "VVWholeNumber.h"

#include <cmath>

#include "VVElement.h"

bool VVElementAsWholeInt32(const VVElement& element, std::int32_t& number) noexcept {
    switch (element.type()) {
    case kVVDataTypeInt32:
        number = element.as<std::int32_t>();
        return true;
    case kVVDataTypeFloat32:
    case kVVDataTypeFloat64: {
        const double x = element.as<double>();
        if (!std::isfinite(x) || std::trunc(x) != x)
            return false;
        number = VVSaturatingTruncate<std::int32_t>(x);
        return true;
    }
    default:
        return false;
    }
}
