/// Reading a number that the host may have sent as a float64. Pd hands every
/// number over as a float64, so wherever code branches on an int32 (a flag,
/// a count, an index, a position), a whole float64 must count as that int32.
#pragma once

#include <cstdint>

class VVElement;

/// Whether element counts as an int32: an int32 element itself, or a float32
/// or float64 element holding a whole number (beyond the int32 range it
/// saturates at the nearest limit). number becomes that int32 when true and
/// is left alone otherwise (a fraction, a NaN, or any other kind). Any thread.
bool VVElementAsWholeInt32(const VVElement& element, std::int32_t& number) noexcept;
