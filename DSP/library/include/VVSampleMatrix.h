/// The class "samplematrix" (tags "dspLibrary, audio, buffer"): a block of
/// 64-bit audio samples held in memory, frames by channels, with the sample
/// rate that gives the frames a duration. The storage of named buffers
/// (VVBuffer), which move their matrices through the pool stages below and
/// count their readers in the user count.
///
/// Layout: a matrix of float64, one element per component, whose rows are
/// frames and whose columns are channels, interleaved by frame: the sample of
/// frame f and channel c is sample number f × numChannels + c of the block.
#pragma once

#include <cmath>
#include <cstdint>

#include "VVBase.h"
#include "VVMatrixBase.h"
#include "VVSymbol.h"

class VVValue;

/// A sample matrix's stage in a buffer's pool. Written only by buffers (and
/// the self-test); the matrix never changes its own stage.
enum VVBufferPoolStage : std::int32_t {
    kVVBufferPoolStageNone = 0,           ///< not placed by a buffer
    kVVBufferPoolStageBecomingActive = 1, ///< prepared as a buffer's next active matrix
    kVVBufferPoolStageActive = 2,         ///< a buffer's current matrix
    kVVBufferPoolStageBecomingIdle = 3,   ///< replaced; freed when its last user checks in
};

/// Attributes "numChannels", "lengthInSeconds", "lengthInSamples",
/// "sampleRate" and the read-only "userCount"; messages "normalize",
/// "getValueAtIndex" (also "peek" and "peeki"), "setValueAtIndex" (also
/// "poke") and "load", beside everything the matrix registers. The message
/// "fill" stays the matrix's fill; the waveform fill is the direct call fill().
///
/// A new sample matrix holds 1 frame of 1 channel (not initialised), the
/// environment's sample rate (44100 without an environment or when it reads
/// 0), user count 0 and stage kVVBufferPoolStageNone.
///
/// The sample operations address the block as float64 samples; after the
/// inherited "type" or "elementCount" were changed away from float64 × 1
/// they answer kVVErrInvalidType and touch nothing.
///
/// Threads: nothing here locks; one thread at a time.
class VVSampleMatrix : public VVMatrixBase {
public:
    /// The arguments go to the matrix base unchanged (buffers pass one null
    /// pointer element); the sample matrix reads none of them.
    explicit VVSampleMatrix(const VVValue& arguments);
    ~VVSampleMatrix() override;

    /// Registers "samplematrix" with the environment; kVVErrNone also when it
    /// is already registered.
    static VVErr registerClass();
    /// The class's instantiation function: a new VVSampleMatrix with the
    /// arguments (the class name is not used).
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    //==========================================================================
    // Shape and rate. Getters make the value exactly one element.

    /// One int32: the channel count.
    VVErr getNumChannels(VVValue& value);
    /// The column-count setter: kVVErrInvalidValue (nothing changed) for an
    /// empty, non-numeric or non-positive count; kVVErrAllocFailed when the
    /// block cannot be had. The samples are not kept.
    VVErr setNumChannels(const VVValue& value);
    /// One uint32: whole seconds, frames ÷ sample rate rounded down (0 while
    /// the sample rate is 0).
    VVErr getLengthInSeconds(VVValue& value);
    /// Element 0 as float64 (0 when empty or not a number: an error code and
    /// a boolean count as 0 too) times the sample
    /// rate becomes the frame count, truncated; refused as setLengthInSamples
    /// refuses (so 0, a negative length and a rate of 0 answer
    /// kVVErrInvalidValue).
    VVErr setLengthInSeconds(const VVValue& value);
    /// One int32: the frame count.
    VVErr getLengthInSamples(VVValue& value);
    /// The row-count setter; refusals as for setNumChannels.
    VVErr setLengthInSamples(const VVValue& value);
    /// The setter of "sampleRate": element 0 as a number, truncated to a whole
    /// number of Hz (a boolean as 0 or 1). kVVErrInvalidValue, rate
    /// unchanged, for an empty value, a non-number (an error code among them) and a rate below 1 Hz
    /// or above the uint32 range. No notification; the samples are not touched.
    VVErr setSampleRate(const VVValue& value);

    /// Samples per second (never 0).
    std::uint32_t getSampleRate() const noexcept { return mSampleRate; }
    /// Frames (the row count of the laid-out block).
    std::int32_t getFrameCount() const noexcept { return mLayout.rows; }
    /// Channels (the column count of the laid-out block).
    std::int32_t getChannelCount() const noexcept { return mLayout.columns; }
    /// True while the block is laid out as float64 samples, one per
    /// component: the sample operations work only then.
    bool hasSampleLayout() const noexcept {
        return mLayout.type == kVVDataTypeFloat64 && mLayout.elements == 1 && mData != nullptr;
    }
    /// The samples, frame after frame (frames × channels of them); null when
    /// the matrix is not laid out as samples. Readers holding the matrix may
    /// read and write them directly.
    double* getSamples() noexcept {
        return hasSampleLayout() ? static_cast<double*>(mData) : nullptr;
    }
    const double* getSamples() const noexcept {
        return hasSampleLayout() ? static_cast<const double*>(mData) : nullptr;
    }

    /// Gives this matrix other's sample rate, frames, channels, element type
    /// and count; the samples are not copied. Answers the matrix base's
    /// adaptTo code; on failure nothing changes (the rate included).
    VVErr adaptTo(const VVSampleMatrix& other);
    using VVMatrixBase::adaptTo;

    //==========================================================================
    // Users and pool stage (maintained by buffers).

    /// Adds one user. kVVErrNone; kVVErrGeneric, count unchanged, when the
    /// 16-bit count is full.
    VVErr incrementUserCount() noexcept;
    /// Removes one user. kVVErrGeneric, count left at 0, when it is 0.
    VVErr decrementUserCount() noexcept;
    std::uint16_t getUserCount() const noexcept { return mUserCount; }
    VVBufferPoolStage getBufferPoolStage() const noexcept { return mBufferPoolStage; }
    void setBufferPoolStage(VVBufferPoolStage stage) noexcept { mBufferPoolStage = stage; }

    //==========================================================================
    // Single samples. A frame or channel position p outside [0, L) is wrapped
    // into it (p mod L, taken in [0, L): -1 → L - 1, L → 0, -L → 0) and counts
    // as out of range; no access leaves the block.

    /// Reads the sample at the wrapped position into value in every case;
    /// kVVErrOutOfBounds when a position was out of range, kVVErrInvalidType
    /// (value untouched) without a sample layout, else kVVErrNone.
    VVErr peek(std::int64_t index, std::int64_t channel, double& value) const noexcept {
        const double* samples = getSamples();
        if (samples == nullptr)
            return kVVErrInvalidType;
        std::int32_t frame = 0;
        std::int32_t column = 0;
        // Both positions are wrapped, in range or not.
        const bool frameInRange = wrapPosition(index, mLayout.rows, frame);
        const bool inRange = wrapPosition(channel, mLayout.columns, column) && frameInRange;
        value = samples[sampleIndex(frame, column)];
        return inRange ? kVVErrNone : kVVErrOutOfBounds;
    }
    /// Reads between frames: with i the index rounded toward zero and f the
    /// rest (of the index's sign), s(i) + f × (s(i + 1) - s(i)), the last
    /// frame interpolating toward frame 0. When i or the channel is out of
    /// range, or the index is not finite, value is the sample at the wrapped
    /// position without interpolation and the answer kVVErrOutOfBounds.
    VVErr peeki(double index, std::int64_t channel, double& value) const noexcept {
        const double* samples = getSamples();
        if (samples == nullptr)
            return kVVErrInvalidType;
        const bool finite = std::isfinite(index);
        const double whole = finite ? std::trunc(index) : 0.0;
        std::int32_t frame = 0;
        std::int32_t column = 0;
        const bool frameInRange =
            wrapPosition(VVSaturatingTruncate<std::int64_t>(whole), mLayout.rows, frame);
        const bool inRange =
            wrapPosition(channel, mLayout.columns, column) && frameInRange && finite;
        const double current = samples[sampleIndex(frame, column)];
        if (!inRange) {
            value = current;
            return kVVErrOutOfBounds;
        }
        const std::int32_t nextFrame = frame + 1 < mLayout.rows ? frame + 1 : 0;
        value = current + (index - whole) * (samples[sampleIndex(nextFrame, column)] - current);
        return kVVErrNone;
    }
    /// Writes value at the position; kVVErrOutOfBounds, writing nothing, when a
    /// position is out of range; kVVErrInvalidType without a sample layout.
    VVErr poke(std::int64_t index, std::int64_t channel, double value) noexcept {
        double* samples = getSamples();
        if (samples == nullptr)
            return kVVErrInvalidType;
        std::int32_t frame = 0;
        std::int32_t column = 0;
        const bool frameInRange = wrapPosition(index, mLayout.rows, frame);
        if (!(wrapPosition(channel, mLayout.columns, column) && frameInRange))
            return kVVErrOutOfBounds;
        samples[sampleIndex(frame, column)] = value;
        return kVVErrNone;
    }

    /// Messages "getValueAtIndex", "peek", "peeki": input [frame] or [frame,
    /// channel], both converted to int32 (floats truncated). In range, output
    /// becomes exactly [float64 sample]. Out of range, the sample read at the
    /// wrapped position is appended to what output holds and the answer is
    /// kVVErrOutOfBounds. kVVErrWrongNumValues for an empty input.
    VVErr getValueAtIndex(const VVValue& input, VVValue& output);
    /// Messages "setValueAtIndex", "poke": input [frame, channel, sample] (or
    /// [frame, sample] for channel 0). kVVErrOutOfBounds, nothing written, out
    /// of range; kVVErrWrongNumValues for fewer than two elements. output is
    /// not touched.
    VVErr setValueAtIndex(const VVValue& input, VVValue& output);

    //==========================================================================
    // Whole-matrix operations.

    /// Scales every sample so that the largest magnitude becomes the target:
    /// element 0 as a number (a boolean as 0 or 1) when it is finite and
    /// above 0, else 1.0 (also for an error code or another non-number). A
    /// matrix whose peak is 0 (silence) or not finite is left unchanged.
    /// kVVErrNone; kVVErrInvalidType without a sample layout.
    VVErr normalize(const VVValue& target);
    /// The message "normalize" (it passes no argument): target 1.0.
    VVErr normalizeMessage();
    /// Writes one of the waveforms "sine", "sineMod", "cosine", "cosineMod",
    /// "ramp", "rampMod", "sawtooth", "sawtoothMod", "triangle", "triangleMod"
    /// (element 0 of input, a symbol) into every channel. A missing, non-symbol
    /// or unknown name writes nothing. output is not touched. kVVErrNone;
    /// kVVErrInvalidType without a sample layout.
    VVErr fill(const VVValue& input, VVValue& output);

    /// Has an object of the extension class "soundfile.loader" (created by
    /// name for this call only) fill the matrix: sends it "load" with
    /// [pointer to this matrix, the input's elements…]. Answers the error
    /// element in place 0 of the loader's reply, else kVVErrNone;
    /// kVVErrInstantiationFailed when no valid loader can be made or anything
    /// is thrown. output is not touched.
    VVErr load(const VVValue& input, VVValue& output);
    /// The same with the loader's "resizeThenLoad", which first shapes the
    /// matrix to the data. Not a message.
    VVErr resizeThenLoad(const VVValue& input, VVValue& output);

    /// The self-test: resizing, lengths, storage, peek, peeki and poke at the
    /// bounds, the user count and the stage. It leaves the matrix at 2
    /// channels and 1500 seconds (about 1 GB at 44100 Hz), with user count 2
    /// and stage active. Answers VVTestFinish's code.
    VVErr test(VVValue& report) override;

    /// Brings position into [0, length) (length at least 1): true when it
    /// already was, else wrapped receives its remainder modulo length and the
    /// answer is false.
    static bool wrapPosition(std::int64_t position, std::int32_t length,
                             std::int32_t& wrapped) noexcept {
        if (position >= 0 && position < length) {
            wrapped = static_cast<std::int32_t>(position);
            return true;
        }
        // Unsigned magnitudes: the negation of the smallest int64 is defined.
        const auto modulus = static_cast<std::uint64_t>(length);
        if (position >= 0) {
            wrapped = static_cast<std::int32_t>(static_cast<std::uint64_t>(position) % modulus);
        } else {
            const std::uint64_t rest = (0 - static_cast<std::uint64_t>(position)) % modulus;
            wrapped = rest == 0 ? 0 : static_cast<std::int32_t>(modulus - rest);
        }
        return false;
    }

private:
    std::size_t sampleIndex(std::int32_t frame, std::int32_t channel) const noexcept {
        return static_cast<std::size_t>(frame) * static_cast<std::size_t>(mLayout.columns) +
               static_cast<std::size_t>(channel);
    }
    VVErr sendToLoader(const VVSymbol& message, bool requireValid, const VVValue& input);

    std::uint32_t mSampleRate = 44100;
    std::uint16_t mUserCount = 0;
    VVBufferPoolStage mBufferPoolStage = kVVBufferPoolStageNone;
};
