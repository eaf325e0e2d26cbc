/// The gain messages "setGain", "setLinearGain" and "setMidiGain" that
/// VVMixer and VVMultiMixer share, and the float64 gain matrix they write.
/// Internal to the DSP library: the public headers only forward-declare
/// VVGainScale.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "VVBase.h"
#include "VVElement.h"
#include "VVMatrixBase.h"
#include "VVMixer.h"
#include "VVValue.h"

/// How a gain message's gain reads: decibels, linear or MIDI-like.
enum class VVGainScale : std::uint8_t { decibels, linear, midi };

namespace VVGainMessage {

/// The gains of a float64 gain matrix (rows are inputs, columns outputs).
inline double* dataOf(const VVMatrixBase* matrix) noexcept {
    return static_cast<double*>(matrix->getData());
}

inline std::size_t rowsOf(const VVMatrixBase* matrix) noexcept {
    return static_cast<std::size_t>(std::max(matrix->getRowCount(), 0));
}

inline std::size_t columnsOf(const VVMatrixBase* matrix) noexcept {
    return static_cast<std::size_t>(std::max(matrix->getColumnCount(), 0));
}

/// Whether a gain matrix of inputs × outputs stays within the bound on its
/// size (a count of 0 keeps the matrix's shape, so it always does).
inline bool fitsGainMatrix(std::uint16_t inputs, std::uint16_t outputs) noexcept {
    return std::size_t{inputs} * outputs <= VVMixer::kMaximumGainCells;
}

/// Applies [input index, output index, gain] to a gain matrix:
/// kVVErrWrongNumValues for any other element count; kVVErrInvalidValue for
/// an index VVMixer::gainIndexOf refuses or a decibel gain that is not a
/// number; then `grow(input, output)` makes the pair exist (its error, such
/// as kVVErrAllocFailed, is returned as is) and kVVErrOutOfBounds when the
/// matrix still does not hold it. Nothing is written unless it returns
/// kVVErrNone.
template <class Grow>
VVErr apply(const VVValue& message, VVGainScale scale, VVMatrixBase& gains, Grow&& grow) {
    if (message.size() != 3)
        return kVVErrWrongNumValues;
    std::uint16_t in = 0;
    std::uint16_t out = 0;
    if (!VVMixer::gainIndexOf(message[0], in) || !VVMixer::gainIndexOf(message[1], out))
        return kVVErrInvalidValue;
    if (scale == VVGainScale::decibels && !message[2].isNumerical())
        return kVVErrInvalidValue;
    const double value = message[2].as<double>();
    if (const VVErr err = grow(in, out); err != kVVErrNone)
        return err;
    if (in >= rowsOf(&gains) || out >= columnsOf(&gains))
        return kVVErrOutOfBounds;

    double gain = value;
    if (scale == VVGainScale::decibels)
        gain = VVMixer::decibelsToLinear(value);
    else if (scale == VVGainScale::midi)
        gain = VVMixer::midiToLinear(value);
    dataOf(&gains)[std::size_t{in} * columnsOf(&gains) + out] = gain;
    return kVVErrNone;
}

} // namespace VVGainMessage
