/// VVMultiMixer, the class "multimixer": mixes whole signals. Each output
/// signal of the output array is the sum of the signals of the input array,
/// each scaled by its own gain from a matrix of float64 gains with one row per
/// input signal and one column per output signal. Channel k of an input goes
/// to channel k of an output; channels are never crossed.
///
/// Gains are set by "setGain" (decibels), "setLinearGain" and "setMidiGain",
/// each with [input index, output index, gain]; a pair beyond the matrix grows
/// it (up to VVMixer::kMaximumCount inputs and outputs) keeping the gains
/// already set. The counts are read-only attributes and only grow. There is
/// no gain interpolation: a gain takes effect at the next process call.
///
/// Threads: processing runs under the base's in-use guard. Gain messages and
/// "clear" come from one control thread and must not run while another thread
/// processes (a message that grows the matrix replaces its data).
#pragma once

#include <cstdint>

#include "VVAudioObjectBase.h"
#include "VVBase.h"
#include "VVMatrix.h"

enum class VVGainScale : std::uint8_t;
class VVAudioSignal;
class VVAudioSignalArray;
class VVMatrixBase;
class VVObjectBase;
class VVSymbol;
class VVValue;

class VVMultiMixer : public VVAudioObjectBase {
public:
    /// Builds the base (the arguments go to it only), one input, one output,
    /// the gain and spare matrices (float64, 1 × 1, gain 0.0: silence), the
    /// read-only attributes and the messages, and installs processAudio.
    explicit VVMultiMixer(const VVValue& arguments);
    /// Releases the spare, then the gain matrix.
    ~VVMultiMixer() override;

    /// Registers "multimixer" with the tags "audio, mixer, matrix".
    static VVErr registerClass();
    /// The instantiation function: a new VVMultiMixer built from the arguments.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    //==========================================================================
    // Gain messages: exactly [input index, output index, gain], else
    // kVVErrWrongNumValues and nothing changes. Indexes as VVMixer::gainIndexOf
    // (kVVErrInvalidValue when refused). A pair beyond the matrix grows it
    // first (kVVErrAllocFailed, nothing changed, when it cannot: more than
    // VVMixer::kMaximumGainCells gains, or memory that cannot be had).

    /// The gain in decibels; a gain that is not a number element is refused
    /// with kVVErrInvalidValue.
    VVErr setGain(const VVValue& input, VVValue& output);
    /// The linear gain itself (a non-number gives 0.0).
    VVErr setLinearGain(const VVValue& input, VVValue& output);
    /// The MIDI-like gain (VVMixer::midiToLinear; a non-number gives 0.0).
    VVErr setMidiGain(const VVValue& input, VVValue& output);
    /// "clear": every gain becomes 0.0; the counts stay.
    VVErr clear();

    /// The process routine. Every signal of the output array is zeroed; each
    /// one below numOutputs then receives, for every input signal below
    /// numInputs with a gain not 0.0, that input times the gain (processOne).
    /// Empty slots are skipped. Outputs are zeroed before inputs are read: no
    /// signal may be both. kVVErrNone.
    VVErr processAudio(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs);
    /// Adds input × gain to output over the smaller channel count, each channel
    /// over the input's frames bounded by the output vector's length.
    static VVErr processOne(const VVAudioSignal& input, VVAudioSignal& output,
                            double gain) noexcept;

    //==========================================================================
    // Internal operations, public for inspection.

    /// Changes one count, resizing the matrix and keeping surviving gains.
    VVErr setNumInputs(unsigned short count);
    VVErr setNumOutputs(unsigned short count);
    /// Copies the surviving gains back from the spare matrix.
    VVErr restoreMatrix();
    /// Grows the counts so that the pair (input, output) exists.
    VVErr checkMatrixSize(unsigned short input, unsigned short output);

    std::uint16_t getNumInputs() const noexcept { return mNumInputs; }
    std::uint16_t getNumOutputs() const noexcept { return mNumOutputs; }
    /// The gain of a pair; 0.0 outside the matrix.
    double getGain(unsigned short input, unsigned short output) const noexcept;

private:
    /// The shared gain message (VVGainMessage::apply), growing through
    /// checkMatrixSize.
    VVErr applyGainMessage(const VVValue& input, VVGainScale scale);
    VVErr resize(std::uint16_t inputs, std::uint16_t outputs);

    std::uint16_t mNumInputs = 1;
    std::uint16_t mNumOutputs = 1;
    VVMatrix mGainMatrixHandle;
    VVMatrix mSpareMatrixHandle;
    VVMatrixBase* mGainMatrix = nullptr;
    VVMatrixBase* mSpareMatrix = nullptr;
};
