/// VVAudioSignal, the class "audiosignal": one block of multichannel audio
/// passed between processors. Each channel is a 16-byte aligned vector of
/// float64 samples; the signal either owns its vectors, borrows vectors of
/// someone else (a host buffer, a channel of another signal), or references
/// the whole vector table of another signal. VVAudio is a handle holding one.
///
/// Bounds: every channel records how many samples its vector holds (its
/// length). Every operation that reads or writes samples stays within the
/// vector table and within those lengths, whatever the counts and sizes it
/// is given: a channel index beyond the table, a channel without a vector or
/// an n longer than the vector touches only what exists.
///
/// Threads: no operation locks. A signal is used by one processing call at a
/// time; its channel counts and allocation are changed between calls.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "VVBase.h"
#include "VVDataObjectBase.h"
#include "VVObject.h"

class VVSymbol;
class VVValue;

class VVAudioSignal : public VVDataObjectBase {
public:
    /// The first argument element, if any, is the channel count: maxNumChannels
    /// becomes it (0 or none gives 1), numChannels the count clipped to that.
    /// No sample vectors are allocated.
    explicit VVAudioSignal(const VVValue& arguments);
    /// A signal of the source's channel counts, sample rate and vectorSize,
    /// owning vectors that hold a copy of the source's samples.
    VVAudioSignal(const VVAudioSignal& source);
    VVAudioSignal& operator=(const VVAudioSignal&) = delete;
    /// Frees the owned vectors and the table (never borrowed or referenced ones).
    ~VVAudioSignal() override;

    //==========================================================================
    // Attribute setters and messages. All answer kVVErrNone unless stated.
    // Sizes are read from the first element: numbers truncate toward zero,
    // booleans by value, anything else 0. A number outside 0..65535 (or NaN)
    // answers kVVErrInvalidValue and changes nothing.

    /// "vectorSize": vectorSize only; no vector is re-allocated (channel
    /// lengths keep bounding what is touched).
    VVErr setVectorSize(const VVValue& value);
    /// "numChannels": the element clipped to maxNumChannels.
    VVErr setNumChannels(const VVValue& value);
    /// "maxNumChannels": a new table of n entries (0 gives 1); the same n
    /// changes nothing. An owning signal re-allocates n vectors of vectorSize
    /// (samples not kept). numChannels is lowered to n when above it.
    VVErr setMaxNumChannels(const VVValue& value);
    /// "alloc": maxNumChannels owned vectors of vectorSize samples (contents
    /// undefined); owned ones are freed first, borrowed ones just replaced.
    /// kVVErrAllocFailed when memory runs out (the signal then holds none).
    VVErr alloc();
    /// "allocWithNewVectorSize": vectorSize from the input, then alloc (nothing
    /// when the size is unchanged and the signal already owns its vectors).
    VVErr allocWithNewVectorSize(const VVValue& input, VVValue& output);
    /// The same with a number.
    VVErr allocWithVectorSize(unsigned short vectorSize);
    /// Grows the table to n channels (0 gives 1) keeping every sample: the
    /// new channels are zeroed; maxNumChannels and numChannels become n. n
    /// below maxNumChannels changes nothing. kVVErrAllocFailed, nothing
    /// changed, when memory runs out.
    VVErr allocWithNewChannelCount(unsigned short channelCount);
    /// "clear": zeroes the first numChannels channels. kVVErrGeneric without
    /// a vector table.
    VVErr clear();
    /// Frees the owned vectors and the table; maxNumChannels becomes 0 and
    /// numChannels 0 too, so no count ever exceeds the (absent) table.
    VVErr chuck();

    /// Borrows vector (n samples, not owned, never freed) for channel. An
    /// owning signal first frees all its vectors. Bitdepth 64, vectorSize n.
    /// kVVErrInvalidValue, nothing changed, for a channel beyond the table.
    VVErr setVector(unsigned short channel, unsigned short n, double* vector);
    /// Copies n float64 samples into channel, re-allocating owned vectors of
    /// n samples unless the signal already owns vectors of n (bitdepth 64).
    /// kVVErrInvalidValue for a channel beyond the table or null samples.
    /// Inline: a signal that already owns float64 vectors of n samples takes
    /// one memcpy, with no call into the library.
    VVErr setVector64Copy(unsigned short channel, unsigned short n, const double* samples) {
        // Both sizes count: "vectorSize" set alone leaves the vectors as long
        // as they were.
        if (!mOwned || mBitdepth != 64 || n != mVectorSize || n != mOwnedLength ||
            channel >= mMaxNumChannels || samples == nullptr)
            return copyIn64General(channel, n, samples);
        std::memcpy(mVectors[channel], samples, std::size_t{n} * sizeof(double));
        return kVVErrNone;
    }
    /// The same with float32 samples, converted (bitdepth 32).
    VVErr setVector(unsigned short channel, unsigned short n, const float* samples);
    /// Copies n samples of channel out; at most the channel's length is read.
    /// When n exceeds it, the rest of samples is zeroed and the answer is
    /// kVVErrOutOfBounds. kVVErrInvalidValue for a channel without a vector
    /// or null samples.
    /// Inline: n samples of an owned vector holding them take one memcpy.
    VVErr getVectorCopy(unsigned short channel, unsigned short n, double* samples) const {
        if (!mOwned || channel >= mMaxNumChannels || n > mOwnedLength || samples == nullptr)
            return copyOut64General(channel, n, samples);
        std::memcpy(samples, mVectors[channel], std::size_t{n} * sizeof(double));
        return kVVErrNone;
    }
    /// The same converted to float32.
    VVErr getVector(unsigned short channel, unsigned short n, float* samples) const;

    /// maxNumChannels as an int.
    int getMaxNumChannelsAsInt() const noexcept { return mMaxNumChannels; }

    //==========================================================================
    // Reading, for processors. Inline, allocation-free, any channel index.

    std::uint16_t getNumChannels() const noexcept { return mNumChannels; }
    std::uint16_t getMaxNumChannels() const noexcept { return mMaxNumChannels; }
    std::uint16_t getVectorSize() const noexcept { return mVectorSize; }
    std::uint8_t getBitdepth() const noexcept { return mBitdepth; }
    bool isOwned() const noexcept { return mOwned; }
    bool hasVectorTable() const noexcept { return mVectors != nullptr; }
    /// True when the table is another signal's (after reference).
    bool isReferencing() const noexcept { return mVectors != nullptr && !mTableOwned; }
    /// The sample rate of the data; written by the processor's entry points.
    std::uint32_t getSampleRate() const noexcept { return mSampleRate; }
    void setSampleRate(std::uint32_t sampleRate) noexcept { mSampleRate = sampleRate; }

    /// The sample vector of channel; null beyond the table or without one.
    double* getSampleVector(unsigned short channel) const noexcept {
        return channel < mMaxNumChannels && mVectors != nullptr ? mVectors[channel] : nullptr;
    }
    /// The number of samples channel's vector holds; 0 beyond the table or
    /// without a vector. Process at most this many samples of the channel.
    std::uint16_t getSampleCount(unsigned short channel) const noexcept {
        return channel < mMaxNumChannels && mVectors != nullptr && mVectors[channel] != nullptr
                   ? mLengths[channel]
                   : 0;
    }
    /// The samples of channel that may be processed: min(vectorSize, the
    /// channel's length).
    std::uint16_t getFrameCount(unsigned short channel) const noexcept {
        const std::uint16_t length = getSampleCount(channel);
        return length < mVectorSize ? length : mVectorSize;
    }

    //==========================================================================
    // Static operations. Each copies at most what both channels hold.

    /// Copies the common channels (destination channel min(offset + j,
    /// maxNumChannels − 1)); with offset 0 zeroes the destination's further
    /// channels up to its numChannels. kVVErrNone.
    /// Inline: signals that own their vectors take a fast path with no call
    /// but memcpy per channel; everything else goes through copyGeneral.
    static VVErr copy(const VVAudioSignal& source, VVAudioSignal& destination,
                      unsigned short channelOffset = 0) noexcept;
    /// copy without the zeroing.
    static VVErr copyDirty(const VVAudioSignal& source, VVAudioSignal& destination,
                           unsigned short channelOffset = 0);
    /// Source channels first..last into destination channels 0.. (nothing
    /// when first > last).
    static VVErr copySubset(const VVAudioSignal& source, VVAudioSignal& destination,
                            unsigned short first, unsigned short last);
    /// The destination shows the source's table and vectors (owning neither);
    /// the source must keep them while the destination uses them. An
    /// allocation on the destination first gives it a table of its own.
    /// Inline: a destination that already references (or holds nothing)
    /// frees nothing, so referencing again per block costs a few stores.
    static VVErr reference(const VVAudioSignal& source, VVAudioSignal& destination) noexcept;
    /// The largest numChannels among the signals.
    static std::uint16_t getMaxChannelCount(const VVAudioSignal& a,
                                            const VVAudioSignal& b) noexcept;
    static std::uint16_t getMaxChannelCount(const VVAudioSignal& a, const VVAudioSignal& b,
                                            const VVAudioSignal& c) noexcept;
    /// s's numChannels.
    static std::uint16_t getNumChannels(const VVAudioSignal& s) noexcept { return s.mNumChannels; }

    /// Registers "audiosignal" with the tags "dspLibrary, audio, processor,
    /// dynamics, envelope".
    static VVErr registerClass();
    /// The instantiation function: a new signal with the arguments.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

private:
    /// copy for every case (offsets, borrowed or overlapping vectors).
    static VVErr copyGeneral(const VVAudioSignal& source, VVAudioSignal& destination,
                             unsigned short channelOffset) noexcept;
    /// Zeroes channels first to numChannels − 1 (their processable samples).
    void zeroChannelsFrom(std::uint16_t first) noexcept;
    void registerAttributesAndMessages();
    /// Frees the owned vectors (entries become null, owned flag cleared).
    void freeOwnedVectors() noexcept;
    /// Frees the table unless it is referenced; table null.
    void freeTable() noexcept;
    /// freeOwnedVectors, then freeTable (for reference).
    void freeStorage() noexcept;
    /// A fresh own table of count null entries; false when memory runs out.
    bool makeTable(std::uint16_t count) noexcept;
    /// Gives a referencing signal a table of its own (same size, null entries).
    bool detachFromReferencedTable() noexcept;
    /// Owned vectors of length samples in every entry; false (none owned) when
    /// memory runs out.
    bool allocateOwnedVectors(std::uint16_t length) noexcept;
    /// Checks a copy into channel and re-allocates owned vectors of n samples
    /// unless the signal already owns such vectors of this bitdepth.
    VVErr prepareCopy(unsigned short channel, unsigned short n, bool hasSamples,
                      std::uint8_t bitdepth);
    /// setVector64Copy and getVectorCopy for every case.
    VVErr copyIn64General(unsigned short channel, unsigned short n, const double* samples);
    VVErr copyOut64General(unsigned short channel, unsigned short n, double* samples) const;

    bool mOwned = false;
    /// While mOwned: the length of every owned vector (all are allocated
    /// together, none null), so copy reads it here instead of per channel.
    std::uint16_t mOwnedLength = 0;
    std::uint16_t mMaxNumChannels = 0;
    std::uint16_t mVectorSize = 0;
    std::uint16_t mNumChannels = 0;
    std::uint8_t mBitdepth = 0;
    std::uint32_t mSampleRate = 0;
    /// maxNumChannels entries; with mLengths in the same VVMalloc16 block.
    double** mVectors = nullptr;
    /// Per channel, the number of samples its vector holds.
    std::uint16_t* mLengths = nullptr;
    /// False after reference: the table and lengths are the source's.
    bool mTableOwned = true;
};

inline VVErr VVAudioSignal::copy(const VVAudioSignal& source, VVAudioSignal& destination,
                                 unsigned short channelOffset) noexcept {
    // Owned vectors are the signal's own allocations: two different signals'
    // never overlap, so each channel is one memcpy of what both hold. An
    // owning signal always has its table (owned vectors are freed before it)
    // and allocates all its vectors at once, none null and all of
    // mOwnedLength samples, so one byte count holds for every channel.
    if (channelOffset != 0 || &source == &destination || !source.mOwned || !destination.mOwned)
        return copyGeneral(source, destination, channelOffset);
    // Everything is read once, before the first memcpy: as far as the
    // compiler knows a memcpy may write anywhere, so reading the fields per
    // channel would load them again after each one.
    const std::uint16_t destinationChannels = destination.mNumChannels;
    const std::uint16_t common = std::min({source.mNumChannels, destinationChannels,
                                           source.mMaxNumChannels, destination.mMaxNumChannels});
    double* const* const from = source.mVectors;
    double* const* const to = destination.mVectors;
    const std::size_t bytes =
        std::min({source.mOwnedLength, source.mVectorSize, destination.mOwnedLength}) *
        sizeof(double);
    for (std::uint16_t c = 0; c < common; ++c)
        std::memcpy(to[c], from[c], bytes);
    if (common < destinationChannels)
        destination.zeroChannelsFrom(common);
    return kVVErrNone;
}

inline VVErr VVAudioSignal::reference(const VVAudioSignal& source,
                                      VVAudioSignal& destination) noexcept {
    if (&source == &destination)
        return kVVErrNone;
    if (destination.mOwned || (destination.mTableOwned && destination.mVectors != nullptr))
        destination.freeStorage();
    destination.mVectors = source.mVectors;
    destination.mLengths = source.mLengths;
    destination.mTableOwned = source.mVectors == nullptr;
    destination.mOwned = false;
    destination.mVectorSize = source.mVectorSize;
    destination.mMaxNumChannels = source.mMaxNumChannels;
    destination.mNumChannels = source.mNumChannels;
    destination.mBitdepth = source.mBitdepth;
    destination.mSampleRate = source.mSampleRate;
    return kVVErrNone;
}

/// A handle holding one "audiosignal" (see VVObject).
class VVAudio : public VVObject {
public:
    /// Creates a signal with one int32 element holding channelCount; throws
    /// VVException when "audiosignal" cannot be created.
    explicit VVAudio(unsigned short channelCount = 1);
    ~VVAudio() override;
    /// The signal; null for an empty handle or another class.
    VVAudioSignal* signal() const noexcept;
};
