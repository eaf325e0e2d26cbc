/*
 * Runs a multichannel signal through a row of processors, one slot per channel, all made from one
 * class name. Setting the size or the class fills the slots, and a message passes attribute values
 * on to one slot or to all of them. For each block, processAudio points two reusable signals at
 * the samples of one channel after the other and hands them to that channel's processor, which
 * therefore reads and writes the caller's memory directly. The slot vector and mSize have to
 * agree, because mSize is the limit when the slots are indexed.
 */
#include "VVAudioObjectBaseArray.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "VVAudioSignal.h"
#include "VVAudioSignalArray.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVUnitTest.h"
#include "VVValue.h"

namespace {

// A local static is built on the first call, so the symbol does not depend on the order in which
// globals of different files are initialised.
const VVSymbol& sizeName() {
    static const VVSymbol sName("size");
    return sName;
}

const VVSymbol& className() {
    static const VVSymbol sName("class");
    return sName;
}

const VVSymbol& setName() {
    static const VVSymbol sName("set");
    return sName;
}

/// Elements first .. end of input.
VVValue tail(const VVValue& input, std::size_t first) {
    VVValue values;
    // When first equals the size the answer is an empty value; beyond the size the iterator range
    // would be invalid.
    if (first < input.size())
        values.insert(values.end(), input.begin() + first, input.end());
    return values;
}

} // namespace

VVAudioObjectBaseArray::VVAudioObjectBaseArray(const VVValue& arguments)
    : VVAudioObjectBase(arguments) {
    std::uint16_t channelCount = 0;
    if (countOf(arguments, channelCount) != kVVErrNone)
        throw VVException(); // a count of −1 would build 65535 instances
    // These two signals serve every channel in turn. A constructor that throws does not get its
    // own destructor run, so whichever of the two was made has to be released by hand.
    if (VVObjectBaseInstantiate(kVVSym_audiosignal, &mInputChannel, 1) != kVVErrNone ||
        VVObjectBaseInstantiate(kVVSym_audiosignal, &mOutputChannel, 1) != kVVErrNone ||
        mInputChannel == nullptr || mOutputChannel == nullptr) {
        // A refused release is logged by the environment A refused release is logged by the
        // environment.
        (void)VVObjectBaseRelease(&mInputChannel);
        (void)VVObjectBaseRelease(&mOutputChannel);
        throw VVException();
    }

    // Attributes and messages have to be registered before the values further down can be set by
    // name.
    checkSetUp(registerAttribute(sizeName(), kVVDataTypeUInt16, &mSize,
                                 VVAttributeSetter(&VVAudioObjectBaseArray::setSize)));
    checkSetUp(registerAttribute(className(), kVVDataTypeSymbol, &mClassName,
                                 VVAttributeSetter(&VVAudioObjectBaseArray::setClass)));
    checkSetUp(registerMessage(kVVSym_updateMaxNumChannels,
                               VVMessageMethod(&VVAudioObjectBaseArray::updateMaxNumChannels)));
    checkSetUp(hideMessage(kVVSym_updateMaxNumChannels));
    checkSetUp(registerMessage(setName(), VVMessageMethod(&VVAudioObjectBaseArray::set)));

    // The class name is still empty here, so every slot stays empty until
    // "class" is set just below.
    checkSetUp(setAttributeValue(kVVSym_maxNumChannels, VVValue(channelCount)));
    // Without the gain plug-in the slots stay empty and pass their channels unchanged.
    (void)setAttributeValue(className(), VVValue(kVVSym_gain));
    checkSetUp(setProcess(&VVAudioObjectBaseArray::processAudio));
}

VVAudioObjectBaseArray::~VVAudioObjectBaseArray() {
    (void)VVObjectBaseRelease(&mInputChannel);  // a refused release is logged by the environment
    (void)VVObjectBaseRelease(&mOutputChannel); // a refused release is logged by the environment
    releaseProcessors();
}

// Empties the slot vector but leaves mSize as it is, so a caller that keeps the object alive has
// to reset mSize too, as setSize does.
void VVAudioObjectBaseArray::releaseProcessors() noexcept {
    for (VVAudioObjectBase*& processor : mProcessors)
        (void)VVObjectBaseRelease(&processor); // a refused release is logged by the environment
    mProcessors.clear();
}

// Ignores its input and reads the channel count from the object itself, then goes through the
// "size" attribute so that setSize rebuilds the slots.
VVErr VVAudioObjectBaseArray::updateMaxNumChannels(const VVValue&, VVValue&) {
    return setAttributeValue(sizeName(), VVValue(getMaxNumChannels()));
}

// Rebuilds all slots, even when the size is unchanged, so attribute values given to the old
// processors are gone afterwards. The value is checked first: a refused one leaves the present
// slots in place.
VVErr VVAudioObjectBaseArray::setSize(const VVValue& value) {
    std::uint16_t size = 0;
    if (countOf(value, size) != kVVErrNone)
        return kVVErrInvalidValue;
    releaseProcessors();
    // Zero matches the emptied vector. If the allocation below fails, processAudio then finds no
    // channels instead of indexing slots that do not exist.
    mSize = 0;
    try {
        mProcessors.assign(size, nullptr);
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
    mSize = size;
    for (VVAudioObjectBase*& processor : mProcessors)
        // A slot whose class cannot be made stays empty and passes its channel unchanged.
        (void)VVObjectBaseInstantiate(mClassName, &processor, 1);
    return kVVErrNone;
}

// Tries every slot even after a failure and answers the first error. With no slots the name is
// stored without having been tried.
VVErr VVAudioObjectBaseArray::setClass(const VVValue& value) {
    const VVSymbol name = value.empty() ? VVSymbol() : value[0].symbol();
    VVErr first = kVVErrNone;
    for (VVAudioObjectBase*& processor : mProcessors) {
        const VVErr err = VVObjectBaseInstantiate(name, &processor, 1);
        if (first == kVVErrNone)
            first = err;
    }
    if (first != kVVErrNone)
        return first;
    // Stored only once all slots have accepted it, so a later setSize builds from the last name
    // that worked throughout.
    mClassName = name;
    return kVVErrNone;
}

// Takes two forms. An index first, as in 2, "gain", 0.5, sets the attribute on slot 2 only; a name
// first, as in "gain", 0.5, sets it on all slots.
VVErr VVAudioObjectBaseArray::set(const VVValue& input, VVValue&) {
    if (input.empty())
        return kVVErrWrongNumValues;
    if (input[0].isNumerical()) {
        // Read as a signed number so that -1 is caught by the range test; after that test the cast
        // to 16 bits cannot change the value.
        const std::int32_t index = input[0].as<std::int32_t>();
        if (index < 0 || index >= mSize)
            return kVVErrInvalidValue;
        if (input.size() < 3)
            return kVVErrWrongNumValues;
        VVAudioObjectBase* processor = getProcessor(static_cast<std::uint16_t>(index));
        if (processor == nullptr)
            return kVVErrValueNotFound;
        return processor->setAttributeValue(input[1].symbol(), tail(input, 2));
    }
    if (input.size() < 2)
        return kVVErrWrongNumValues;
    const VVSymbol name = input[0].symbol();
    const VVValue values = tail(input, 1);
    VVErr first = kVVErrNone;
    for (VVAudioObjectBase* processor : mProcessors) {
        const VVErr err =
            processor != nullptr ? processor->setAttributeValue(name, values) : kVVErrValueNotFound;
        // An empty slot counts as an error in the answer, but the slots after it still receive the
        // values.
        if (first == kVVErrNone)
            first = err;
    }
    return first;
}

// Works channel by channel. Without an output there is nothing to do, and without an input the
// output is silenced rather than left with old samples.
VVErr VVAudioObjectBaseArray::processAudio(VVAudioSignalArray* in, VVAudioSignalArray* out) {
    // Only the signals of this call: a slot beyond the count may still hold
    // the signal of an earlier call.
    VVAudioSignal* output = out->getNumSignals() > 0 ? out->getSignal(0) : nullptr;
    if (output == nullptr)
        return kVVErrNone;
    const VVAudioSignal* input = in->getNumSignals() > 0 ? in->getSignal(0) : nullptr;
    if (input == nullptr) {
        return output->clear();
    }
    // With 2 input channels, 6 output channels and 4 slots this gives 2; output channels 2 to 5
    // are then not written. Keeping within mSize also keeps the slot index valid.
    const std::uint16_t channels =
        std::min({input->getNumChannels(), output->getNumChannels(), mSize});
    // Every channel is processed; the first failure is the answer.
    VVErr first = kVVErrNone;
    for (std::uint16_t c = 0; c < channels; ++c) {
        double* from = input->getSampleVector(c);
        double* to = output->getSampleVector(c);
        if (from == nullptr || to == nullptr)
            continue;
        // The shorter side decides, so neither vector is overrun when their lengths differ.
        const std::uint16_t frames = std::min(input->getFrameCount(c), output->getSampleCount(c));
        VVAudioObjectBase* processor = mProcessors[c];
        if (processor == nullptr) {
            // When both signals share the vector the samples are already in place. Otherwise
            // memmove is needed because borrowed vectors may overlap.
            if (from != to)
                std::memmove(to, from, std::size_t{frames} * sizeof(double));
            continue;
        }
        // This overload borrows the pointer and copies nothing, so the processor's output lands
        // straight in the caller's vector. Borrowed vectors are not freed by the signal.
        VVErr err = mInputChannel->setVector(0, frames, from);
        if (err == kVVErrNone)
            err = mOutputChannel->setVector(0, frames, to);
        if (err == kVVErrNone)
            err = processor->process(*mInputChannel, *mOutputChannel);
        if (first == kVVErrNone)
            first = err;
    }
    return first;
}

VVErr VVAudioObjectBaseArray::test(VVValue& result) {
    return VVTestFinish(0, 0, result);
}

VVErr VVAudioObjectBaseArray::registerClass() {
    return VVClassRegister(kVVSym_array, "dspLibrary, audio, array",
                           &VVAudioObjectBaseArray::instantiate);
}

// The new object belongs to the caller. An exception from the constructor passes through, as
// nothing is caught here.
VVObjectBase* VVAudioObjectBaseArray::instantiate(VVSymbol, VVValue arguments) {
    return new VVAudioObjectBaseArray(arguments);
}
