#include "VVDSP.h"

#include "VVAudioObjectBaseArray.h"
#include "VVAudioSignal.h"
#include "VVAudioSignalArray.h"
#include "VVBuffer.h"
#include "VVDCBlock.h"
#include "VVDelay.h"
#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVMixer.h"
#include "VVMultiMixer.h"
#include "VVOperator.h"
#include "VVSampleMatrix.h"

namespace {

/// Set by the first VVDSPInit, never cleared.
bool sVVDSPHasInitialized = false;

/// The ten registrations, in the order both registration functions run them.
using VVRegisterFunction = VVErr (*)();
constexpr VVRegisterFunction kVVDSPRegistrations[] = {
    &VVAudioObjectBaseArray::registerClass, // "array"
    &VVAudioSignal::registerClass,          // "audiosignal"
    &VVAudioSignalArray::registerClass,     // "audiosignalarray"
    &VVBuffer::registerClass,               // "buffer"
    &VVDCBlock::registerClass,              // "dcblock"
    &VVDelay::registerClass,                // "delay"
    &VVOperator::registerClass,             // "operator"
    &VVMixer::registerClass,                // "mixer"
    &VVMultiMixer::registerClass,           // "multimixer"
    &VVSampleMatrix::registerClass,         // "samplematrix"
};

} // namespace

void VVDSPInit(const char* path) {
    VVFoundationInit(path, false);
    if (sVVDSPHasInitialized)
        return;
    sVVDSPHasInitialized = true;
    VVLogMessage("ZelmioDSP -- Version %s\n", "0.6");
    VVDSPRegisterInternalClasses();
}

void VVDSPRegisterInternalClasses() {
    // A class that fails to register is missing from the environment: say so,
    // and register the rest.
    for (VVRegisterFunction registerClass : kVVDSPRegistrations)
        if (const VVErr err = registerClass(); err != kVVErrNone)
            VVLogError("ZelmioDSP -- a class failed to register (error %d)\n",
                       static_cast<int>(err));
}
