/// The numeric machinery of matrices: the table that tells, for each of the ten
/// numeric element types, how many bytes a value takes and how it converts to
/// and from a value element; the element-wise addition and subtraction
/// routines; and the three out-of-bounds operations (wrap, clip, fold) that
/// bring a row or column index back into a matrix.
///
/// Everything here is stateless and may be called from any thread.
#pragma once

#include "VVDataType.h"
#include "VVElement.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

/// The routine an element-wise matrix operation calls once per value:
/// (result value, value of a, value of b), each pointing into its block at the
/// same byte offset.
using VVMatrixIteratorFunction = void (*)(void* result, void* a, void* b);

/// result = a + b in the value type T. Integer types wrap around.
template <class T> void VVMatrixBaseIteratorAdd(void* result, void* a, void* b) noexcept {
    T x, y;
    std::memcpy(&x, a, sizeof(T));
    std::memcpy(&y, b, sizeof(T));
    T sum;
    if constexpr (std::is_integral_v<T>) {
        // Unsigned arithmetic: a signed overflow would be undefined, a wrap is what we want.
        using U = std::make_unsigned_t<T>;
        sum = static_cast<T>(static_cast<U>(static_cast<U>(x) + static_cast<U>(y)));
    } else {
        sum = x + y;
    }
    std::memcpy(result, &sum, sizeof(T));
}

/// result = a - b in the value type T. Integer types wrap around.
template <class T> void VVMatrixBaseIteratorSubtract(void* result, void* a, void* b) noexcept {
    T x, y;
    std::memcpy(&x, a, sizeof(T));
    std::memcpy(&y, b, sizeof(T));
    T difference;
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        difference = static_cast<T>(static_cast<U>(static_cast<U>(x) - static_cast<U>(y)));
    } else {
        difference = x - y;
    }
    std::memcpy(result, &difference, sizeof(T));
}

/// One row of the matrix element-type table.
struct VVMatrixTypeRow {
    VVDataType type;
    /// Bytes per value.
    std::uint8_t size;
    /// Converts the element to this type (the element conversions: floats
    /// truncated, integers narrowed to their low bits, non-numbers give 0) and
    /// writes it at destination, which need not be aligned.
    void (*store)(void* destination, const VVElement& element);
    /// Reads one value at source (need not be aligned) into the element, as an
    /// element of this type.
    void (*load)(const void* source, VVElement& element);
    /// Element-wise sum and difference; null for the types matrices do not add.
    VVMatrixIteratorFunction add;
    VVMatrixIteratorFunction subtract;
};

/// The row of a numeric type (float32 ... uint64); null for any other type.
const VVMatrixTypeRow* VVMatrixTypeRowFor(VVDataType type) noexcept;

//==============================================================================
// Out-of-bounds operations. Each takes an index and a count (at least 1),
// works in double precision, truncates the result to an integer, stores it in
// index and answers true when the index was outside [0, count) and changed.

/// Indices in [0, count) stay; count and above become fmod(index, count);
/// below 0 count back from the count (-3 in 160 gives 157). An index below 0 by
/// an exact multiple of the count becomes 0.
inline bool VVMatrixWrapIndex(std::int32_t& index, std::int32_t count) noexcept {
    const double x = index;
    const double n = count;
    double result = x;
    if (x >= n)
        result = std::fmod(x, n);
    else if (x < 0.0) {
        result = n - std::fmod(-x, n);
        // The plain formula gives the count itself here, which is no valid index.
        if (result >= n)
            result = 0.0;
    }
    const auto wrapped = static_cast<std::int32_t>(result);
    const bool outOfBounds = wrapped != index;
    index = wrapped;
    return outOfBounds;
}

/// Below 0 becomes 0, above count - 1 becomes count - 1.
inline bool VVMatrixClipIndex(std::int32_t& index, std::int32_t count) noexcept {
    const double x = index;
    double result = x;
    if (x < 0.0)
        result = 0.0;
    else if (x > count - 1.0)
        result = count - 1.0;
    const auto clipped = static_cast<std::int32_t>(result);
    const bool outOfBounds = clipped != index;
    index = clipped;
    return outOfBounds;
}

/// Mirrors at 0 and at the count: indices in [0, count] stay, others become
/// |remainder(index, 2 count)| (IEEE remainder); a result equal to the count
/// becomes count - 1. -3 gives 3; 123 in 120 gives 117.
inline bool VVMatrixFoldIndex(std::int32_t& index, std::int32_t count) noexcept {
    const double x = index;
    const double n = count;
    double result = x;
    if (x < 0.0 || x > n)
        result = std::fabs(std::remainder(x, 2.0 * n));
    if (result == n)
        result = n - 1.0;
    const auto folded = static_cast<std::int32_t>(result);
    const bool outOfBounds = folded != index;
    index = folded;
    return outOfBounds;
}
