/// VVMixer, the class "mixer": mixes the channels of one signal into the
/// channels of another. Every output channel is the sum of the input
/// channels, each scaled by its own gain from a matrix of float64 gains with
/// one row per input channel and one column per output channel.
///
/// Gains are set one at a time by "setGain" (decibels), "setLinearGain" and
/// "setMidiGain", each with [input index, output index, gain]; a gain for a
/// pair beyond the matrix grows it (up to kMaximumCount inputs and outputs)
/// and keeps the gains already set. With "interpolated" on, a gain change is
/// ramped linearly over the next processed vector instead of jumping. The
/// output signal follows the mixer's number of outputs.
///
/// Threads: processing runs under the base's in-use guard. Gain messages,
/// attribute setters and "clear" come from one control thread and are not
/// synchronised with processing (a message that grows the matrix replaces its
/// data): the host runs them between process calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "VVAudioObjectBase.h"
#include "VVBase.h"
#include "VVMatrix.h"

enum class VVGainScale : std::uint8_t;
class VVAudioSignal;
class VVAudioSignalArray;
class VVElement;
class VVMatrixBase;
class VVObjectBase;
class VVSymbol;
class VVValue;

class VVMixer : public VVAudioObjectBase {
public:
    /// The largest number of inputs or outputs (the uint16 range): gain
    /// indexes 0 to 65534 are accepted; 65535 (its count would not fit),
    /// negative ones (an int32 −1 would wrap to 65535) and NaN are refused.
    static constexpr std::uint16_t kMaximumCount = 65535;
    /// The most gains (inputs × outputs) a gain matrix holds, 128 MB of
    /// float64: a shape beyond it answers kVVErrAllocFailed, as a block that
    /// cannot be had does, whatever the indexes.
    static constexpr std::size_t kMaximumGainCells = std::size_t{1} << 24;

    /// Builds the base (the arguments go to it only), the gain, running gain
    /// and spare matrices (float64, 1 × 1, gains 0.0: silence), registers
    /// the attributes and messages and installs processAudio.
    explicit VVMixer(const VVValue& arguments);
    /// Releases the spare, the running gain and the gain matrix.
    ~VVMixer() override;

    /// Registers "mixer" with the tags "audio, mixer".
    static VVErr registerClass();
    /// The instantiation function: a new VVMixer built from the arguments.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    //==========================================================================
    // Attributes "numInputs" and "numOutputs" (uint16; "interpolated" is a
    // plain boolean). A new count resizes the matrices, keeping the gains of
    // the inputs and outputs that remain (new cells 0.0). A count of 0 mixes
    // nothing on that side (the matrices keep their shape). kVVErrInvalidValue,
    // nothing changed, for a count above kMaximumCount, negative or NaN;
    // kVVErrAllocFailed, nothing changed, when the matrices cannot grow (more
    // than kMaximumGainCells gains, or memory that cannot be had).

    VVErr setNumInputs(const VVValue& value);
    VVErr setNumOutputs(const VVValue& value);

    //==========================================================================
    // Gain messages: exactly [input index, output index, gain], else
    // kVVErrWrongNumValues and nothing changes. Indexes convert as elements
    // convert to uint16 (a non-number is 0) and are refused with
    // kVVErrInvalidValue when at or above kMaximumCount, negative or NaN.
    // A pair beyond the matrix grows it first (kVVErrAllocFailed, nothing
    // changed, when it cannot: more than kMaximumGainCells gains, or memory
    // that cannot be had). With "interpolated" on, the next processed
    // vector ramps to the new gains.

    /// The gain in decibels: 10^(0.05 × dB). A gain that is not a number
    /// element is refused with kVVErrInvalidValue (it does not mean 0 dB).
    VVErr setGain(const VVValue& input, VVValue& output);
    /// The linear gain itself (a non-number gives 0.0).
    VVErr setLinearGain(const VVValue& input, VVValue& output);
    /// The MIDI-like gain (midiToLinear; a non-number gives 0.0).
    VVErr setMidiGain(const VVValue& input, VVValue& output);
    /// "clear": every gain and running gain becomes 0.0; counts unchanged.
    VVErr clear();

    //==========================================================================
    // Processing. Both routines first make the first output signal follow
    // the number of outputs (re-allocating it when its channel count differs,
    // as the signal's "maxNumChannels" setter does) and zero its channels,
    // then add each input channel i (below the input's channel count and
    // numInputs) times gain (i, o) to output channel o, over the input's
    // frames bounded by the output vector's length. Without an input signal
    // the output stays silent. The output is zeroed before the input is read:
    // pass two different signals. kVVErrNone.

    /// Plain mixing: gains of exactly 0.0 cost nothing. Runs the ramp instead
    /// when a gain message asked for one while "interpolated" was on.
    VVErr processAudio(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs);
    /// One ramp: each pair's gain moves from the running gain to the gain in
    /// equal steps of 1/vectorSize, reaching it at the vector's last sample;
    /// the running gain then holds the gain.
    VVErr processAudioInterpolated(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs);

    //==========================================================================
    // Internal operations, public for inspection.

    /// Grows the counts so that the pair (input, output) exists.
    VVErr checkMatrixSize(unsigned short input, unsigned short output);
    /// Copies the gains of the spare matrix that still have an input and an
    /// output back into the gain and the running gain matrix.
    VVErr restoreMatrix();

    std::uint16_t getNumInputs() const noexcept { return mNumInputs; }
    std::uint16_t getNumOutputs() const noexcept { return mNumOutputs; }
    bool isInterpolated() const noexcept { return mInterpolated; }
    /// The gain (running gain) of a pair; 0.0 outside the matrix.
    double getGain(unsigned short input, unsigned short output) const noexcept;
    double getRunningGain(unsigned short input, unsigned short output) const noexcept;

    /// 10^(0.05 × dB).
    static double decibelsToLinear(double decibels) noexcept;
    /// 0.0 for m ≤ 0; else dB = (pow(m / 100, 0.4927812026033722) − 1) × 96
    /// and 0.0 when dB ≤ −96, else decibelsToLinear(dB): 100 gives 1.0, 127
    /// gives +12 dB.
    static double midiToLinear(double midi) noexcept;
    /// The index an element names (its uint16 conversion; a non-number is
    /// 0); false when it is negative, NaN or not below kMaximumCount.
    static bool gainIndexOf(const VVElement& element, std::uint16_t& index) noexcept;
    /// The count a value names (as gainIndexOf, up to kMaximumCount itself;
    /// an empty value is 0).
    static bool countOf(const VVValue& value, std::uint16_t& count) noexcept;

private:
    /// The shared gain message (VVGainMessage::apply), growing through
    /// checkMatrixSize.
    VVErr applyGainMessage(const VVValue& input, VVGainScale scale);
    /// Sets both counts and resizes the matrices, keeping surviving gains.
    VVErr resize(std::uint16_t inputs, std::uint16_t outputs);
    /// The output set-up both routines start with; the first output signal,
    /// or null.
    VVAudioSignal* prepareOutput(VVAudioSignalArray* outputs);

    std::uint16_t mNumInputs = 1;
    std::uint16_t mNumOutputs = 1;
    bool mInterpolated = false;
    /// Raised by a gain message while interpolated; the next processAudio
    /// runs one ramp and lowers it. The routine installed stays processAudio,
    /// so processing never swaps routines itself.
    std::atomic<bool> mRampPending{false};

    VVMatrix mGainMatrixHandle;
    VVMatrix mRunningGainMatrixHandle;
    VVMatrix mSpareMatrixHandle;
    VVMatrixBase* mGainMatrix = nullptr;
    VVMatrixBase* mRunningGainMatrix = nullptr;
    VVMatrixBase* mSpareMatrix = nullptr;
};
