/*
 * Delays audio by a possibly fractional number of samples, using one ring buffer per channel. The
 * setters split the delay into a whole part, which reset() turns into each ring's read position,
 * and a fraction, which the chosen interpolation step uses to blend neighbouring samples. init()
 * sizes the rings for the maximum delay, so the maximum has to be set before a delay that needs
 * it. Block processing and single-sample calculation advance the same rings. The self-test runs an
 * impulse through the object and changes its attributes on the way.
 */
#include "VVDelay.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>
#include <string_view>

#include "VVAudioSignal.h"
#include "VVAudioSignalArray.h"
#include "VVElement.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVUnitTest.h"
#include "VVValue.h"

namespace {

/// The names this class registers, interned once.
struct DelayNames {
    VVSymbol className{"delay"};
    VVSymbol delay{"delay"};
    VVSymbol delayInSamples{"delayInSamples"};
    VVSymbol delayMax{"delayMax"};
    VVSymbol delayMaxInSamples{"delayMaxInSamples"};
    VVSymbol interpolation{"interpolation"};
    VVSymbol cubic{"cubic"};
};
// The table is built on the first call, not during static initialization of this file, and the
// language makes that first call thread-safe.
const DelayNames& names() {
    static const DelayNames sNames;
    return sNames;
}

// The limit is kept as a double so that a sample count can be compared with it before the cast to
// an integer; casting a double that is out of range is undefined.
constexpr auto kMaximumInSamples = static_cast<double>(VVDelay::kMaximumDelayInSamples);

// An empty value counts as 0, so setting a delay attribute without arguments means no delay.
double firstAsFloat64(const VVValue& value) noexcept {
    return value.empty() ? 0.0 : value[0].as<double>();
}

/// A maximum in samples, truncated toward zero, but forgiving the rounding of
/// a few ulps: a maximum in milliseconds derived from n whole samples must
/// give n again at the same rate (n / r * r may come out just below n).
double wholeSamples(double samples) noexcept {
    // For example 255.99999999999997 gives 256, while 255.9 still gives 255. Infinity and NaN pass
    // through, so callers must test the result before casting it.
    return std::floor(samples * (1.0 + 4.0 * DBL_EPSILON));
}

/// samples, or the whole number it lies within a few ulps of: a time in
/// milliseconds derived from n samples must give n samples again (n / r * r
/// may come out just below n, which would shorten the delay by a sample).
double snapToWhole(double samples) noexcept {
    const double nearest = std::round(samples);
    // The tolerance scales with the number: 99.99999999999999 becomes 100, while 44.1 is returned
    // unchanged. Near zero the tolerance is itself zero, so tiny delays are not rounded away.
    return std::fabs(samples - nearest) <= 4.0 * DBL_EPSILON * std::fabs(nearest) ? nearest
                                                                                  : samples;
}

//==============================================================================
// The per-sample steps. Each reads the ring around the read position r (r[-2]
// .. r[1]: two and one samples older, the sample itself, one newer) after the
// input was written; kClearsNext asks for the slot after the one written to
// be set to 0.0 before the read.

struct NoInterpolationStep {
    static constexpr bool kClearsNext = false;
    double operator()(const double* r) const noexcept { return r[0]; }
};

// The fraction moves the result from the sample at the read position toward the older one: a delay
// of 1.4 samples gives 0.6 of the sample one step back and 0.4 of the sample two steps back.
struct LinearStep {
    static constexpr bool kClearsNext = false;
    double fraction;
    double operator()(const double* r) const noexcept {
        const double a = r[0];
        const double b = r[-1];
        return a + (b - a) * fraction;
    }
};

struct CosineStep {
    static constexpr bool kClearsNext = false;
    double weight; ///< (1 - cos(fraction × π)) × 0.5, once per block
    double operator()(const double* r) const noexcept {
        const double a = r[0];
        const double b = r[-1];
        return a + weight * (b - a);
    }
};

/// 4-point, third-order Hermite (Catmull-Rom) between a and b over m, a, b, c.
struct CubicStep {
    // At a whole delay of 0 the newer neighbour m is the slot after the sample just written, which
    // still holds the oldest sample of the ring. Clearing it makes m count as silence instead.
    static constexpr bool kClearsNext = true;
    double fraction;
    double operator()(const double* r) const noexcept {
        const double m = r[1];
        const double a = r[0];
        const double b = r[-1];
        const double c = r[-2];
        const double f = fraction;
        // The polynomial gives a at f = 0 and b at f = 1. At f = 0.8 the weights of m, a, b and c
        // are -0.016, 0.168, 0.912 and -0.064, which add up to 1, so a constant signal keeps its
        // level.
        return a + f * ((b - m) * 0.5 + f * ((m - 2.5 * a + 2 * b - 0.5 * c) +
                                             f * ((3 * a - m - 3 * b + c) * 0.5)));
    }
};

// The cosine is evaluated here, outside the sample loop. A fraction of 0.1 gives a weight of about
// 0.0245. The single-sample routines pay for it on each call.
CosineStep cosineStep(double fraction) noexcept {
    return CosineStep{(1.0 - std::cos(fraction * kVVPi)) * 0.5};
}

/// One row per interpolation name and its process routine.
struct InterpolationRow {
    std::string_view name;
    VVErr (VVDelay::*routine)(VVAudioSignalArray*, VVAudioSignalArray*);
};
// setInterpolation() searches this table by text, so a further interpolation needs a row here as
// well as its process routine.
constexpr InterpolationRow kInterpolationRows[] = {
    {"none", &VVDelay::processAudioNoInterpolation},
    {"linear", &VVDelay::processAudioLinearInterpolation},
    {"cosine", &VVDelay::processAudioCosineInterpolation},
    {"cubic", &VVDelay::processAudioCubicInterpolation},
};

/// Compares samples with expected, logging each mismatch; true when all match.
bool matchesImpulseResponse(const double* samples, const double* expected, int count) {
    int badSampleCount = 0;
    // The loop goes on after a mismatch so that the log shows the whole wrong response, not just
    // its first sample.
    for (int i = 0; i < count; ++i) {
        if (!VVTestFloatEquivalence(samples[i], expected[i], true, 1e-13)) {
            VVTestLog("BAD SAMPLE @ i=%i  ( value=%.10f   expected=%.10f )", i, samples[i],
                      expected[i]);
            ++badSampleCount;
        }
    }
    if (badSampleCount > 0)
        VVTestLog("badSampleCount is %i", badSampleCount);
    return badSampleCount == 0;
}

} // namespace

//==============================================================================
// Rings.

VVDelayBuffer VVDelayBuffer::make(std::size_t size) noexcept {
    // A size of 0 and a failed allocation both return a ring without storage, so callers have to
    // ask hasStorage() before using the result.
    VVDelayBuffer ring;
    if (size == 0)
        return ring;
    // calloc: zeroed pages are not touched until used, and the size product
    // is checked for overflow.
    ring.mSamples.reset(static_cast<double*>(std::calloc(size, sizeof(double))));
    if (ring.mSamples) {
        // The size and the last valid index are set only once there is memory behind them.
        ring.mSize = size;
        ring.mEndPointer = size - 1;
    }
    return ring;
}

// Only the samples are zeroed; the read and write positions stay, so the delay is unchanged
// afterwards.
void VVDelayBuffer::clear() noexcept {
    if (mSamples)
        std::fill(mSamples.get(), mSamples.get() + mSize, 0.0);
}

//==============================================================================
// Construction.

VVErr VVDelay::registerClass() {
    return VVClassRegister(names().className, "dspLibrary, audio, processor, delay",
                           &VVDelay::instantiate);
}

VVObjectBase* VVDelay::instantiate(VVSymbol, VVValue arguments) {
    return new VVDelay(arguments);
}

VVDelay::VVDelay(const VVValue& arguments) : VVAudioObjectBase(arguments) {
    // Each attribute is bound to a field and a setter. The delay exists both in milliseconds and
    // in samples, so the setter of one has to update the field of the other.
    const DelayNames& n = names();
    checkSetUp(registerAttribute(n.delay, kVVDataTypeFloat64, &mDelay, &VVDelay::setDelay));
    checkSetUp(registerAttribute(n.delayInSamples, kVVDataTypeFloat64, &mDelayInSamples,
                                 &VVDelay::setDelayInSamples));
    checkSetUp(
        registerAttribute(n.delayMax, kVVDataTypeFloat64, &mDelayMax, &VVDelay::setDelayMax));
    checkSetUp(registerAttribute(n.delayMaxInSamples, kVVDataTypeInt64, &mDelayMaxInSamples,
                                 &VVDelay::setDelayMaxInSamples));
    checkSetUp(registerAttribute(n.interpolation, kVVDataTypeSymbol, &mInterpolation,
                                 &VVDelay::setInterpolation));

    checkSetUp(registerMessage(kVVSym_clear, &VVDelay::clear));
    checkSetUp(registerMessage(kVVSym_updateSampleRate, &VVDelay::updateSampleRate));
    checkSetUp(hideMessage(kVVSym_updateSampleRate));
    checkSetUp(registerMessage(kVVSym_updateMaxNumChannels, &VVDelay::updateMaxNumChannels));
    checkSetUp(hideMessage(kVVSym_updateMaxNumChannels));

    checkSetUp(setAttributeValue(kVVSym_maxNumChannels, arguments));
    // The maximum must precede the delay: setDelayInSamples() clamps to mDelayMaxInSamples, so 100
    // is kept only once 256 is in place.
    checkSetUp(setAttributeValue(n.delayMaxInSamples, 256));
    checkSetUp(setAttributeValue(n.delayInSamples, 100));
    checkSetUp(setAttributeValue(n.interpolation, VVValue(n.cubic)));
}

VVDelay::~VVDelay() = default;

//==============================================================================
// Attributes.

void VVDelay::applyDelayInSamples(double samples) noexcept {
    mDelayInSamples = samples;
    mIntegralDelay = VVSaturatingTruncate<std::uint64_t>(samples);
    mFractionalDelay = samples - static_cast<double>(mIntegralDelay);
    mDelay = samples * 1000.0 * getSampleRateInverse();
}

void VVDelay::clampDelayToMaximum() noexcept {
    const auto maximum = static_cast<double>(mDelayMaxInSamples);
    if (mDelayInSamples > maximum)
        applyDelayInSamples(maximum);
    // The reset is needed even when nothing was clamped, because init() calls this with new rings
    // whose read positions do not yet reflect the delay.
    reset();
}

VVErr VVDelay::setDelay(const VVValue& value) {
    double milliseconds = firstAsFloat64(value);
    // NaN is refused first because it would slip through both range comparisons below and end up
    // in the fields.
    if (std::isnan(milliseconds))
        return kVVErrInvalidValue;
    if (milliseconds < 0.0)
        milliseconds = 0.0;
    else if (milliseconds > mDelayMax)
        milliseconds = mDelayMax;
    // The clamped milliseconds are stored as given, not recomputed from samples, so the attribute
    // does not pick up rounding from a conversion there and back.
    mDelay = milliseconds;
    // At 44.1 samples per millisecond, 1.1 ms gives 48.51 samples: 48 for the read position and
    // 0.51 for the interpolation.
    mDelayInSamples = snapToWhole(milliseconds * getSamplesPerMillisecond());
    mIntegralDelay = VVSaturatingTruncate<std::uint64_t>(mDelayInSamples);
    mFractionalDelay = mDelayInSamples - static_cast<double>(mIntegralDelay);
    // Moves the read positions only. The samples already in the rings stay, so the output
    // continues from the recorded signal at the new distance.
    reset();
    return kVVErrNone;
}

VVErr VVDelay::setDelayInSamples(const VVValue& value) {
    const double samples = firstAsFloat64(value);
    if (std::isnan(samples))
        return kVVErrInvalidValue;
    // Negative input is clipped to zero and reported as success, as in setDelay(); only NaN is an
    // error.
    if (samples < 0.0) {
        mDelayInSamples = 0.0;
        mIntegralDelay = 0;
        mFractionalDelay = 0.0;
        mDelay = 0.0;
    } else {
        const auto maximum = static_cast<double>(mDelayMaxInSamples);
        // The count is used without snapping to a whole number, since it has not been through a
        // conversion from milliseconds.
        applyDelayInSamples(samples > maximum ? maximum : samples);
    }
    reset();
    return kVVErrNone;
}

VVErr VVDelay::setDelayMax(const VVValue& value) {
    const double milliseconds = firstAsFloat64(value);
    if (!(milliseconds >= 0.0))
        return kVVErrInvalidValue; // negative or NaN
    // Rings hold whole samples, so the maximum is cut down: at 44.1 samples per millisecond, 10.01
    // ms is 441.441 samples and becomes 441. init() then restates mDelayMax as 10 ms.
    const double samples = wholeSamples(milliseconds * getSamplesPerMillisecond());
    if (!(samples <= kMaximumInSamples))
        return kVVErrAllocFailed; // also infinity
    const auto maximum = static_cast<std::uint64_t>(samples);
    if (maximum == 0) {
        // No ring of 0 samples: the rings stay, the delay follows the maximum.
        mDelayMax = milliseconds;
        mDelayMaxInSamples = 0;
        clampDelayToMaximum();
        return kVVErrNone;
    }
    return init(maximum);
}

// An empty value means 0. Floating-point input is truncated, so 256.9 asks for 256, and is
// range-checked before the cast; for other kinds init() checks the upper limit.
VVErr VVDelay::setDelayMaxInSamples(const VVValue& value) {
    std::uint64_t maximum = 0;
    if (!value.empty()) {
        const VVElement& element = value[0];
        const VVDataType type = element.type();
        if (type == kVVDataTypeFloat32 || type == kVVDataTypeFloat64) {
            const double samples = element.as<double>();
            if (!(samples >= 0.0))
                return kVVErrInvalidValue; // negative or NaN
            if (!(samples <= kMaximumInSamples))
                return kVVErrAllocFailed;
            maximum = static_cast<std::uint64_t>(samples);
        } else {
            // Signed integers are refused when negative rather than wrapped to
            // a huge count; every other kind converts as elements do.
            if (element.as<double>() < 0.0)
                return kVVErrInvalidValue;
            maximum = element.as<std::uint64_t>();
        }
    }
    // As in setDelayMax(), zero keeps the existing rings. Only the limits change, and the clamp
    // brings the delay down to 0 with them.
    if (maximum == 0) {
        mDelayMaxInSamples = 0;
        mDelayMax = 0.0;
        clampDelayToMaximum();
        return kVVErrNone;
    }
    return init(maximum);
}

VVErr VVDelay::setInterpolation(const VVValue& value) {
    mInterpolation = value.empty() ? VVSymbol() : value[0].symbol();
    const std::string_view name = mInterpolation.view();
    const auto* row = std::find_if(std::begin(kInterpolationRows), std::end(kInterpolationRows),
                                   [name](const InterpolationRow& r) { return r.name == name; });
    if (row == std::end(kInterpolationRows)) {
        // The refusal below is the answer; the fallback routine is kept when it can be.
        (void)setProcess(&VVDelay::processAudioLinearInterpolation);
        return kVVErrInvalidValue;
    }
    // The row's routine becomes the one used for blocks. The rings and the fraction are shared by
    // all the routines, so a switch needs neither new rings nor a reset.
    if (const VVErr err = setProcess(row->routine); err != kVVErrNone)
        return err;
    return kVVErrNone;
}

//==============================================================================
// Messages and rings.

VVErr VVDelay::clear() {
    for (VVDelayBuffer& ring : mBuffers)
        ring.clear();
    return kVVErrNone;
}

VVErr VVDelay::updateSampleRate(const VVValue&, VVValue&) {
    // The maximum is held constant in milliseconds while its sample count follows the rate: 256
    // samples at 44.1 per millisecond are about 5.805 ms, which at 48 per millisecond is 278.64
    // and gives 278.
    const double samples = wholeSamples(mDelayMax * getSamplesPerMillisecond());
    // The range tests come before the cast and the call. A maximum below one sample or above the
    // limit leaves the rings as they are.
    if (samples >= 1.0 && samples <= kMaximumInSamples &&
        init(static_cast<std::uint64_t>(samples)) != kVVErrNone) {
        // The rings could not follow: keep them and state their maximum in
        // milliseconds at the new rate.
        const double perMillisecond = getSamplesPerMillisecond();
        mDelayMax =
            perMillisecond > 0.0 ? static_cast<double>(mDelayMaxInSamples) / perMillisecond : 0.0;
    }
    return setDelay(VVValue(mDelay));
}

VVErr VVDelay::updateMaxNumChannels(const VVValue&, VVValue&) {
    try {
        // Rings added here have no storage until init() succeeds. If it fails, the channels that
        // had rings keep them, and the added ones are output as silence by processWith().
        mBuffers.resize(getMaxNumChannels());
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
    // All rings are rebuilt, not just the added ones, so the recorded signal of every channel is
    // dropped.
    if (mDelayMaxInSamples != 0)
        return init(mDelayMaxInSamples);
    reset();
    return kVVErrNone;
}

// Places each read position the whole delay behind the write position. This has to run after any
// change of mIntegralDelay or of the rings, because processing merely advances both positions
// together and never looks at the delay again.
void VVDelay::reset() noexcept {
    for (VVDelayBuffer& ring : mBuffers) {
        if (!ring.hasStorage())
            continue;
        // The modulo keeps the read position inside the ring whatever the
        // delay; the setters keep the delay within the maximum anyway.
        const std::size_t back = static_cast<std::size_t>(mIntegralDelay % ring.mSize);
        // The positions are unsigned, so the ring size is added before subtracting when the result
        // would fall below 0: write position 10, delay 100 and 257 slots give 10 + 257 - 100 =
        // 167.
        ring.mReadPointer = ring.mWritePointer >= back ? ring.mWritePointer - back
                                                       : ring.mWritePointer + ring.mSize - back;
    }
}

// Replaces the rings of all channels with zeroed ones for the given maximum. On any failure the
// old rings, limits and delay remain in force. A maximum of 0 is accepted and does nothing; the
// setters handle that case themselves.
VVErr VVDelay::init(std::uint64_t maximumInSamples) {
    if (maximumInSamples == 0)
        return kVVErrNone;
    if (maximumInSamples > kMaximumDelayInSamples)
        return kVVErrAllocFailed;
    // Build every new ring first, so a shortage leaves the old ones in place.
    std::vector<VVDelayBuffer> rings;
    try {
        // Reserving up front confines a possible bad_alloc to this try block; the push_back calls
        // below then never have to grow the vector.
        rings.reserve(mBuffers.size());
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
    for (std::size_t c = 0; c < mBuffers.size(); ++c) {
        // The extra slot holds the sample being written: a delay of 256 samples needs the current
        // sample and the 256 before it, 257 slots in all.
        VVDelayBuffer ring = VVDelayBuffer::make(static_cast<std::size_t>(maximumInSamples) + 1);
        if (!ring.hasStorage())
            return kVVErrAllocFailed;
        rings.push_back(std::move(ring));
    }
    // From here on nothing can fail. The old rings move into the local vector and are freed on
    // return, so a pointer obtained from ringAt() before this call must not be used afterwards.
    mBuffers.swap(rings);
    mDelayMaxInSamples = maximumInSamples;
    const double perMillisecond = getSamplesPerMillisecond();
    // Recomputed from the whole sample count, so both forms of the maximum describe the rings that
    // were built. Without a usable rate the milliseconds are 0.
    mDelayMax = perMillisecond > 0.0 ? static_cast<double>(maximumInSamples) / perMillisecond : 0.0;
    clampDelayToMaximum();
    return kVVErrNone;
}

//==============================================================================
// Processing.

template <class Step> double VVDelay::tickSlow(VVDelayBuffer& ring, double x, Step step) noexcept {
    double* samples = ring.mSamples.get();
    samples[ring.mWritePointer] = x;
    ring.mWritePointer = ring.wrap(ring.mWritePointer, 1);
    if constexpr (Step::kClearsNext)
        samples[ring.mWritePointer] = 0.0;
    const std::size_t read = ring.mReadPointer;
    // The neighbours may lie on both sides of the ring's end, so they are copied into a contiguous
    // window: with 257 slots and a read position of 0 these are slots 255, 256, 0 and 1.
    const double window[4] = {samples[ring.wrap(read, -2)], samples[ring.wrap(read, -1)],
                              samples[read], samples[ring.wrap(read, 1)]};
    ring.mReadPointer = ring.wrap(read, 1);
    // Points at the sample of the read position, so the step can use r[-2] to r[1] just as it does
    // directly on the ring.
    return step(window + 2);
}

// Alternates between long runs without wrap tests and single steps through tickSlow(). With 257
// slots and a delay of 100, a revolution takes runs of 154 and 99 samples and 4 single steps. Each
// input sample is read before the output at the same index is written, so both may be the same
// vector.
template <class Step>
void VVDelay::runRing(VVDelayBuffer& ring, const double* input, double* output, std::size_t frames,
                      Step step) noexcept {
    double* samples = ring.mSamples.get();
    const std::size_t size = ring.mSize;
    std::size_t j = 0;
    while (j < frames) {
        const std::size_t write = ring.mWritePointer;
        const std::size_t read = ring.mReadPointer;
        // Reading r[-2] requires a position of at least 2, and r[1] and the cleared slot require
        // one more slot ahead. Rings of fewer than 4 slots never meet this and go through
        // tickSlow() throughout.
        if (write + 1 < size && read >= 2 && read + 1 < size) {
            // A run in which no position wraps: the slots written (and the one
            // after, for kClearsNext) and r-2 .. r+1 all lie inside the ring,
            // so the loop needs no wrap test.
            const std::size_t run =
                std::min(frames - j, std::min(size - 1 - write, size - 1 - read));
            double* written = samples + write;
            const double* reading = samples + read;
            const double* x = input + j;
            double* y = output + j;
            for (std::size_t k = 0; k < run; ++k) {
                // Writing and reading have to alternate sample by sample: when the delay is
                // shorter than the run, the step reads slots written earlier in this same loop.
                written[k] = x[k];
                if constexpr (Step::kClearsNext)
                    written[k + 1] = 0.0;
                y[k] = step(reading + k);
            }
            // The positions advance by the same amount, which preserves the distance set by
            // reset().
            ring.mWritePointer = write + run;
            ring.mReadPointer = read + run;
            j += run;
        } else {
            // Near the end of the ring (a few samples per revolution).
            output[j] = tickSlow(ring, input[j], step);
            ++j;
        }
    }
}

// Common body of the four block routines. The step is a template parameter, so the choice of
// interpolation costs no branch per sample, and its fraction stays fixed for the whole block.
template <class Step>
VVErr VVDelay::processWith(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs, Step step) {
    VVAudioSignal* out = outputs->getNumSignals() > 0 ? outputs->getSignal(0) : nullptr;
    if (out == nullptr)
        return kVVErrNone;
    const VVAudioSignal* in = inputs->getNumSignals() > 0 ? inputs->getSignal(0) : nullptr;
    if (in == nullptr) {
        // The rings do not advance in this case; the recorded signal is still there when an input
        // returns.
        return out->clear();
    }
    // Output channels beyond this minimum are not written, and neither are samples beyond the
    // shorter of the two vectors.
    const std::size_t channels =
        std::min<std::size_t>({in->getNumChannels(), out->getNumChannels(), mBuffers.size()});
    for (std::size_t c = 0; c < channels; ++c) {
        const auto channel = static_cast<unsigned short>(c);
        const std::size_t frames =
            std::min(in->getFrameCount(channel), out->getSampleCount(channel));
        if (frames == 0)
            continue;
        VVDelayBuffer& ring = mBuffers[c];
        double* destination = out->getSampleVector(channel);
        if (!ring.hasStorage()) {
            // A channel without a ring remembers nothing: it is silent.
            std::fill(destination, destination + frames, 0.0);
            continue;
        }
        runRing(ring, in->getSampleVector(channel), destination, frames, step);
    }
    return kVVErrNone;
}

VVErr VVDelay::processAudioNoInterpolation(VVAudioSignalArray* inputs,
                                           VVAudioSignalArray* outputs) {
    return processWith(inputs, outputs, NoInterpolationStep{});
}

VVErr VVDelay::processAudioLinearInterpolation(VVAudioSignalArray* inputs,
                                               VVAudioSignalArray* outputs) {
    return processWith(inputs, outputs, LinearStep{mFractionalDelay});
}

VVErr VVDelay::processAudioCosineInterpolation(VVAudioSignalArray* inputs,
                                               VVAudioSignalArray* outputs) {
    return processWith(inputs, outputs, cosineStep(mFractionalDelay));
}

VVErr VVDelay::processAudioCubicInterpolation(VVAudioSignalArray* inputs,
                                              VVAudioSignalArray* outputs) {
    return processWith(inputs, outputs, CubicStep{mFractionalDelay});
}

//==============================================================================
// One sample.

template <class Step>
VVErr VVDelay::calculateOnRing(const double& x, double& y, VVDelayBuffer* ring,
                               Step step) noexcept {
    // Unlike block processing, which outputs silence for a channel without storage, a single
    // sample is refused and y keeps its value.
    if (ring == nullptr || !ring->hasStorage())
        return kVVErrInvalidValue;
    // This moves the same positions that block processing uses, so each call consumes one sample
    // of time on that ring.
    y = tickSlow(*ring, x, step);
    return kVVErrNone;
}

// The pointer is valid only until the rings are rebuilt or the channel count changes. An index out
// of range gives null, which calculateOnRing() turns into an error.
VVDelayBuffer* VVDelay::ringAt(std::size_t channel) noexcept {
    return channel < mBuffers.size() ? &mBuffers[channel] : nullptr;
}

VVErr VVDelay::calculateNoInterpolation(const double& x, double& y, std::size_t channel) {
    return calculateOnRing(x, y, ringAt(channel), NoInterpolationStep{});
}
VVErr VVDelay::calculateLinearInterpolation(const double& x, double& y, std::size_t channel) {
    return calculateOnRing(x, y, ringAt(channel), LinearStep{mFractionalDelay});
}
VVErr VVDelay::calculateCosineInterpolation(const double& x, double& y, std::size_t channel) {
    return calculateOnRing(x, y, ringAt(channel), cosineStep(mFractionalDelay));
}
VVErr VVDelay::calculateCubicInterpolation(const double& x, double& y, std::size_t channel) {
    return calculateOnRing(x, y, ringAt(channel), CubicStep{mFractionalDelay});
}
// The overloads that take a ring use this object's fraction but the ring's own read position.
// reset() positions only the rings in mBuffers, so a ring from elsewhere must already stand at the
// wanted whole delay.
VVErr VVDelay::calculateNoInterpolation(const double& x, double& y, VVDelayBuffer* ring) {
    return calculateOnRing(x, y, ring, NoInterpolationStep{});
}
VVErr VVDelay::calculateLinearInterpolation(const double& x, double& y, VVDelayBuffer* ring) {
    return calculateOnRing(x, y, ring, LinearStep{mFractionalDelay});
}
VVErr VVDelay::calculateCosineInterpolation(const double& x, double& y, VVDelayBuffer* ring) {
    return calculateOnRing(x, y, ring, cosineStep(mFractionalDelay));
}
VVErr VVDelay::calculateCubicInterpolation(const double& x, double& y, VVDelayBuffer* ring) {
    return calculateOnRing(x, y, ring, CubicStep{mFractionalDelay});
}

//==============================================================================
// Self-test.

VVErr VVDelay::test(VVValue& result) {
    constexpr int kFrames = 64;
    constexpr double kEpsilon = 1e-13;
    const DelayNames& n = names();
    int assertions = 0;
    int errors = 0;
    // A step the checks rely on that fails makes the test fail: the first
    // such code is answered once the report is made.
    VVErr setUpError = kVVErrNone;
    // Keeps the first failure only, since later ones are often its consequences.
    const auto setUp = [&](VVErr err) {
        if (setUpError == kVVErrNone)
            setUpError = err;
    };
    // The report is written in either case, but a failed step outranks the result of the
    // assertions.
    const auto finish = [&](VVValue& out) {
        const VVErr err = VVTestFinish(assertions, errors, out);
        return setUpError != kVVErrNone ? setUpError : err;
    };

    const auto checkImpulse = [&](VVAudioSignal& input, VVAudioSignal& output,
                                  const double* expectedStart, int expectedCount, const char* text,
                                  int line) {
        // Samples past the given start are expected to be 0, so a response that rings on too long
        // fails as well.
        double expected[kFrames] = {};
        std::copy(expectedStart, expectedStart + expectedCount, expected);
        setUp(process(input, output));
        const double* samples = output.getSampleVector(0);
        const bool matches =
            samples != nullptr && matchesImpulseResponse(samples, expected, kFrames);
        VVTestAssertionResult(text, matches, assertions, errors, __FILE__, line);
    };
    const auto checkInteger = [&](long long expected, long long obtained, const char* text,
                                  int line) {
        const bool matches = expected == obtained;
        if (!matches)
            VVTestLog("Expected a value of %lld, but returned value was %lld", expected, obtained);
        VVTestAssertionResult(text, matches, assertions, errors, __FILE__, line);
    };
    const auto checkFloat = [&](double expected, double obtained, const char* text, int line) {
        const bool matches = VVTestFloatEquivalence(obtained, expected, true, kEpsilon);
        if (!matches)
            VVTestLog("Expected a value of %f, but returned value was %f", expected, obtained);
        VVTestAssertionResult(text, matches, assertions, errors, __FILE__, line);
    };

    try {
        VVAudio inputHandle(1);
        VVAudio outputHandle(1);
        VVAudioSignal* input = inputHandle.signal();
        VVAudioSignal* output = outputHandle.signal();
        if (input == nullptr || output == nullptr ||
            input->allocWithVectorSize(kFrames) != kVVErrNone ||
            output->allocWithVectorSize(kFrames) != kVVErrNone)
            return kVVErrAllocFailed;
        setUp(input->clear());
        input->getSampleVector(0)[0] = 1.0;

        // Setting the maximum builds zeroed rings of 65 slots, which is why the first impulse
        // check needs no clear(). It also leaves room for the delays used below, up to 48.51
        // samples.
        setUp(setAttributeValue(n.delayMaxInSamples, kFrames));
        setUp(setAttributeValue(n.delayInSamples, 1));
        setUp(setAttributeValue(n.interpolation, "none"));
        const double oneSample[] = {0.0, 1.0};
        checkImpulse(*input, *output, oneSample, 2,
                     "Produces correct impulse response: 1 sample, no interp", __LINE__);

        // Clipping has to succeed as well as give 0, because setUp() would turn an error code into
        // a failed test.
        setUp(setAttributeValue(n.delayInSamples, -1));
        checkInteger(0, static_cast<long long>(mDelayInSamples),
                     "setting delayInSamples to negative value clips to 0", __LINE__);
        setUp(setAttributeValue(n.delay, -1));
        checkInteger(0, static_cast<long long>(mDelay),
                     "setting delay to negative value clips to 0", __LINE__);

        setUp(setAttributeValue(n.delayInSamples, VVValue(44.1)));
        checkFloat(44.1, mDelayInSamples, "float delayInSamples to yields correct mDelayInSamples",
                   __LINE__);
        checkInteger(44, static_cast<long long>(mIntegralDelay),
                     "float delayInSamples to yields correct mIntegralDelay", __LINE__);
        checkFloat(0.1, mFractionalDelay, "float delayInSamples to yields correct mFractionalDelay",
                   __LINE__);
        // This result, like the conversion of 1.1 ms to 48.51 samples below, holds at 44100 Hz
        // only.
        checkFloat(1.0, mDelay, "float delayInSamples to yields correct mDelay", __LINE__);

        setUp(setAttributeValue(n.delay, VVValue(1.1)));
        checkFloat(48.51, mDelayInSamples, "float delay to yields correct mDelayInSamples",
                   __LINE__);
        checkInteger(48, static_cast<long long>(mIntegralDelay),
                     "float delay to yields correct mIntegralDelay", __LINE__);
        checkFloat(0.51, mFractionalDelay, "float delay to yields correct mFractionalDelay",
                   __LINE__);
        checkFloat(1.1, mDelay, "float delay to yields correct mDelay", __LINE__);

        // The rings still hold the block of the previous check; without clearing, its samples
        // could leak into the next response.
        setUp(clear());
        setUp(setAttributeValue(n.delayInSamples, VVValue(1.4)));
        setUp(setAttributeValue(n.interpolation, "linear"));
        const double linear[] = {0.0, 0.6, 0.4};
        checkImpulse(*input, *output, linear, 3,
                     "Produces correct impulse response: 1.4 samples, linear interp", __LINE__);

        setUp(clear());
        setUp(setAttributeValue(n.delayInSamples, VVValue(1.1)));
        setUp(setAttributeValue(n.interpolation, "cosine"));
        // The weight for a fraction of 0.1 is (1 - cos(0.1π)) × 0.5, about 0.02447. It goes to the
        // older sample, and the remainder to the newer one.
        const double cosine[] = {0.0, 0.9755282581475768, 0.0244717418524232};
        checkImpulse(*input, *output, cosine, 3,
                     "Produces correct impulse response: 1.1 samples, cosine interp", __LINE__);

        setUp(clear());
        setUp(setAttributeValue(n.delayInSamples, VVValue(1.8)));
        setUp(setAttributeValue(n.interpolation, "cubic"));
        // The first value is not 0 although the delay is 1.8 samples: the cubic step also reads
        // one sample newer than the whole delay of 1, which here is the impulse itself.
        const double cubic[] = {-0.016, 0.168, 0.912, -0.064};
        checkImpulse(*input, *output, cubic, 4,
                     "Produces correct impulse response: 1.8 samples, cubic interp", __LINE__);
    } catch (const VVException&) {
        return kVVErrInstantiationFailed;
    }
    return finish(result);
}
