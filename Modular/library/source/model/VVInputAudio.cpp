#include "VVInputAudio.h"

#include <cstdint>

#include "VVAudioSignal.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"

VVErr VVInputAudio::registerClass() {
    return VVClassRegister(kVVSym_InputAudio, "input", &VVInputAudio::instantiate);
}

VVObjectBase* VVInputAudio::instantiate(VVSymbol, VVValue arguments) {
    return new VVInputAudio(arguments);
}

VVInputAudio::VVInputAudio(const VVValue& arguments) : VVInput(arguments) {
    mTags = VVValue(VVSymbol("audio"));
    makeAudioSignals();
}

VVInputAudio::~VVInputAudio() = default;

void VVInputAudio::setupAudioSignals(unsigned short vectorSize) {
    // Setting up reports nothing: a signal that cannot be sized (memory ran
    // out) keeps its vectors, and each process copies only what they hold.
    VVAudioSignal* signals[] = {mInputSignalPointer, mOutputSignalPointer, mZeroSignalPointer};
    for (VVAudioSignal* signal : signals)
        if (signal != nullptr)
            (void)signal->setNumChannels(VVValue(1));
    for (VVAudioSignal* signal : signals)
        if (signal != nullptr)
            (void)signal->setVectorSize(VVValue(static_cast<std::uint16_t>(vectorSize)));
    for (VVAudioSignal* signal : {mOutputSignalPointer, mZeroSignalPointer}) {
        if (signal != nullptr) {
            (void)signal->alloc();
            (void)signal->clear();
        }
    }
}

void VVInputAudio::process(double* in, double* out, unsigned short vectorSize) noexcept {
    if (mInputSignalPointer == nullptr || mOutputSignalPointer == nullptr ||
        mZeroSignalPointer == nullptr)
        return;
    // A vector reports nothing. A null in leaves the input signal as it was;
    // samples of out past the output signal's length become zeros.
    (void)mInputSignalPointer->setVector64Copy(0, vectorSize, in);
    const VVAudioSignal& source =
        isBypassed() || isMuted() ? *mZeroSignalPointer : *mInputSignalPointer;
    (void)VVAudioSignal::copy(source, *mOutputSignalPointer, 0); // copies what both hold
    if (out != nullptr)
        (void)mOutputSignalPointer->getVectorCopy(0, vectorSize, out);
}
