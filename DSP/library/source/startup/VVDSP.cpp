#include "VVDSP.h"

#include "VVAudioObjectBase.h"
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
#include "VVValue.h"

const std::uint16_t kVVMaxChannelsPossible = 65535;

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

/// Creates an instance of className, checks that it is a T and only then
/// puts it into *object (releasing what it held).
template <class T>
VVErr instantiateTyped(const VVSymbol& className, T** object, const VVValue& arguments) {
    if (object == nullptr)
        return kVVErrInvalidValue;
    VVObjectBase* created = nullptr;
    const VVErr err = VVObjectBaseInstantiate(className, &created, arguments);
    if (err != kVVErrNone || created == nullptr)
        return err;
    T* typed = dynamic_cast<T*>(created);
    if (typed == nullptr) {
        VVObjectBaseRelease(&created);
        return kVVErrInvalidType;
    }
    VVObjectBase* previous = *object;
    *object = typed;
    return VVObjectBaseRelease(&previous);
}

template <class T> VVErr releaseTyped(T** object) {
    if (object == nullptr || *object == nullptr)
        return kVVErrNone;
    VVObjectBase* base = *object;
    const VVErr err = VVObjectBaseRelease(&base);
    if (base == nullptr)
        *object = nullptr;
    return err;
}

} // namespace

VVErr VVObjectBaseInstantiate(const VVSymbol& className, VVAudioObjectBase** object,
                              VVValue& arguments) {
    return instantiateTyped(className, object, arguments);
}

VVErr VVObjectBaseInstantiate(const VVSymbol& className, VVAudioObjectBase** object,
                              const VVValue& arguments) {
    return instantiateTyped(className, object, arguments);
}

VVErr VVObjectBaseInstantiate(const VVSymbol& className, VVAudioObjectBase** object,
                              unsigned short channelCount) {
    return instantiateTyped(className, object, VVValue(std::uint16_t{channelCount}));
}

VVErr VVObjectBaseInstantiate(const VVSymbol& className, VVAudioSignal** object,
                              VVValue& arguments) {
    return instantiateTyped(className, object, arguments);
}

VVErr VVObjectBaseInstantiate(const VVSymbol& className, VVAudioSignal** object,
                              const VVValue& arguments) {
    return instantiateTyped(className, object, arguments);
}

VVErr VVObjectBaseInstantiate(const VVSymbol& className, VVAudioSignal** object,
                              unsigned short channelCount) {
    return instantiateTyped(className, object, VVValue(std::uint16_t{channelCount}));
}

VVAudioObjectBase* VVObjectBaseReference(VVAudioObjectBase* object) {
    VVObjectBaseReference(static_cast<VVObjectBase*>(object));
    return object;
}

VVAudioSignal* VVObjectBaseReference(VVAudioSignal* object) {
    VVObjectBaseReference(static_cast<VVObjectBase*>(object));
    return object;
}

VVErr VVObjectBaseRelease(VVAudioObjectBase** object) {
    return releaseTyped(object);
}

VVErr VVObjectBaseRelease(VVAudioSignal** object) {
    return releaseTyped(object);
}

void VVDSPInit(const char* path) {
    VVFoundationInit(path, false);
    if (sVVDSPHasInitialized)
        return;
    sVVDSPHasInitialized = true;
    VVLogMessage("ZelmioDSP -- Version %s\n", "0.6");
    VVDSPRegisterInternalClasses();
}

void VVDSPRegisterInternalClasses() {
    for (VVRegisterFunction registerClass : kVVDSPRegistrations)
        registerClass();
}
