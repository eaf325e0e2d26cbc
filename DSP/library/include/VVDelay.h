/// VVDelay, the class "delay": delays every channel of a signal by a time that
/// need not be a whole number of samples. Each channel has its own ring of
/// past input samples; the integral part of the delay is the distance between
/// the write and the read position, the fractional part is rendered by one of
/// four interpolations ("none", "linear", "cosine", "cubic"), each with its
/// own process loop chosen when "interpolation" is set.
///
/// The delay is set in milliseconds ("delay") or samples ("delayInSamples")
/// and bounded by a maximum ("delayMax", "delayMaxInSamples") that sizes the
/// rings: a maximum of n samples gives rings of n + 1 slots, so a delay of
/// exactly n reads a slot distinct from the one just written. Times in
/// milliseconds survive a change of sample rate; the sample counts follow it.
/// Every rebuild of the rings (a new maximum, channel limit or sample rate)
/// clears them; setting the delay only moves the read positions, so audio
/// already in the rings plays out at the new delay.
///
/// Threads: processing runs under the base's in-use guard; attributes and the
/// rebuilding messages are set from the control thread between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "VVAudioObjectBase.h"
#include "VVBase.h"
#include "VVSymbol.h"

class VVAudioSignalArray;
class VVObjectBase;
class VVValue;

/// One channel's ring: slots 0 .. mEndPointer, the write position (the slot
/// the next input goes to) and the read position (the slot the next output
/// comes from). Positions advance by one and wrap from the end slot to 0.
/// A ring without storage (size 0) holds nothing and is never processed.
struct VVDelayBuffer {
    struct FreeDeleter {
        void operator()(double* samples) const noexcept { std::free(samples); }
    };

    /// The slots, zeroed when built; null for a ring without storage.
    std::unique_ptr<double[], FreeDeleter> mSamples;
    /// Number of slots (maximum + 1), 0 without storage.
    std::size_t mSize = 0;
    std::size_t mWritePointer = 0;
    std::size_t mReadPointer = 0;
    /// The last slot, mSize - 1.
    std::size_t mEndPointer = 0;

    /// A ring of size zeroed slots, positions at slot 0; a ring without
    /// storage when size is 0 or memory runs out (check mSize).
    static VVDelayBuffer make(std::size_t size) noexcept;
    /// Sets every slot to 0.0; positions unchanged.
    void clear() noexcept;
    bool hasStorage() const noexcept { return mSize != 0; }
    /// The slot position + offset, wrapped into the ring (any offset, any
    /// ring size of at least one slot).
    std::size_t wrap(std::size_t position, std::ptrdiff_t offset) const noexcept {
        const auto size = static_cast<std::ptrdiff_t>(mSize);
        const std::ptrdiff_t moved = (static_cast<std::ptrdiff_t>(position) + offset) % size;
        return static_cast<std::size_t>(moved < 0 ? moved + size : moved);
    }
};

class VVDelay : public VVAudioObjectBase {
public:
    /// The largest maximum in samples (2^31 − 1, about 13.5 hours at 44.1 kHz,
    /// 16 GiB per ring): a larger one is refused as one that cannot be
    /// allocated, before any allocation is tried.
    static constexpr std::uint64_t kMaximumDelayInSamples = 2147483647;

    /// Builds the base, registers the attributes and messages, sets
    /// "maxNumChannels" from the arguments (the first element is the channel
    /// count), then a maximum of 256 samples, a delay of 100 samples and the
    /// interpolation "cubic".
    explicit VVDelay(const VVValue& arguments);
    ~VVDelay() override;

    /// Registers "delay" with the tags "dspLibrary, audio, processor, delay".
    static VVErr registerClass();
    /// The instantiation function: a new VVDelay built from the arguments.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    //==========================================================================
    // Attribute setters. Each reads the first element; an empty value or a
    // non-number counts as 0.

    /// "delay", milliseconds: clipped to [0, "delayMax"]. kVVErrInvalidValue,
    /// nothing changed, for NaN.
    VVErr setDelay(const VVValue& value);
    /// "delayInSamples": clipped to [0, "delayMaxInSamples"] (a clipped
    /// maximum has no fraction). kVVErrInvalidValue, nothing changed, for NaN.
    VVErr setDelayInSamples(const VVValue& value);
    /// "delayMax", milliseconds: the maximum becomes whole samples at the
    /// current rate and the rings are rebuilt (cleared). A maximum that comes
    /// to 0 samples keeps the rings. A delay above the new maximum is clamped
    /// to it. kVVErrInvalidValue for a negative or NaN maximum,
    /// kVVErrAllocFailed for one above kMaximumDelayInSamples or when the
    /// rings cannot be allocated: the maximum, the delay and the rings then
    /// stay as they were.
    VVErr setDelayMax(const VVValue& value);
    /// "delayMaxInSamples": as setDelayMax in samples (floats truncate).
    VVErr setDelayMaxInSamples(const VVValue& value);
    /// "interpolation": "none", "linear", "cosine" or "cubic" installs that
    /// loop. Any other name (or a non-symbol, read as the empty symbol) is
    /// kept as the attribute's value, installs the linear loop and answers
    /// kVVErrInvalidValue.
    VVErr setInterpolation(const VVValue& value);

    //==========================================================================
    // Messages.

    /// "clear": every slot of every ring becomes 0.0; positions unchanged.
    VVErr clear();
    /// "updateSampleRate" (hidden): re-derives the sample counts from the times
    /// in milliseconds (rebuilding the rings) and answers setDelay's code.
    VVErr updateSampleRate(const VVValue& input, VVValue& output);
    /// "updateMaxNumChannels" (hidden): one ring per channel, all rebuilt
    /// (cleared) when the maximum is not 0. kVVErrAllocFailed when memory
    /// runs out (channels without storage are then not processed).
    VVErr updateMaxNumChannels(const VVValue& input, VVValue& output);

    //==========================================================================
    // Ring operations.

    /// Sets every ring's read position from its write position and the
    /// integral delay.
    void reset() noexcept;
    /// Rebuilds every ring for a maximum of n samples (nothing for 0) and
    /// clamps the delay to it. kVVErrAllocFailed, nothing changed, above
    /// kMaximumDelayInSamples or when the rings cannot be allocated.
    VVErr init(std::uint64_t maximumInSamples);

    //==========================================================================
    // Process routines, one per interpolation: the first input signal into
    // the first output signal, channel by channel. Channels beyond either
    // signal's count or the rings are left alone, a channel whose ring has no
    // storage is silent; each channel runs over the input's frames, bounded
    // by the output vector's length. Input and output may be the same signal. Without an
    // input signal the output is zeroed and the rings kept. kVVErrNone.

    VVErr processAudioNoInterpolation(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs);
    VVErr processAudioLinearInterpolation(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs);
    VVErr processAudioCosineInterpolation(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs);
    VVErr processAudioCubicInterpolation(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs);

    //==========================================================================
    // One sample through one ring (never installed as the calculate routine:
    // the base's default applies). The channel forms answer
    // kVVErrInvalidValue, y untouched, for a channel beyond the rings or a
    // ring without storage; the ring forms the same for a null ring or one
    // without storage.

    VVErr calculateNoInterpolation(const double& x, double& y, std::size_t channel);
    VVErr calculateLinearInterpolation(const double& x, double& y, std::size_t channel);
    VVErr calculateCosineInterpolation(const double& x, double& y, std::size_t channel);
    VVErr calculateCubicInterpolation(const double& x, double& y, std::size_t channel);
    VVErr calculateNoInterpolation(const double& x, double& y, VVDelayBuffer* ring);
    VVErr calculateLinearInterpolation(const double& x, double& y, VVDelayBuffer* ring);
    VVErr calculateCosineInterpolation(const double& x, double& y, VVDelayBuffer* ring);
    VVErr calculateCubicInterpolation(const double& x, double& y, VVDelayBuffer* ring);

    /// The self-test, at the sample rate 44100: impulse responses of the four
    /// interpolations and the delay conversions. Answers VVTestFinish's code.
    VVErr test(VVValue& result) override;

    //==========================================================================
    // Reading the state.

    double getDelay() const noexcept { return mDelay; }
    double getDelayInSamples() const noexcept { return mDelayInSamples; }
    double getDelayMax() const noexcept { return mDelayMax; }
    std::uint64_t getDelayMaxInSamples() const noexcept { return mDelayMaxInSamples; }
    std::uint64_t getIntegralDelay() const noexcept { return mIntegralDelay; }
    double getFractionalDelay() const noexcept { return mFractionalDelay; }
    VVSymbol getInterpolation() const noexcept { return mInterpolation; }
    /// The ring of channel; null beyond the rings.
    const VVDelayBuffer* getBuffer(std::size_t channel) const noexcept {
        return channel < mBuffers.size() ? &mBuffers[channel] : nullptr;
    }
    std::size_t getBufferCount() const noexcept { return mBuffers.size(); }

private:
    /// Stores a delay in samples already clipped to [0, maximum].
    void applyDelayInSamples(double samples) noexcept;
    /// Clamps the delay to the maximum in samples, then reset().
    void clampDelayToMaximum() noexcept;
    /// The shared loop of the four process routines.
    template <class Step>
    VVErr processWith(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs, Step step);
    /// One sample of Step through a ring with storage.
    template <class Step> static double tickSlow(VVDelayBuffer& ring, double x, Step step) noexcept;
    template <class Step>
    static void runRing(VVDelayBuffer& ring, const double* input, double* output,
                        std::size_t frames, Step step) noexcept;
    template <class Step>
    static VVErr calculateOnRing(const double& x, double& y, VVDelayBuffer* ring,
                                 Step step) noexcept;
    /// The ring of channel; null beyond the rings.
    VVDelayBuffer* ringAt(std::size_t channel) noexcept;

    double mDelay = 0.0;                  ///< milliseconds
    double mDelayInSamples = 0.0;         ///< samples, not necessarily whole
    double mDelayMax = 0.0;               ///< milliseconds
    std::uint64_t mDelayMaxInSamples = 0; ///< samples
    VVSymbol mInterpolation;
    double mFractionalDelay = 0.0;       ///< in [0, 1)
    std::uint64_t mIntegralDelay = 0;    ///< mDelayInSamples truncated
    std::vector<VVDelayBuffer> mBuffers; ///< one ring per channel
};
