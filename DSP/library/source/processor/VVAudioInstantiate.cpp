// The audio library's typed helpers (declared in VVDSP.h): creating,
// referencing and releasing audio objects and signals through the
// environment without casts at the call sites.
#include "VVDSP.h"

#include "VVAudioObjectBase.h"
#include "VVAudioSignal.h"
#include "VVEnvironment.h"
#include "VVValue.h"

// The largest count a std::uint16_t can hold.
const std::uint16_t kVVMaxChannelsPossible = 65535;

namespace {

/// Creates an instance of className, checks that it is a T and only then
/// puts it into *object (releasing what it held).
template <class T>
VVErr instantiateTyped(const VVSymbol& className, T** object, const VVValue& arguments) {
    if (object == nullptr)
        return kVVErrInvalidValue;
    // The new instance stays in a local until its type is known, so a failed call leaves *object
    // as it was.
    VVObjectBase* created = nullptr;
    const VVErr err = VVObjectBaseInstantiate(className, &created, arguments);
    if (err != kVVErrNone || created == nullptr)
        return err;
    // The class name is chosen at run time and may produce an object that is not a T; that
    // instance is given back before the error is returned.
    T* typed = dynamic_cast<T*>(created);
    if (typed == nullptr) {
        (void)VVObjectBaseRelease(&created); // a refused release is logged by the environment
        return kVVErrInvalidType;
    }
    // On entry *object has to be null or a held object, because its old value is released here.
    // The new pointer goes in first, so an error from this release concerns the old object while
    // the new one is already in place.
    VVObjectBase* previous = *object;
    *object = typed;
    return VVObjectBaseRelease(&previous);
}

template <class T> VVErr releaseTyped(T** object) {
    if (object == nullptr || *object == nullptr)
        return kVVErrNone;
    // A T** does not convert to VVObjectBase**, so the release works on a base-typed copy.
    VVObjectBase* base = *object;
    const VVErr err = VVObjectBaseRelease(&base);
    // The caller's pointer is cleared only when the release nulled the copy; after a refused
    // release it still names the object.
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
    // Without the cast this call would pick the same overload again and recurse without end.
    VVObjectBaseReference(static_cast<VVObjectBase*>(object));
    return object;
}

VVAudioSignal* VVObjectBaseReference(VVAudioSignal* object) {
    // The cast selects the VVObjectBase overload, as in the function above.
    VVObjectBaseReference(static_cast<VVObjectBase*>(object));
    return object;
}

VVErr VVObjectBaseRelease(VVAudioObjectBase** object) {
    return releaseTyped(object);
}

VVErr VVObjectBaseRelease(VVAudioSignal** object) {
    return releaseTyped(object);
}
