/*
 * Keeps a table of counted references to audio signals and applies size and channel changes to all
 * of them. The number of slots is fixed at construction and outlives the table, so init can
 * rebuild at the same size after chuck has dropped everything. The number of signals in use is a
 * separate count, and a slot may be null at any time, so the loops test each pointer.
 */
#include "VVAudioSignalArray.h"

#include <memory>

#include "VVAudioObjectBase.h"
#include "VVAudioSignal.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVValue.h"

VVAudioSignalArray::VVAudioSignalArray(const VVValue& arguments) : VVDataObjectBase(arguments) {
    std::uint16_t count = 0;
    if (VVAudioObjectBase::countOf(arguments, count) != kVVErrNone)
        throw VVException();
    // At least one slot is made, so slot 0 exists after construction.
    mSlotCount = count == 0 ? 1 : count;
    // The trailing parentheses set every pointer to null, which the release and lookup loops
    // depend on.
    mSlots = new VVAudioSignal*[mSlotCount]();
    mNumSignals = mSlotCount;
}

VVAudioSignalArray::~VVAudioSignalArray() {
    (void)chuck(); // a destructor cannot answer; releases are logged when refused
}

VVErr VVAudioSignalArray::replaceSignal(unsigned short index, VVAudioSignal* signal) {
    if (index >= mSlotCount || mSlots == nullptr)
        return kVVErrInvalidValue;
    // The slot already holds its reference, so counting it again would be needless.
    if (mSlots[index] == signal)
        return kVVErrNone;
    // Reference the new signal before dropping the old one: dropping may free
    // an object that holds the new signal.
    VVAudioSignal* previous = mSlots[index];
    mSlots[index] = VVObjectBaseReference(signal);
    // The new signal is in place by now, even when this answers an error.
    return VVObjectBaseRelease(&previous);
}

VVErr VVAudioSignalArray::init() {
    (void)chuck(); // the table is replaced below whatever the old one answered
    // The non-throwing form lets a shortage of memory come back as an error code.
    mSlots = new (std::nothrow) VVAudioSignal*[mSlotCount]();
    mNumSignals = 0;
    return mSlots != nullptr ? kVVErrNone : kVVErrAllocFailed;
}

// May be called repeatedly: with no table there is nothing to release, and delete[] accepts null.
// mSlotCount stays, so code that indexes the slots must test mSlots as well.
VVErr VVAudioSignalArray::chuck() {
    (void)releaseAll(); // the table goes either way; refused releases are logged
    delete[] mSlots;
    mSlots = nullptr;
    mNumSignals = 0;
    return kVVErrNone;
}

VVErr VVAudioSignalArray::releaseAll() {
    if (mSlots == nullptr)
        return kVVErrNone;
    for (std::uint16_t i = 0; i < mSlotCount; ++i) {
        VVAudioSignal* held = mSlots[i];
        // Cleared before the release, so the slot does not point at a signal that may be freed by
        // it.
        mSlots[i] = nullptr;
        (void)VVObjectBaseRelease(&held); // a refused release is logged by the environment
    }
    return kVVErrNone;
}

// Visits all slots, not just those in use, and carries on after a failure; the first error is the
// answer.
VVErr VVAudioSignalArray::allocAllWithVectorSize(unsigned short vectorSize) {
    VVErr result = kVVErrNone;
    for (std::uint16_t i = 0; i < mSlotCount; ++i)
        if (VVAudioSignal* signal = getSignal(i)) {
            const VVErr err = signal->allocWithVectorSize(vectorSize);
            if (result == kVVErrNone)
                result = err;
        }
    return result;
}

// Slot 0 speaks for the whole array; other signals may differ.
std::uint16_t VVAudioSignalArray::getVectorSize() const noexcept {
    const VVAudioSignal* first = getSignal(0);
    return first != nullptr ? first->getVectorSize() : 0;
}

// Stops at the first error, leaving earlier signals changed. Each signal applies its own maximum:
// 6 becomes 2 where the maximum is 2. To raise the count, call setAllMaxNumChannels first.
VVErr VVAudioSignalArray::setAllNumChannels(unsigned short channelCount) {
    for (std::uint16_t i = 0; i < mSlotCount; ++i)
        if (VVAudioSignal* signal = getSignal(i))
            if (const VVErr err = signal->setNumChannels(VVValue(std::uint16_t{channelCount}));
                err != kVVErrNone)
                return err;
    return kVVErrNone;
}

VVErr VVAudioSignalArray::setAllMaxNumChannels(unsigned short channelCount) {
    VVErr result = kVVErrNone;
    for (std::uint16_t i = 0; i < mSlotCount; ++i)
        if (VVAudioSignal* signal = getSignal(i)) {
            const VVErr err = signal->setMaxNumChannels(VVValue(std::uint16_t{channelCount}));
            if (result == kVVErrNone)
                result = err;
        }
    return result;
}

VVErr VVAudioSignalArray::registerClass() {
    return VVClassRegister(kVVSym_audiosignalarray,
                           "dspLibrary, audio, processor, dynamics, envelope",
                           &VVAudioSignalArray::instantiate);
}

VVObjectBase* VVAudioSignalArray::instantiate(VVSymbol, VVValue arguments) {
    return new VVAudioSignalArray(arguments);
}
