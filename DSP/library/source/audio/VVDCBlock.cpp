/*
 * Filters each channel with a recursion that remembers one previous input and one previous output.
 * Block processing and single-sample calculation both go through tick() and share mLastInput and
 * mLastOutput, so mixing the two on one channel continues the same history. updateMaxNumChannels()
 * sizes these vectors to the channel limit, and channels beyond them are not filtered.
 */
#include "VVDCBlock.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "VVAudioSignal.h"
#include "VVAudioSignalArray.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVSymbol.h"
#include "VVValue.h"

VVErr VVDCBlock::registerClass() {
    return VVClassRegister(kVVSym_dcblock, "dspLibrary, audio, processor, filter",
                           &VVDCBlock::instantiate);
}

VVObjectBase* VVDCBlock::instantiate(VVSymbol, VVValue arguments) {
    return new VVDCBlock(arguments);
}

VVDCBlock::VVDCBlock(const VVValue& arguments) : VVAudioObjectBase(arguments) {
    checkSetUp(registerMessage(kVVSym_clear, &VVDCBlock::clear));
    checkSetUp(registerMessage(kVVSym_updateMaxNumChannels, &VVDCBlock::updateMaxNumChannels));
    checkSetUp(hideMessage(kVVSym_updateMaxNumChannels));
    checkSetUp(setAttributeValue(kVVSym_maxNumChannels, arguments));
    checkSetUp(setProcess(&VVDCBlock::processAudio));
    checkSetUp(setCalculate(&VVDCBlock::calculateValue));
}

VVDCBlock::~VVDCBlock() = default;

VVErr VVDCBlock::clear() {
    std::fill(mLastInput.begin(), mLastInput.end(), 0.0);
    std::fill(mLastOutput.begin(), mLastOutput.end(), 0.0);
    return kVVErrNone;
}

// Resizing also zeroes both vectors, so a change of the channel limit restarts the filter on every
// channel.
VVErr VVDCBlock::updateMaxNumChannels(const VVValue&, VVValue&) {
    const std::size_t channels = getMaxNumChannels();
    try {
        mLastInput.assign(channels, 0.0);
        mLastOutput.assign(channels, 0.0);
    } catch (const std::bad_alloc&) {
        // One vector may already have its new length when the other fails; emptying both keeps the
        // lengths equal.
        mLastInput.clear();
        mLastOutput.clear();
        return kVVErrAllocFailed;
    }
    return kVVErrNone;
}

VVErr VVDCBlock::processAudio(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs) {
    VVAudioSignal* out = outputs->getNumSignals() > 0 ? outputs->getSignal(0) : nullptr;
    if (out == nullptr)
        return kVVErrNone;
    const VVAudioSignal* in = inputs->getNumSignals() > 0 ? inputs->getSignal(0) : nullptr;
    if (in == nullptr) {
        // Without an input the output is cleared and the filter state stays as it was.
        return out->clear();
    }
    // Output channels beyond this minimum are not written: with 2 input channels, 4 output
    // channels and state for 8, channels 2 and 3 keep what they held.
    const std::size_t channels = std::min<std::size_t>(
        {in->getNumChannels(), out->getNumChannels(), getStateChannelCount()});
    for (std::size_t c = 0; c < channels; ++c) {
        const auto channel = static_cast<unsigned short>(c);
        const std::size_t frames =
            std::min(in->getFrameCount(channel), out->getSampleCount(channel));
        const double* source = in->getSampleVector(channel);
        double* destination = out->getSampleVector(channel);
        if (frames == 0)
            continue;
        // The recursion runs in locals; the state is written back once.
        double lastInput = mLastInput[c];
        double lastOutput = mLastOutput[c];
        for (std::size_t j = 0; j < frames; ++j)
            destination[j] = tick(source[j], lastInput, lastOutput);
        mLastInput[c] = lastInput;
        mLastOutput[c] = lastOutput;
    }
    return kVVErrNone;
}

VVErr VVDCBlock::calculateValue(const double& x, double& y, void* data) {
    // The data pointer carries the channel index, not an address.
    const auto channel = reinterpret_cast<std::uintptr_t>(data);
    // Valid indexes run from 0 to the state count minus 1; for others y is left untouched.
    if (channel >= getStateChannelCount())
        return kVVErrInvalidValue;
    y = tick(x, mLastInput[channel], mLastOutput[channel]);
    return kVVErrNone;
}
