/*
 * Mixes the channels of the first input signal into the channels of the first output signal, with
 * one float64 gain per pair of input and output channel. Gain messages write the target gains and
 * grow the counts and matrices when they name a pair beyond them. Plain processing reads the
 * targets directly; with interpolation on, a message also raises a flag, and the processing call
 * that takes it ramps from the running gains to the targets. Resizing passes the gains through a
 * spare matrix, and changes or rolls back counts and matrices together.
 */
#include "VVMixer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "VVAudioSignal.h"
#include "VVAudioSignalArray.h"
#include "VVElement.h"
#include "VVEnvironment.h"
#include "VVGainMessage.h"
#include "VVGlobalsCache.h"
#include "VVMatrixBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// The names this class registers, interned once.
struct MixerNames {
    VVSymbol className{"mixer"};
    VVSymbol numInputs{"numInputs"};
    VVSymbol numOutputs{"numOutputs"};
    VVSymbol interpolated{"interpolated"};
    VVSymbol setGain{"setGain"};
    VVSymbol setLinearGain{"setLinearGain"};
    VVSymbol setMidiGain{"setMidiGain"};
};
// The names are built on the first call, not during static initialisation, so they do not depend
// on the order in which other globals are constructed.
const MixerNames& names() {
    static const MixerNames sNames;
    return sNames;
}

/// [rows, columns] as two uint16 elements (inline: no allocation).
VVValue dimensionsOf(std::uint16_t rows, std::uint16_t columns) {
    return VVValue(rows, columns);
}

using VVGainMessage::columnsOf;
using VVGainMessage::dataOf;
using VVGainMessage::rowsOf;

/// The gain at (row, column) of a float64 matrix, 0.0 outside it.
double gainAt(const VVMatrixBase* matrix, std::size_t row, std::size_t column) noexcept {
    // The bounds tested are the matrix's own shape, not the mixer's counts. They come before the
    // row-major offset, because a column past the end would otherwise land in the next row.
    if (row >= rowsOf(matrix) || column >= columnsOf(matrix) || matrix->getData() == nullptr)
        return 0.0;
    return dataOf(matrix)[row * columnsOf(matrix) + column];
}

} // namespace

//==============================================================================
// Conversions.

double VVMixer::decibelsToLinear(double decibels) noexcept {
    // The factor 0.05 is a division by 20, as the gains scale amplitudes: 0 dB gives 1.0, 20 dB
    // gives 10.0 and -20 dB gives 0.1.
    return std::pow(10.0, 0.05 * decibels);
}

// Maps the value through a power curve to decibels and then to a linear gain. 100 gives 0 dB and
// so 1.0, 50 gives about -27.8 dB or 0.041, and 127 gives about +12 dB, since nothing caps the
// top.
double VVMixer::midiToLinear(double midi) noexcept {
    if (midi <= 0.0)
        return 0.0;
    const double decibels = (std::pow(midi / 100.0, 0.4927812026033722) - 1.0) * 96.0;
    // Only a tiny positive value can round down to -96 dB here. It becomes true silence instead of
    // a residual gain of about 0.000016.
    return decibels <= -96.0 ? 0.0 : decibelsToLinear(decibels);
}

bool VVMixer::gainIndexOf(const VVElement& element, std::uint16_t& index) noexcept {
    // Judge the number before its 16-bit conversion: -1 would wrap to 65535
    // and 65536 to 0, both naming a cell the caller did not mean.
    if (element.isNumerical()) {
        const double number = element.as<double>();
        // The test is written as a negated range so that NaN, which fails both comparisons, is
        // refused too.
        if (!(number >= 0.0 && number < kMaximumCount))
            return false;
    }
    // An element that is not a number skips the range test above and is judged by its converted
    // value alone. The index is written even when the answer is false, so callers use it only on
    // true.
    index = element.as<std::uint16_t>();
    return index < kMaximumCount;
}

// An empty value counts as 0, and only the first element is read. Unlike an index, a count may
// equal kMaximumCount: the highest index allowed is one below it and needs exactly that count.
bool VVMixer::countOf(const VVValue& value, std::uint16_t& count) noexcept {
    if (value.empty()) {
        count = 0;
        return true;
    }
    const VVElement& element = value[0];
    if (element.isNumerical()) {
        const double number = element.as<double>();
        if (!(number >= 0.0 && number <= kMaximumCount))
            return false;
    }
    count = element.as<std::uint16_t>();
    return count <= kMaximumCount;
}

//==============================================================================
// Construction.

VVErr VVMixer::registerClass() {
    return VVClassRegister(names().className, "audio, mixer", &VVMixer::instantiate);
}

VVObjectBase* VVMixer::instantiate(VVSymbol, VVValue arguments) {
    return new VVMixer(arguments);
}

// The matrix pointers are taken from the handles, so the handles have to be declared before the
// pointers in the class: members are initialised in declaration order.
VVMixer::VVMixer(const VVValue& arguments)
    : VVAudioObjectBase(arguments), mGainMatrix(mGainMatrixHandle.matrix()),
      mRunningGainMatrix(mRunningGainMatrixHandle.matrix()),
      mSpareMatrix(mSpareMatrixHandle.matrix()) {
    const MixerNames& n = names();
    // Both counts are registered with setters, as a new count must also reshape the matrices. The
    // interpolated flag needs none: applyGainMessage reads it at each message.
    checkSetUp(
        registerAttribute(n.numInputs, kVVDataTypeUInt16, &mNumInputs, &VVMixer::setNumInputs));
    checkSetUp(
        registerAttribute(n.numOutputs, kVVDataTypeUInt16, &mNumOutputs, &VVMixer::setNumOutputs));
    checkSetUp(registerAttribute(n.interpolated, kVVDataTypeBoolean, &mInterpolated));

    checkSetUp(registerMessage(n.setGain, &VVMixer::setGain));
    checkSetUp(registerMessage(n.setLinearGain, &VVMixer::setLinearGain));
    checkSetUp(registerMessage(n.setMidiGain, &VVMixer::setMidiGain));
    checkSetUp(registerMessage(kVVSym_clear, &VVMixer::clear));

    // dataOf casts matrix data to double without checking, so all three matrices must be float64
    // before a gain is read or written.
    const VVValue float64(kVVSym_float64);
    for (VVMatrixBase* matrix : {mGainMatrix, mRunningGainMatrix, mSpareMatrix})
        checkSetUp(matrix->setType(float64));
    const VVValue oneByOne(std::int32_t{1}, std::int32_t{1});
    for (VVMatrixBase* matrix : {mGainMatrix, mRunningGainMatrix, mSpareMatrix})
        checkSetUp(matrix->setDimensions(oneByOne));
    // The spare matrix is left uncleared, as resize overwrites it with the current gains before
    // restoreMatrix reads it.
    checkSetUp(mGainMatrix->clear());
    checkSetUp(mRunningGainMatrix->clear());
    checkSetUp(setProcess(&VVMixer::processAudio));
}

VVMixer::~VVMixer() = default;

//==============================================================================
// Counts and the matrices.

VVErr VVMixer::setNumInputs(const VVValue& value) {
    std::uint16_t count = 0;
    if (!countOf(value, count))
        return kVVErrInvalidValue;
    // Setting the count it already has returns before resize, so it costs no copy and leaves the
    // running gains alone.
    if (count == mNumInputs)
        return kVVErrNone;
    return resize(count, mNumOutputs);
}

VVErr VVMixer::setNumOutputs(const VVValue& value) {
    std::uint16_t count = 0;
    if (!countOf(value, count))
        return kVVErrInvalidValue;
    if (count == mNumOutputs)
        return kVVErrNone;
    return resize(mNumInputs, count);
}

// Copies the gains to the spare matrix, reshapes and clears both live matrices, then puts back the
// cells that old and new shape share. Going from 2 x 2 to 3 x 2 keeps all four gains and adds a
// row of zeros. A count of 0 shares no cells, so the gains are gone when the count grows again.
VVErr VVMixer::resize(std::uint16_t inputs, std::uint16_t outputs) {
    // Two counts that are each within range can still have too large a product, so the product is
    // checked here, before anything changes.
    if (!VVGainMessage::fitsGainMatrix(inputs, outputs))
        return kVVErrAllocFailed;
    // A failed copy returns while the counts and live matrices are still untouched. The rollback
    // below relies on this copy.
    if (const VVErr err = VVMatrixBase::copy(*mGainMatrix, *mSpareMatrix); err != kVVErrNone)
        return err;
    const std::uint16_t previousInputs = mNumInputs;
    const std::uint16_t previousOutputs = mNumOutputs;
    mNumInputs = inputs;
    mNumOutputs = outputs;
    // A count of 0 is refused by the matrices as a dimension: they keep
    // their shape and that side mixes nothing until a count grows again.
    const VVValue dimensions = dimensionsOf(inputs, outputs);
    // Only an allocation failure triggers the rollback. The second matrix may fail after the first
    // was reshaped, so both are restored.
    if (mGainMatrix->setDimensions(dimensions) == kVVErrAllocFailed ||
        mRunningGainMatrix->setDimensions(dimensions) == kVVErrAllocFailed) {
        // Put everything back as it was (the running gains restart from the
        // gains, which is where a completed ramp leaves them).
        mNumInputs = previousInputs;
        mNumOutputs = previousOutputs;
        // Restoring from the copy made above, which succeeded.
        (void)VVMatrixBase::copy(*mSpareMatrix, *mGainMatrix);
        // Restoring from the copy made above, which succeeded.
        (void)VVMatrixBase::copy(*mSpareMatrix, *mRunningGainMatrix);
        return kVVErrAllocFailed;
    }
    // Clearing makes the cells outside the shared area start at gain 0.
    if (const VVErr err = mGainMatrix->clear(); err != kVVErrNone)
        return err;
    if (const VVErr err = mRunningGainMatrix->clear(); err != kVVErrNone)
        return err;
    return restoreMatrix();
}

// Copies cell by cell, because the offset of a cell depends on the column count: input 1, output 0
// sits at offset 2 with two columns but at 3 with three. The limits take the smallest of all
// shapes and counts, which also covers a matrix that kept its shape after a count of 0.
VVErr VVMixer::restoreMatrix() {
    const std::size_t rows = std::min({rowsOf(mSpareMatrix), std::size_t{mNumInputs},
                                       rowsOf(mGainMatrix), rowsOf(mRunningGainMatrix)});
    const std::size_t columns = std::min({columnsOf(mSpareMatrix), std::size_t{mNumOutputs},
                                          columnsOf(mGainMatrix), columnsOf(mRunningGainMatrix)});
    const double* spare = dataOf(mSpareMatrix);
    double* gains = dataOf(mGainMatrix);
    double* running = dataOf(mRunningGainMatrix);
    if (spare == nullptr || gains == nullptr || running == nullptr)
        return kVVErrNone;
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t o = 0; o < columns; ++o) {
            const double gain = spare[i * columnsOf(mSpareMatrix) + o];
            gains[i * columnsOf(mGainMatrix) + o] = gain;
            // The running gain gets the same value as the target, so a carried-over cell has
            // nothing left to ramp after a resize.
            running[i * columnsOf(mRunningGainMatrix) + o] = gain;
        }
    }
    return kVVErrNone;
}

// Grows the counts just enough to include the pair and never shrinks them. With 2 inputs and 2
// outputs, the pair (4, 0) asks for 5 x 2. Both counts go into one resize, so a failure rolls back
// both.
VVErr VVMixer::checkMatrixSize(unsigned short input, unsigned short output) {
    const std::uint16_t inputs = input >= mNumInputs ? input + 1 : mNumInputs;
    const std::uint16_t outputs = output >= mNumOutputs ? output + 1 : mNumOutputs;
    if (inputs == mNumInputs && outputs == mNumOutputs)
        return kVVErrNone;
    return resize(inputs, outputs);
}

double VVMixer::getGain(unsigned short input, unsigned short output) const noexcept {
    return gainAt(mGainMatrix, input, output);
}

// Differs from getGain while an interpolated change is waiting for its ramp.
double VVMixer::getRunningGain(unsigned short input, unsigned short output) const noexcept {
    return gainAt(mRunningGainMatrix, input, output);
}

//==============================================================================
// Gain messages.

VVErr VVMixer::applyGainMessage(const VVValue& input, VVGainScale scale) {
    // The callback may reshape the gain matrix in the middle of apply, which is why apply reads
    // the matrix's shape and data only after it returns.
    const VVErr err = VVGainMessage::apply(
        input, scale, *mGainMatrix,
        [this](std::uint16_t in, std::uint16_t out) { return checkMatrixSize(in, out); });
    // The flag is raised after the gain is written. The release store pairs with the acquiring
    // exchange in processAudio, so the call that takes the flag also sees the new gain. Without
    // interpolation no flag is needed, as processAudio reads the targets directly.
    if (err == kVVErrNone && mInterpolated)
        mRampPending.store(true, std::memory_order_release);
    return err;
}

// The message [0, 1, -6] sets the gain from input 0 to output 1 to about 0.501.
VVErr VVMixer::setGain(const VVValue& input, VVValue&) {
    return applyGainMessage(input, VVGainScale::decibels);
}

VVErr VVMixer::setLinearGain(const VVValue& input, VVValue&) {
    return applyGainMessage(input, VVGainScale::linear);
}

VVErr VVMixer::setMidiGain(const VVValue& input, VVValue&) {
    return applyGainMessage(input, VVGainScale::midi);
}

// Clears targets and running gains together, so the mix goes silent without a ramp, and a ramp
// still pending runs from 0 to 0. Counts and shapes stay.
VVErr VVMixer::clear() {
    if (const VVErr err = mGainMatrix->clear(); err != kVVErrNone)
        return err;
    if (const VVErr err = mRunningGainMatrix->clear(); err != kVVErrNone)
        return err;
    return kVVErrNone;
}

//==============================================================================
// Processing.

VVAudioSignal* VVMixer::prepareOutput(VVAudioSignalArray* outputs) {
    // A null result tells both processing methods that there is nothing to write to.
    VVAudioSignal* out = outputs->getNumSignals() > 0 ? outputs->getSignal(0) : nullptr;
    if (out == nullptr)
        return nullptr;
    if (out->getNumChannels() != mNumOutputs) {
        // The output follows the mixer's outputs. This re-allocates an owning
        // signal, so it happens only when the count differs.
        // A signal that cannot follow keeps its channels: the mix never goes
        // past the output's own count.
        const VVValue count(mNumOutputs);
        (void)out->setMaxNumChannels(count);
        (void)out->setNumChannels(count);
    }
    (void)out->clear(); // a signal without a vector table has no channels to mix into
    return out;
}

VVErr VVMixer::processAudio(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs) {
    // The plain load keeps the usual call free of an atomic write. The exchange lowers the flag as
    // it reads it, so several messages between two calls share one ramp.
    if (mRampPending.load(std::memory_order_relaxed) &&
        mRampPending.exchange(false, std::memory_order_acq_rel))
        return processAudioInterpolated(inputs, outputs);
    VVAudioSignal* out = prepareOutput(outputs);
    // The output has already been cleared at this point, so a missing input yields silence, not
    // the previous block.
    const VVAudioSignal* in = inputs->getNumSignals() > 0 ? inputs->getSignal(0) : nullptr;
    if (out == nullptr || in == nullptr)
        return kVVErrNone;
    const double* gains = dataOf(mGainMatrix);
    const std::size_t columns = columnsOf(mGainMatrix);
    // The signal can have fewer channels than the mixer has inputs, or more. Taking the smallest
    // count keeps both the signal and the matrix in bounds.
    const std::size_t inputCount =
        std::min<std::size_t>({in->getNumChannels(), mNumInputs, rowsOf(mGainMatrix)});
    const std::size_t outputCount =
        std::min<std::size_t>({out->getNumChannels(), mNumOutputs, columns});
    if (gains == nullptr)
        return kVVErrNone;
    for (std::size_t o = 0; o < outputCount; ++o) {
        const auto outputChannel = static_cast<unsigned short>(o);
        double* y = out->getSampleVector(outputChannel);
        const std::size_t length = out->getSampleCount(outputChannel);
        for (std::size_t i = 0; i < inputCount; ++i) {
            const double gain = gains[i * columns + o];
            // Skipping a zero gain saves the loop, and also keeps an infinite or NaN input sample
            // out of the sum, since 0 times either is NaN.
            if (gain == 0.0)
                continue;
            const auto inputChannel = static_cast<unsigned short>(i);
            const double* x = in->getSampleVector(inputChannel);
            const std::size_t frames =
                std::min<std::size_t>(in->getFrameCount(inputChannel), length);
            // Unrolled so the loop's own branch is a small share of the work.
#pragma GCC unroll 4
            for (std::size_t j = 0; j < frames; ++j)
                y[j] += gain * x[j];
        }
    }
    return kVVErrNone;
}

// Does the same mix as processAudio, but moves each gain in equal steps from its running value to
// its target.
VVErr VVMixer::processAudioInterpolated(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs) {
    VVAudioSignal* out = prepareOutput(outputs);
    const VVAudioSignal* in = inputs->getNumSignals() > 0 ? inputs->getSignal(0) : nullptr;
    if (out == nullptr || in == nullptr)
        return kVVErrNone;
    const double* gains = dataOf(mGainMatrix);
    double* running = dataOf(mRunningGainMatrix);
    if (gains == nullptr || running == nullptr)
        return kVVErrNone;
    const std::size_t gainColumns = columnsOf(mGainMatrix);
    const std::size_t runningColumns = columnsOf(mRunningGainMatrix);
    const std::size_t inputCount = std::min<std::size_t>(
        {in->getNumChannels(), mNumInputs, rowsOf(mGainMatrix), rowsOf(mRunningGainMatrix)});
    const std::size_t outputCount =
        std::min<std::size_t>({out->getNumChannels(), mNumOutputs, gainColumns, runningColumns});
    const std::size_t vectorSize = in->getVectorSize();
    for (std::size_t o = 0; o < outputCount; ++o) {
        const auto outputChannel = static_cast<unsigned short>(o);
        double* y = out->getSampleVector(outputChannel);
        const std::size_t length = out->getSampleCount(outputChannel);
        for (std::size_t i = 0; i < inputCount; ++i) {
            // A zero target is not skipped here: the running gain may still be above 0 and has to
            // fade out.
            const double target = gains[i * gainColumns + o];
            double& current = running[i * runningColumns + o];
            const auto inputChannel = static_cast<unsigned short>(i);
            const double* x = in->getSampleVector(inputChannel);
            const std::size_t frames =
                std::min<std::size_t>(in->getFrameCount(inputChannel), length);
            if (frames > 0) {
                // From 0 to 1 with a vector of 64 samples the step is 1/64. The step is added
                // before the multiplication, so the first sample gets 1/64 and the 64th gets the
                // full target.
                const double step = (target - current) / static_cast<double>(vectorSize);
                double gain = current;
                for (std::size_t j = 0; j < frames; ++j) {
                    gain += step;
                    y[j] += x[j] * gain;
                }
            }
            // Storing the target itself drops the rounding error of the repeated additions, and
            // settles the cell even when the channel had no frames.
            current = target;
        }
    }
    return kVVErrNone;
}
