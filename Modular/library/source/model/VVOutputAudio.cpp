#include "VVOutputAudio.h"

#include <cstdint>

#include "VVAudioObjectBase.h"
#include "VVAudioSignal.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVInput.h"
#include "VVModelSupport.h"

namespace {

const VVSymbol& crossfadeName() {
    static const VVSymbol sName("crossfade");
    return sName;
}

/// A unit of the class when it is registered, else an empty handle.
VVObject makeUnit(VVSymbol className) {
    if (vvEnvironment == nullptr || vvEnvironment->isClassRegistered(className) != kVVErrNone)
        return VVObject();
    try {
        return VVObject(className, VVValue(1));
    } catch (const VVException&) {
        return VVObject();
    }
}

} // namespace

VVErr VVOutputAudio::registerClass() {
    return VVClassRegister(kVVSym_OutputAudio, "output", &VVOutputAudio::instantiate);
}

VVObjectBase* VVOutputAudio::instantiate(VVSymbol, VVValue arguments) {
    return new VVOutputAudio(arguments);
}

VVOutputAudio::VVOutputAudio(const VVValue& arguments) : VVOutput(arguments) {
    mTags = VVValue(VVSymbol("audio"));
    VVObject* signals[] = {&mInputSignal, &mOutputSignal, &mMixSignal, &mZeroSignal};
    for (VVObject* signal : signals)
        *signal = VVModelMakeSignal();
    mInputSignalPointer = dynamic_cast<VVAudioSignal*>(mInputSignal.instance());
    mOutputSignalPointer = dynamic_cast<VVAudioSignal*>(mOutputSignal.instance());
    mMixSignalPointer = dynamic_cast<VVAudioSignal*>(mMixSignal.instance());
    mZeroSignalPointer = dynamic_cast<VVAudioSignal*>(mZeroSignal.instance());

    mMixUnit = makeUnit(crossfadeName());
    mMixUnitPointer = dynamic_cast<VVAudioObjectBase*>(mMixUnit.instance());
    if (mMixUnitPointer == nullptr)
        mMixUnit = VVObject();
    else
        (void)mMixUnitPointer->setAttributeValue(VVSymbol("position"), VVValue(1.0)); // a number
    mGainUnit = makeUnit(kVVSym_gain);
    mGainUnitPointer = dynamic_cast<VVAudioObjectBase*>(mGainUnit.instance());
    if (mGainUnitPointer == nullptr)
        mGainUnit = VVObject();
    else
        (void)mGainUnitPointer->setAttributeValue(VVSymbol("linearGain"), VVValue(1.0)); // a number
}

VVOutputAudio::~VVOutputAudio() = default;

void VVOutputAudio::setupAudioSignals(unsigned short vectorSize, double) {
    // Setting up reports nothing: a signal that cannot be sized (memory ran
    // out) keeps its vectors, and each process copies only what they hold.
    if (mGainUnitPointer != nullptr)
        (void)mGainUnitPointer->setAttributeValue(VVSymbol("interpolated"), VVValue(1));
    VVAudioSignal* signals[] = {mInputSignalPointer, mOutputSignalPointer, mMixSignalPointer,
                                mZeroSignalPointer};
    for (VVAudioSignal* signal : signals)
        if (signal != nullptr)
            (void)signal->setNumChannels(VVValue(1));
    for (VVAudioSignal* signal : signals)
        if (signal != nullptr)
            (void)signal->setVectorSize(VVValue(static_cast<std::uint16_t>(vectorSize)));
    for (VVAudioSignal* signal : signals) {
        if (signal == nullptr || signal == mInputSignalPointer)
            continue;
        (void)signal->alloc();
        if (signal != mMixSignalPointer)
            (void)signal->clear();
    }
}

void VVOutputAudio::process(double* in, double* out, unsigned short vectorSize) noexcept {
    if (mInputSignalPointer == nullptr || mOutputSignalPointer == nullptr ||
        mMixSignalPointer == nullptr || mZeroSignalPointer == nullptr)
        return;
    // A vector reports nothing: a null in leaves the input signal as it was,
    // a unit that fails leaves its output as it was, and samples of out past
    // the output signal's length become zeros.
    (void)mInputSignalPointer->setVector64Copy(0, vectorSize, in);
    if (isMuted()) {
        (void)VVAudioSignal::copy(*mZeroSignalPointer, *mOutputSignalPointer, 0);
    } else {
        VVAudioSignal* source = mInputSignalPointer;
        // A control input has no signals: it counts as no link here.
        const VVInput* linked = getLinkedInput();
        VVAudioSignal* dry = linked != nullptr ? linked->getInputSignal() : nullptr;
        VVAudioSignal* received = linked != nullptr ? linked->getOutputSignal() : nullptr;
        if (dry != nullptr && received != nullptr) {
            if (linked->isBypassed()) {
                (void)VVAudioSignal::copy(*dry, *mMixSignalPointer, 0);
                source = mMixSignalPointer;
            } else if (mMixUnitPointer != nullptr) {
                // mMixUnit and mGainUnit hold the units for the output's
                // lifetime, so they need no in-use guard.
                (void)mMixUnitPointer->processReferenced(*received, *mInputSignalPointer,
                                                         *mMixSignalPointer);
                source = mMixSignalPointer;
            }
        }
        if (mGainUnitPointer != nullptr)
            (void)mGainUnitPointer->processReferenced(*source, *mOutputSignalPointer);
        else
            (void)VVAudioSignal::copy(*source, *mOutputSignalPointer, 0);
    }
    (void)mOutputSignalPointer->getVectorCopy(0, vectorSize, out);
}
