/*
 * Mixes whole signals: each input signal is added to each output signal with one float64 gain per
 * pair, channel by channel. Gain messages write the matrix and grow it when they name a pair
 * beyond the counts, and the next processing call uses the new gains at once, with no ramp.
 * Resizing saves the gains in a spare matrix and puts back those that still fit. Processing clears
 * every output signal it is given before adding to it, so outputs without gains are silent.
 */
#include "VVMultiMixer.h"

#include <algorithm>
#include <cstddef>

#include "VVAudioSignal.h"
#include "VVAudioSignalArray.h"
#include "VVElement.h"
#include "VVEnvironment.h"
#include "VVGainMessage.h"
#include "VVGlobalsCache.h"
#include "VVMatrixBase.h"
#include "VVMixer.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// The names this class registers, interned once.
struct MultiMixerNames {
    VVSymbol className{"multimixer"};
    VVSymbol numInputs{"numInputs"};
    VVSymbol numOutputs{"numOutputs"};
    VVSymbol setGain{"setGain"};
    VVSymbol setLinearGain{"setLinearGain"};
    VVSymbol setMidiGain{"setMidiGain"};
};
// Built on the first call, which keeps the symbols independent of the order in which globals are
// constructed.
const MultiMixerNames& names() {
    static const MultiMixerNames sNames;
    return sNames;
}

using VVGainMessage::columnsOf;
using VVGainMessage::dataOf;
using VVGainMessage::rowsOf;

} // namespace

//==============================================================================
// Construction.

VVErr VVMultiMixer::registerClass() {
    return VVClassRegister(names().className, "audio, mixer, matrix", &VVMultiMixer::instantiate);
}

VVObjectBase* VVMultiMixer::instantiate(VVSymbol, VVValue arguments) {
    return new VVMultiMixer(arguments);
}

VVMultiMixer::VVMultiMixer(const VVValue& arguments)
    : VVAudioObjectBase(arguments), mGainMatrix(mGainMatrixHandle.matrix()),
      mSpareMatrix(mSpareMatrixHandle.matrix()) {
    const MultiMixerNames& n = names();
    // The counts are registered without a setter that would reshape the matrix, so they are made
    // read-only as attributes. They change through setNumInputs, setNumOutputs or a gain message
    // that needs more room.
    checkSetUp(registerAttribute(n.numInputs, kVVDataTypeUInt16, &mNumInputs));
    checkSetUp(makeAttributeReadOnly(n.numInputs));
    checkSetUp(registerAttribute(n.numOutputs, kVVDataTypeUInt16, &mNumOutputs));
    checkSetUp(makeAttributeReadOnly(n.numOutputs));

    checkSetUp(registerMessage(n.setGain, &VVMultiMixer::setGain));
    checkSetUp(registerMessage(n.setLinearGain, &VVMultiMixer::setLinearGain));
    checkSetUp(registerMessage(n.setMidiGain, &VVMultiMixer::setMidiGain));
    checkSetUp(registerMessage(kVVSym_clear, &VVMultiMixer::clear));
    checkSetUp(setProcess(&VVMultiMixer::processAudio));

    // Both matrices must hold float64 before use, because dataOf casts their data without a check.
    const VVValue float64(kVVSym_float64);
    checkSetUp(mGainMatrix->setType(float64));
    checkSetUp(mSpareMatrix->setType(float64));
    const VVValue oneByOne(std::int32_t{1}, std::int32_t{1});
    checkSetUp(mGainMatrix->setDimensions(oneByOne));
    checkSetUp(mSpareMatrix->setDimensions(oneByOne));
    // Only the gain matrix is cleared: resize fills the spare one before it is read.
    checkSetUp(mGainMatrix->clear());
}

VVMultiMixer::~VVMultiMixer() = default;

//==============================================================================
// Counts and the matrix.

VVErr VVMultiMixer::setNumInputs(unsigned short count) {
    // An unchanged count returns early, before the matrix is copied, reshaped and cleared for
    // nothing.
    if (count == mNumInputs)
        return kVVErrNone;
    return resize(count, mNumOutputs);
}

VVErr VVMultiMixer::setNumOutputs(unsigned short count) {
    if (count == mNumOutputs)
        return kVVErrNone;
    return resize(mNumInputs, count);
}

// Saves the gains, changes the counts, reshapes and clears the matrix, then restores the shared
// cells. From 3 x 3 to 2 x 3 the gains of the third input are lost, and growing back gives that
// input zeros.
VVErr VVMultiMixer::resize(std::uint16_t inputs, std::uint16_t outputs) {
    if (!VVGainMessage::fitsGainMatrix(inputs, outputs))
        return kVVErrAllocFailed;
    // The copy comes before the counts change, so an error here leaves the mixer as it was.
    if (const VVErr err = VVMatrixBase::copy(*mGainMatrix, *mSpareMatrix); err != kVVErrNone)
        return err;
    const std::uint16_t previousInputs = mNumInputs;
    const std::uint16_t previousOutputs = mNumOutputs;
    mNumInputs = inputs;
    mNumOutputs = outputs;
    // Only an allocation failure is treated as an error. A count of 0 keeps the matrix's shape,
    // and the counts then limit what is restored and mixed.
    if (mGainMatrix->setDimensions(VVValue(inputs, outputs)) == kVVErrAllocFailed) {
        // The matrix kept its shape and gains; so do the counts.
        mNumInputs = previousInputs;
        mNumOutputs = previousOutputs;
        return kVVErrAllocFailed;
    }
    if (const VVErr err = mGainMatrix->clear(); err != kVVErrNone)
        return err;
    return restoreMatrix();
}

// Each matrix is indexed with its own column count, as a flat copy would shift the gains when the
// number of outputs changes: input 1, output 0 moves from offset 2 to offset 3 when two columns
// become three.
VVErr VVMultiMixer::restoreMatrix() {
    const std::size_t rows =
        std::min({rowsOf(mSpareMatrix), std::size_t{mNumInputs}, rowsOf(mGainMatrix)});
    const std::size_t columns =
        std::min({columnsOf(mSpareMatrix), std::size_t{mNumOutputs}, columnsOf(mGainMatrix)});
    const double* spare = dataOf(mSpareMatrix);
    double* gains = dataOf(mGainMatrix);
    if (spare == nullptr || gains == nullptr)
        return kVVErrNone;
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t o = 0; o < columns; ++o)
            gains[i * columnsOf(mGainMatrix) + o] = spare[i * columnsOf(mSpareMatrix) + o];
    return kVVErrNone;
}

// Extends each count only as far as the index needs and never reduces it. From 1 x 1, the pair (3,
// 2) leads to a resize to 4 x 3.
VVErr VVMultiMixer::checkMatrixSize(unsigned short input, unsigned short output) {
    const std::uint16_t inputs = input >= mNumInputs ? input + 1 : mNumInputs;
    const std::uint16_t outputs = output >= mNumOutputs ? output + 1 : mNumOutputs;
    if (inputs == mNumInputs && outputs == mNumOutputs)
        return kVVErrNone;
    // Both counts change in one resize.
    return resize(inputs, outputs);
}

// Reads the matrix by its own shape, not by the counts, and answers 0.0 for a pair outside it.
double VVMultiMixer::getGain(unsigned short input, unsigned short output) const noexcept {
    if (input >= rowsOf(mGainMatrix) || output >= columnsOf(mGainMatrix) ||
        dataOf(mGainMatrix) == nullptr)
        return 0.0;
    return dataOf(mGainMatrix)[std::size_t{input} * columnsOf(mGainMatrix) + output];
}

//==============================================================================
// Gain messages.

VVErr VVMultiMixer::applyGainMessage(const VVValue& input, VVGainScale scale) {
    // The callback lets apply grow the matrix after the message has passed its checks, so a
    // malformed message never causes a resize.
    return VVGainMessage::apply(
        input, scale, *mGainMatrix,
        [this](std::uint16_t in, std::uint16_t out) { return checkMatrixSize(in, out); });
}

VVErr VVMultiMixer::setGain(const VVValue& input, VVValue&) {
    return applyGainMessage(input, VVGainScale::decibels);
}

VVErr VVMultiMixer::setLinearGain(const VVValue& input, VVValue&) {
    return applyGainMessage(input, VVGainScale::linear);
}

VVErr VVMultiMixer::setMidiGain(const VVValue& input, VVValue&) {
    return applyGainMessage(input, VVGainScale::midi);
}

// Sets the gains back without touching the counts, so later messages find the same shape.
VVErr VVMultiMixer::clear() {
    return mGainMatrix->clear();
}

//==============================================================================
// Processing.

VVErr VVMultiMixer::processOne(const VVAudioSignal& input, VVAudioSignal& output,
                               double gain) noexcept {
    // Channel k goes only to channel k, up to the smaller channel count: a stereo input into a
    // mono output adds its first channel and drops the second. The samples are added to what the
    // output holds, so the caller must clear it first.
    const std::uint16_t channels = std::min(input.getNumChannels(), output.getNumChannels());
    for (std::uint16_t k = 0; k < channels; ++k) {
        const double* x = input.getSampleVector(k);
        double* y = output.getSampleVector(k);
        const std::size_t frames = std::min(input.getFrameCount(k), output.getSampleCount(k));
        // Unrolled so the loop's own branch is a small share of the work.
#pragma GCC unroll 4
        for (std::size_t j = 0; j < frames; ++j)
            y[j] += gain * x[j];
    }
    return kVVErrNone;
}

VVErr VVMultiMixer::processAudio(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs) {
    const double* gains = dataOf(mGainMatrix);
    const std::size_t columns = columnsOf(mGainMatrix);
    // Without gain data the input count becomes 0 instead of the method returning, so the loop
    // below still clears the outputs.
    const std::size_t inputCount =
        gains == nullptr
            ? 0
            : std::min<std::size_t>({inputs->getNumSignals(), mNumInputs, rowsOf(mGainMatrix)});
    // Limits the matrix columns that are read. With numOutputs at 2 and three output signals, the
    // third is cleared but gets no mix.
    const std::size_t mixedOutputs = std::min<std::size_t>(mNumOutputs, columns);
    const std::uint16_t outputCount = outputs->getNumSignals();
    // Every output is mixed; the first failure is the answer.
    VVErr first = kVVErrNone;
    for (std::uint16_t o = 0; o < outputCount; ++o) {
        VVAudioSignal* out = outputs->getSignal(o);
        if (out == nullptr)
            continue;
        if (const VVErr err = out->clear(); err != kVVErrNone) {
            if (first == kVVErrNone)
                first = err;
            continue; // no vectors to mix into
        }
        if (o >= mixedOutputs)
            continue; // outputs beyond numOutputs stay silent
        for (std::size_t i = 0; i < inputCount; ++i) {
            // The gain belongs to the pair of signals and applies to all the channels processOne
            // mixes. A zero gain or an empty input slot adds nothing.
            const double gain = gains[i * columns + o];
            const VVAudioSignal* in = inputs->getSignal(static_cast<unsigned short>(i));
            if (gain != 0.0 && in != nullptr) {
                const VVErr err = processOne(*in, *out, gain);
                if (first == kVVErrNone)
                    first = err;
            }
        }
    }
    return first;
}
