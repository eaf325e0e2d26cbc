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
    VVAudioSignal* signals[] = {mInputSignalPointer, mOutputSignalPointer, mZeroSignalPointer};
    for (VVAudioSignal* signal : signals)
        if (signal != nullptr)
            signal->setNumChannels(VVValue(1));
    for (VVAudioSignal* signal : signals)
        if (signal != nullptr)
            signal->setVectorSize(VVValue(static_cast<std::uint16_t>(vectorSize)));
    for (VVAudioSignal* signal : {mOutputSignalPointer, mZeroSignalPointer}) {
        if (signal != nullptr) {
            signal->alloc();
            signal->clear();
        }
    }
}

void VVInputAudio::process(double* in, double* out, unsigned short vectorSize) noexcept {
    if (mInputSignalPointer == nullptr || mOutputSignalPointer == nullptr ||
        mZeroSignalPointer == nullptr)
        return;
    mInputSignalPointer->setVector64Copy(0, vectorSize, in);
    const VVAudioSignal& source =
        isBypassed() || isMuted() ? *mZeroSignalPointer : *mInputSignalPointer;
    VVAudioSignal::copy(source, *mOutputSignalPointer, 0);
    if (out != nullptr)
        mOutputSignalPointer->getVectorCopy(0, vectorSize, out);
}
