/*
 * Stores audio as one float64 vector per channel, reached through a table of vector pointers and
 * lengths. Two flags carry the ownership: mOwned covers all vectors together, and mTableOwned
 * covers the table, which may belong to another signal. Changes of channel count rebuild the
 * table, alloc fills it with owned vectors, and the double form of setVector puts borrowed
 * pointers in it instead. Vectors are freed before the table because the table is the only record
 * of them. The copy operations work between two signals and limit each channel to what both sides
 * hold.
 */
#include "VVAudioSignal.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "VVAudioObjectBase.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

const VVSymbol& allocWithNewVectorSizeName() {
    static const VVSymbol sName("allocWithNewVectorSize");
    return sName;
}

const VVSymbol& bitdepthName() {
    static const VVSymbol sName("bitdepth");
    return sName;
}

/// Zeroes count samples of vector (null does nothing).
void zeroSamples(double* vector, std::size_t count) noexcept {
    if (vector != nullptr && count != 0)
        std::memset(vector, 0, count * sizeof(double));
}

/// One block holding a table of count vector pointers and, after it, count
/// sample lengths; both zeroed. Null when memory runs out.
struct VVVectorTable {
    // Also the start of the whole block, so freeing this pointer frees the lengths as well.
    double** vectors = nullptr;
    std::uint16_t* lengths = nullptr;

    static VVVectorTable make(std::uint16_t count) noexcept {
        // With 8-byte pointers, 2 channels take 2 * (8 + 2) = 20 bytes: pointers in bytes 0 to 15,
        // lengths in 16 to 19. Pointers come first because they need the stricter alignment.
        const std::size_t bytes = std::size_t{count} * (sizeof(double*) + sizeof(std::uint16_t));
        void* block = VVMalloc16(bytes);
        if (block == nullptr)
            return {};
        VVVectorTable table;
        table.vectors = static_cast<double**>(block);
        std::uninitialized_fill_n(table.vectors, count, nullptr);
        table.lengths = reinterpret_cast<std::uint16_t*>(table.vectors + count);
        std::uninitialized_fill_n(table.lengths, count, std::uint16_t{0});
        return table;
    }
};

} // namespace

//==============================================================================
// Construction.

VVAudioSignal::VVAudioSignal(const VVValue& arguments) : VVDataObjectBase(arguments) {
    const std::uint16_t channelCount = VVAudioObjectBase::channelCountOf(arguments);
    registerAttributesAndMessages();
    // The maximum goes first, because setNumChannels cuts its value down to the maximum in force
    // at that moment.
    checkSetUp(setAttributeValue(kVVSym_maxNumChannels, VVValue(channelCount)));
    checkSetUp(setAttributeValue(kVVSym_numChannels, VVValue(channelCount)));
}

VVAudioSignal::VVAudioSignal(const VVAudioSignal& source)
    : VVDataObjectBase(VVValue(static_cast<void*>(nullptr))) {
    registerAttributesAndMessages();
    // setMaxNumChannels turns 0 into 1, so it is skipped for a source without channels; the copy
    // then has no channels either.
    if (source.mMaxNumChannels > 0)
        checkSetUp(setMaxNumChannels(VVValue(source.mMaxNumChannels)));
    mNumChannels = std::min(source.mNumChannels, mMaxNumChannels);
    mSampleRate = source.mSampleRate;
    // Has to be set before alloc, which takes the length of the new vectors from it. The copy gets
    // vectors of its own even where the source only borrows.
    mVectorSize = source.mVectorSize;
    if (alloc() == kVVErrNone)
        checkSetUp(copy(source, *this, 0));
}

VVAudioSignal::~VVAudioSignal() {
    freeOwnedVectors();
    freeTable();
}

// Shared by both constructors, and called before either sets a value, since the attributes must
// exist by then.
void VVAudioSignal::registerAttributesAndMessages() {
    checkSetUp(registerAttribute(kVVSym_vectorSize, kVVDataTypeUInt16, &mVectorSize,
                                 VVAttributeSetter(&VVAudioSignal::setVectorSize)));
    checkSetUp(registerAttribute(kVVSym_numChannels, kVVDataTypeUInt16, &mNumChannels,
                                 VVAttributeSetter(&VVAudioSignal::setNumChannels)));
    checkSetUp(registerAttribute(kVVSym_maxNumChannels, kVVDataTypeUInt16, &mMaxNumChannels,
                                 VVAttributeSetter(&VVAudioSignal::setMaxNumChannels)));
    // Samples are held as doubles whatever this says; it records the format last supplied, 64 for
    // double input and 32 for float.
    checkSetUp(registerAttribute(bitdepthName(), kVVDataTypeUInt8, &mBitdepth));
    checkSetUp(makeAttributeReadOnly(bitdepthName()));

    checkSetUp(
        registerMessage(kVVSym_clear, VVMessageMethod(&VVAudioSignal::clear), kVVMessagePassNone));
    checkSetUp(
        registerMessage(kVVSym_alloc, VVMessageMethod(&VVAudioSignal::alloc), kVVMessagePassNone));
    checkSetUp(hideMessage(kVVSym_alloc));
    checkSetUp(registerMessage(allocWithNewVectorSizeName(),
                               VVMessageMethod(&VVAudioSignal::allocWithNewVectorSize)));
    checkSetUp(hideMessage(allocWithNewVectorSizeName()));
}

//==============================================================================
// Table and vector management.

void VVAudioSignal::freeOwnedVectors() noexcept {
    // Borrowed vectors belong to someone else, so their entries are left as they are.
    if (!mOwned)
        return;
    // Runs over the maximum, not the active count, because vectors are allocated for every table
    // entry. mMaxNumChannels must therefore still describe the present table when this is called.
    for (std::uint16_t c = 0; c < mMaxNumChannels; ++c) {
        VVFree16(mVectors[c]);
        mVectors[c] = nullptr;
        mLengths[c] = 0;
    }
    mOwned = false;
}

void VVAudioSignal::freeTable() noexcept {
    // One call frees pointers and lengths, which share a block. A referenced table is only
    // forgotten.
    if (mTableOwned)
        VVFree16(mVectors);
    mVectors = nullptr;
    mLengths = nullptr;
    // mMaxNumChannels is not touched here, so a caller that goes on using the signal has to build
    // a new table or set the count to 0.
    mTableOwned = true;
}

void VVAudioSignal::freeStorage() noexcept {
    freeOwnedVectors();
    freeTable();
}

// Overwrites the table pointers without freeing anything, so the old table must be gone or
// forgotten first. On failure both counts drop to 0, which keeps loops over the channels away from
// the missing table.
bool VVAudioSignal::makeTable(std::uint16_t count) noexcept {
    const VVVectorTable table = VVVectorTable::make(count);
    if (table.vectors == nullptr) {
        mMaxNumChannels = 0;
        mNumChannels = 0;
        return false;
    }
    mVectors = table.vectors;
    mLengths = table.lengths;
    mTableOwned = true;
    mMaxNumChannels = count;
    return true;
}

// Has to come before any write to an entry, otherwise the write would change the signal that owns
// the table. The new table has the same number of channels but starts with null vectors.
bool VVAudioSignal::detachFromReferencedTable() noexcept {
    if (mTableOwned)
        return true;
    // The entries are the source's: leave them, and start a table of our own.
    mVectors = nullptr;
    mLengths = nullptr;
    mTableOwned = true;
    return makeTable(mMaxNumChannels);
}

// Fills every entry without looking at what it held, so callers release owned vectors first. The
// samples are not set to zero here.
bool VVAudioSignal::allocateOwnedVectors(std::uint16_t length) noexcept {
    for (std::uint16_t c = 0; c < mMaxNumChannels; ++c) {
        mVectors[c] = static_cast<double*>(VVMalloc16(std::size_t{length} * sizeof(double)));
        if (mVectors[c] == nullptr) {
            // If channel 2 fails, channels 0 and 1 are freed again, so no vector stays allocated
            // without mOwned to account for it.
            for (std::uint16_t f = 0; f < c; ++f) {
                VVFree16(mVectors[f]);
                mVectors[f] = nullptr;
                mLengths[f] = 0;
            }
            mOwned = false;
            return false;
        }
        mLengths[c] = length;
    }
    mOwned = mMaxNumChannels > 0;
    // Kept apart from mVectorSize because setVectorSize changes that number without reallocating;
    // prepareCopy compares both.
    mOwnedLength = length;
    return true;
}

//==============================================================================
// Attributes and messages.

// Counts are refused outside 0..65535 (a negative one must not wrap into a
// huge allocation); the value is unchanged then.
VVErr VVAudioSignal::setVectorSize(const VVValue& value) {
    std::uint16_t size = 0;
    if (VVAudioObjectBase::countOf(value, size) != kVVErrNone)
        return kVVErrInvalidValue;
    // Changes the number only. The vectors keep their length until the next allocation.
    mVectorSize = size;
    return kVVErrNone;
}

VVErr VVAudioSignal::setNumChannels(const VVValue& value) {
    std::uint16_t count = 0;
    if (VVAudioObjectBase::countOf(value, count) != kVVErrNone)
        return kVVErrInvalidValue;
    // A count above the maximum is cut down without an error: with a maximum of 2, asking for 8
    // gives 2.
    mNumChannels = std::min(count, mMaxNumChannels);
    return kVVErrNone;
}

// Builds a new table, and the samples held so far are lost; allocWithNewChannelCount is the way to
// grow and keep them. The active count may shrink but is not raised: going from 2 to 8 leaves 2
// active.
VVErr VVAudioSignal::setMaxNumChannels(const VVValue& value) {
    std::uint16_t count = 0;
    if (VVAudioObjectBase::countOf(value, count) != kVVErrNone)
        return kVVErrInvalidValue;
    if (count == 0)
        count = 1;
    // Same count and a table in place: nothing is rebuilt, so the samples survive.
    if (count == mMaxNumChannels && mVectors != nullptr)
        return kVVErrNone;
    // Noted now because freeOwnedVectors clears the flag. Owned vectors are allocated again below,
    // while borrowed ones are dropped and leave null entries.
    const bool wasOwned = mOwned;
    freeOwnedVectors();
    freeTable();
    if (!makeTable(count))
        return kVVErrAllocFailed;
    // Channels beyond the new table must not be touched.
    mNumChannels = std::min(mNumChannels, mMaxNumChannels);
    if (wasOwned && !allocateOwnedVectors(mVectorSize))
        return kVVErrAllocFailed;
    return kVVErrNone;
}

// Gives every table entry a new vector of mVectorSize samples; what the channels held is not
// carried over. A signal without a table counts as success, with nothing allocated.
VVErr VVAudioSignal::alloc() {
    freeOwnedVectors();
    if (mMaxNumChannels == 0 || mVectors == nullptr) {
        mOwned = false;
        return kVVErrNone;
    }
    if (!detachFromReferencedTable())
        return kVVErrAllocFailed;
    // Borrowed entries are replaced, never freed.
    return allocateOwnedVectors(mVectorSize) ? kVVErrNone : kVVErrAllocFailed;
}

VVErr VVAudioSignal::allocWithNewVectorSize(const VVValue& input, VVValue&) {
    std::uint16_t size = 0;
    if (VVAudioObjectBase::countOf(input, size) != kVVErrNone)
        return kVVErrInvalidValue;
    return allocWithVectorSize(size);
}

VVErr VVAudioSignal::allocWithVectorSize(unsigned short vectorSize) {
    // A signal with borrowed vectors goes on to alloc even when the size agrees, so it ends up
    // with vectors of its own.
    if (vectorSize == mVectorSize && mOwned)
        return kVVErrNone;
    mVectorSize = vectorSize;
    return alloc();
}

// Grows the signal and keeps its samples. Everything new is built before the old storage is
// touched, so a failure leaves the signal as it was. An equal count is rebuilt too, which turns
// borrowed vectors into owned copies.
VVErr VVAudioSignal::allocWithNewChannelCount(unsigned short channelCount) {
    if (channelCount < mMaxNumChannels)
        return kVVErrNone;
    // Zero gets this far only when the maximum is itself 0, since any larger maximum returns
    // above.
    const std::uint16_t count = channelCount == 0 ? 1 : channelCount;
    VVVectorTable table = VVVectorTable::make(count);
    if (table.vectors == nullptr)
        return kVVErrAllocFailed;
    for (std::uint16_t c = 0; c < count; ++c) {
        double* vector =
            static_cast<double*>(VVMalloc16(std::size_t{mVectorSize} * sizeof(double)));
        if (vector == nullptr) {
            for (std::uint16_t f = 0; f < c; ++f)
                VVFree16(table.vectors[f]);
            VVFree16(table.vectors);
            return kVVErrAllocFailed;
        }
        // Keep what the old channel holds (up to its length), zero the rest.
        const std::uint16_t kept = std::min(getSampleCount(c), mVectorSize);
        // The old entry is read only when kept is not 0, so getSampleCount has to answer 0 for
        // channels the old table lacks. With 64 old samples and a vector size of 256, 64 are
        // copied and 192 zeroed.
        if (kept != 0)
            std::memcpy(vector, mVectors[c], std::size_t{kept} * sizeof(double));
        zeroSamples(vector + kept, std::size_t{mVectorSize} - kept);
        table.vectors[c] = vector;
        table.lengths[c] = mVectorSize;
    }
    // The old vectors were the source of the copies above and can go only now.
    freeOwnedVectors();
    freeTable();
    mVectors = table.vectors;
    mLengths = table.lengths;
    mTableOwned = true;
    mMaxNumChannels = count;
    // Unlike setMaxNumChannels, this also makes all channels active.
    mNumChannels = count;
    mOwned = true;
    mOwnedLength = mVectorSize;
    return kVVErrNone;
}

VVErr VVAudioSignal::clear() {
    // A missing table is an error, whereas a channel with a null vector is simply skipped by
    // zeroSamples.
    if (mVectors == nullptr)
        return kVVErrGeneric;
    for (std::uint16_t c = 0; c < mNumChannels; ++c)
        zeroSamples(getSampleVector(c), getFrameCount(c));
    return kVVErrNone;
}

// Afterwards alloc succeeds without allocating and setVector refuses every channel, until
// setMaxNumChannels or allocWithNewChannelCount builds a table again.
VVErr VVAudioSignal::chuck() {
    freeOwnedVectors();
    freeTable();
    mMaxNumChannels = 0;
    mNumChannels = 0;
    return kVVErrNone;
}

//==============================================================================
// Vector access.

VVErr VVAudioSignal::setVector(unsigned short channel, unsigned short n, double* vector) {
    // Borrows the caller's vector without copying, so that memory has to outlive its use here. The
    // channel is checked against the maximum, and the active count does not change.
    if (channel >= mMaxNumChannels || mVectors == nullptr)
        return kVVErrInvalidValue;
    // mOwned speaks for all channels at once, so owned and borrowed vectors cannot mix. The first
    // borrowed vector therefore empties the other channels as well; later calls leave them alone.
    freeOwnedVectors();
    if (!detachFromReferencedTable())
        return kVVErrAllocFailed;
    mBitdepth = 64;
    // One size serves the whole signal and the last call decides it. With 256 samples on channel 0
    // and then 128 on channel 1, it is 128 while the lengths stay 256 and 128.
    mVectorSize = n;
    mVectors[channel] = vector;
    mLengths[channel] = vector != nullptr ? n : 0;
    return kVVErrNone;
}

namespace {

/// Copies n samples of type S into the float64 vector, converting.
template <class S> void copyIn(double* vector, const S* samples, std::size_t n) noexcept {
    // With no samples the source pointer may be null, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (n == 0)
        return;
    if constexpr (std::is_same_v<S, double>)
        std::memcpy(vector, samples, n * sizeof(double));
    else
        for (std::size_t i = 0; i < n; ++i)
            vector[i] = samples[i];
}

/// Copies n samples of the float64 vector out, converting.
template <class S> void copyOut(S* samples, const double* vector, std::size_t n) noexcept {
    if (n == 0)
        return;
    if constexpr (std::is_same_v<S, double>)
        std::memcpy(samples, vector, n * sizeof(double));
    else
        for (std::size_t i = 0; i < n; ++i)
            samples[i] = static_cast<S>(vector[i]);
}

} // namespace

VVErr VVAudioSignal::prepareCopy(unsigned short channel, unsigned short n, bool hasSamples,
                                 std::uint8_t bitdepth) {
    // Null samples are accepted only together with n equal to 0.
    if (channel >= mMaxNumChannels || mVectors == nullptr || (!hasSamples && n != 0))
        return kVVErrInvalidValue;
    // Lets a signal be filled channel by channel: the first call allocates all channels, and the
    // next call with the same size and format keeps them. mOwnedLength matters after
    // setVectorSize(512) on vectors of 256, where n = 512 matches mVectorSize but not the memory.
    if (mBitdepth == bitdepth && mOwned && n == mVectorSize && n == mOwnedLength)
        return kVVErrNone;
    // A new size re-allocates every channel; the others' samples are not kept.
    mBitdepth = bitdepth;
    mVectorSize = n;
    return alloc();
}

VVErr VVAudioSignal::copyIn64General(unsigned short channel, unsigned short n,
                                     const double* samples) {
    const VVErr err = prepareCopy(channel, n, samples != nullptr, 64);
    if (err == kVVErrNone)
        copyIn(mVectors[channel], samples, std::min(n, getSampleCount(channel)));
    return err;
}

// Copies and converts, unlike the double overload, which borrows. The caller may reuse its buffer
// straight afterwards.
VVErr VVAudioSignal::setVector(unsigned short channel, unsigned short n, const float* samples) {
    const VVErr err = prepareCopy(channel, n, samples != nullptr, 32);
    if (err == kVVErrNone)
        copyIn(mVectors[channel], samples, std::min(n, getSampleCount(channel)));
    return err;
}

template <class S>
static VVErr copyChannelOut(const VVAudioSignal& signal, unsigned short channel, unsigned short n,
                            S* samples) {
    const double* vector = signal.getSampleVector(channel);
    // A channel without a vector is refused before anything is written to samples.
    if (vector == nullptr || (samples == nullptr && n != 0))
        return kVVErrInvalidValue;
    // If the channel holds 100 samples and n is 256, 100 are copied, 156 are filled with zeros and
    // the answer is kVVErrOutOfBounds.
    const std::uint16_t count = std::min(n, signal.getSampleCount(channel));
    copyOut(samples, vector, count);
    // What the channel does not hold reads as silence, and says so.
    std::fill(samples + count, samples + n, S{0});
    return count == n ? kVVErrNone : kVVErrOutOfBounds;
}

VVErr VVAudioSignal::copyOut64General(unsigned short channel, unsigned short n,
                                      double* samples) const {
    return copyChannelOut(*this, channel, n, samples);
}

VVErr VVAudioSignal::getVector(unsigned short channel, unsigned short n, float* samples) const {
    return copyChannelOut(*this, channel, n, samples);
}

//==============================================================================
// Static operations.

namespace {

// Internal linkage, so the copies inline into the exported operations (which
// are called per block; a call through the library's symbol table for each
// channel would cost as much as copying a short vector).
inline void copyChannelSamples(const VVAudioSignal& source, unsigned short sourceChannel,
                               VVAudioSignal& destination,
                               unsigned short destinationChannel) noexcept {
    const double* from = source.getSampleVector(sourceChannel);
    double* to = destination.getSampleVector(destinationChannel);
    // With equal pointers both channels already share their samples.
    if (from == nullptr || to == nullptr || from == to)
        return;
    const std::size_t count = std::min(source.getFrameCount(sourceChannel),
                                       destination.getSampleCount(destinationChannel));
    // Compared as integers because ordering pointers into unrelated blocks has no dependable
    // result. For 100 samples from address 1000, a target at 1800 only touches the end and takes
    // memcpy; one at 1792 overlaps and needs memmove.
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(from);
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(to);
    const std::size_t bytes = count * sizeof(double);
    // Borrowed vectors may overlap; owned ones never do.
    if (a + bytes <= b || b + bytes <= a)
        std::memcpy(to, from, bytes);
    else
        std::memmove(to, from, bytes);
}

/// Steps 1 and 2 of copy: the common channels, the last destination channel
/// absorbing an offset's overflow. Answers the number of common channels.
inline std::uint16_t copyCommonChannels(const VVAudioSignal& source, VVAudioSignal& destination,
                                        unsigned short channelOffset) noexcept {
    const std::uint16_t common = std::min(source.getNumChannels(), destination.getNumChannels());
    // Without this, last would wrap from 0 - 1 to a huge number and the limit below would be void.
    if (destination.getMaxNumChannels() == 0)
        return common;
    const unsigned last = destination.getMaxNumChannels() - 1u;
    // With 4 channels on both sides and an offset of 2, sources 0 to 3 go to 2, 3, 3 and 3. Later
    // sources overwrite earlier ones in the last channel; they are not mixed.
    for (std::uint16_t j = 0; j < common; ++j)
        copyChannelSamples(
            source, j, destination,
            static_cast<unsigned short>(std::min(unsigned{channelOffset} + j, last)));
    return common;
}

} // namespace

// Destination channels that receive nothing keep their old samples.
VVErr VVAudioSignal::copyDirty(const VVAudioSignal& source, VVAudioSignal& destination,
                               unsigned short channelOffset) {
    copyCommonChannels(source, destination, channelOffset);
    return kVVErrNone;
}

VVErr VVAudioSignal::copyGeneral(const VVAudioSignal& source, VVAudioSignal& destination,
                                 unsigned short channelOffset) noexcept {
    const std::uint16_t common = copyCommonChannels(source, destination, channelOffset);
    // Copying 2 channels into 6 silences channels 2 to 5. With an offset, the channels that were
    // not written are left as they are.
    if (channelOffset == 0)
        destination.zeroChannelsFrom(common);
    return kVVErrNone;
}

void VVAudioSignal::zeroChannelsFrom(std::uint16_t first) noexcept {
    for (std::uint16_t c = first; c < mNumChannels; ++c)
        zeroSamples(getSampleVector(c), getFrameCount(c));
}

VVErr VVAudioSignal::copySubset(const VVAudioSignal& source, VVAudioSignal& destination,
                                unsigned short first, unsigned short last) {
    // Both ends are included: 2 to 4 copies into destination channels 0 to 2, and first above last
    // copies nothing. The wider counter lets the loop end when last is 65535.
    for (unsigned i = 0; unsigned{first} + i <= last; ++i) {
        // The limits are the table sizes, so inactive channels can be copied too.
        if (first + i >= source.mMaxNumChannels || i >= destination.mMaxNumChannels)
            break;
        copyChannelSamples(source, static_cast<unsigned short>(first + i), destination,
                           static_cast<unsigned short>(i));
    }
    return kVVErrNone;
}

std::uint16_t VVAudioSignal::getMaxChannelCount(const VVAudioSignal& a,
                                                const VVAudioSignal& b) noexcept {
    return std::max(a.mNumChannels, b.mNumChannels);
}

std::uint16_t VVAudioSignal::getMaxChannelCount(const VVAudioSignal& a, const VVAudioSignal& b,
                                                const VVAudioSignal& c) noexcept {
    return std::max({a.mNumChannels, b.mNumChannels, c.mNumChannels});
}

//==============================================================================
// Registration and the handle.

VVErr VVAudioSignal::registerClass() {
    return VVClassRegister(kVVSym_audiosignal, "dspLibrary, audio, processor, dynamics, envelope",
                           &VVAudioSignal::instantiate);
}

VVObjectBase* VVAudioSignal::instantiate(VVSymbol, VVValue arguments) {
    return new VVAudioSignal(arguments);
}

VVAudio::VVAudio(unsigned short channelCount)
    : VVObject(kVVSym_audiosignal, VVValue(std::int32_t{channelCount})) {}

VVAudio::~VVAudio() = default;

// Null when the handle holds no instance or one of another class, so callers have to test the
// answer.
VVAudioSignal* VVAudio::signal() const noexcept {
    return dynamic_cast<VVAudioSignal*>(mInstance);
}
