/*
 * Holds audio samples as a matrix of 64-bit floats, with a row for each frame and a column for
 * each channel. Channel count and length are not stored separately: their attributes read and set
 * the columns and rows, and the sample rate converts between frames and seconds. fill looks a
 * waveform up by name in a table of writer functions, while load passes the matrix to a loader
 * object that lives for that one call. The user count and pool stage are only kept here; the
 * buffer serving the matrix acts on them.
 */
#include "VVSampleMatrix.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "VVAudioObject.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVUnitTest.h"
#include "VVValue.h"

namespace {

/// Names the sample matrix uses, interned once.
struct Names {
    VVSymbol lengthInSeconds{"lengthInSeconds"};
    VVSymbol lengthInSamples{"lengthInSamples"};
    VVSymbol userCount{"userCount"};
    VVSymbol normalize{"normalize"};
    VVSymbol getValueAtIndex{"getValueAtIndex"};
    VVSymbol peek{"peek"};
    VVSymbol peeki{"peeki"};
    VVSymbol setValueAtIndex{"setValueAtIndex"};
    VVSymbol poke{"poke"};
    VVSymbol load{"load"};
    VVSymbol resizeThenLoad{"resizeThenLoad"};
    VVSymbol loaderClass{"soundfile.loader"};
};
// Built by the first call; C++ guarantees that threads calling at the same time get the same
// finished object.
const Names& names() {
    static const Names* const sNames = new Names; // never destroyed, as the symbols it holds
    return *sNames;
}

// Used when there is no environment yet or it reports a rate of 0, so that a new matrix does not
// start with a rate of zero.
constexpr std::uint32_t kFallbackSampleRate = 44100;

/// Numbers and booleans read as numbers; an error code, a symbol and the
/// other kinds do not.
bool isNumberOrBoolean(const VVElement& element) noexcept {
    return element.isNumerical() || element.type() == kVVDataTypeBoolean;
}

//==============================================================================
// Waveforms. Each row writes one waveform frame by frame into every channel.

/// Writes one value into every channel of a frame.
struct FrameWriter {
    // Borrowed from the matrix, not owned: frames * channels values, with the channels of one
    // frame next to each other. A resize of the matrix would make it stale.
    double* samples;
    std::int64_t frames;
    std::int64_t channels;

    // The frame is not checked, so callers must keep it from 0 to frames - 1. With 2 channels,
    // frame 3 covers the values at 6 and 7.
    void set(std::int64_t frame, double value) const noexcept {
        std::fill_n(samples + frame * channels, channels, value);
    }
};

/// The sine family divides by n - 1 so both ends hold the same phase; one
/// frame holds phase 0 (a divisor of 0 would give 0 ÷ 0).
double phaseOf(std::int64_t j, std::int64_t n) noexcept {
    // With 5 frames the divisor is 4 and the phases are 0, a quarter, a half, three quarters and a
    // full turn. The first and last frame therefore hold the same point of the cycle.
    const double divisor = n > 1 ? static_cast<double>(n - 1) : 1.0;
    return kVVTwoPi * static_cast<double>(j) / divisor;
}

double sineAt(std::int64_t j, std::int64_t n) noexcept {
    return std::sin(phaseOf(j, n));
}
// Halving and adding 0.5 moves the range from -1..1 to 0..1, so the waveform starts at 0.5.
double sineModAt(std::int64_t j, std::int64_t n) noexcept {
    return 0.5 + 0.5 * std::sin(phaseOf(j, n));
}
double cosineAt(std::int64_t j, std::int64_t n) noexcept {
    return std::cos(phaseOf(j, n));
}
// Same shift as for the sine, but phase 0 now gives the top of the range: the waveform starts and
// ends at 1 and reaches 0 halfway.
double cosineModAt(std::int64_t j, std::int64_t n) noexcept {
    return 0.5 + 0.5 * std::cos(phaseOf(j, n));
}
// Divides by n, not n - 1, so the end value 1 is not reached and a repeated cycle does not hold
// its turning point twice. Four frames give -1, -0.5, 0 and 0.5.
double rampAt(std::int64_t j, std::int64_t n) noexcept {
    return 2.0 * static_cast<double>(j) / static_cast<double>(n) - 1.0;
}
// The ramp from 0 up to just below 1: four frames give 0, 0.25, 0.5 and 0.75.
double rampModAt(std::int64_t j, std::int64_t n) noexcept {
    return static_cast<double>(j) / static_cast<double>(n);
}
// The ramp read backwards. It starts just below 1 and ends exactly at -1: four frames give 0.5, 0,
// -0.5 and -1.
double sawtoothAt(std::int64_t j, std::int64_t n) noexcept {
    return rampAt(n - 1 - j, n);
}
double sawtoothModAt(std::int64_t j, std::int64_t n) noexcept {
    return rampModAt(n - 1 - j, n);
}

// The waveform is a template argument, so each instantiation is an ordinary function with the
// signature WaveformRow::write needs. No frames means no writes.
template <double (*valueAt)(std::int64_t, std::int64_t)> void writeEach(const FrameWriter& out) {
    for (std::int64_t j = 0; j < out.frames; ++j)
        out.set(j, valueAt(j, out.frames));
}

/// A continuous triangle of one cycle (0 → 1 → 0 → -1), written first so that
/// the frames the rule below leaves out hold a defined value; at every frame
/// the rule writes for lengths that are multiples of 4 it gives the same.
double triangleCycleAt(std::int64_t j, std::int64_t n) noexcept {
    // Three straight pieces that meet at phase 0.25 with value 1 and at 0.75 with -1. Eight frames
    // give 0, 0.5, 1, 0.5, 0, -0.5, -1 and -0.5.
    const double phase = static_cast<double>(j) / static_cast<double>(n);
    if (phase <= 0.25)
        return 4.0 * phase;
    if (phase <= 0.75)
        return 2.0 - 4.0 * phase;
    return 4.0 * phase - 4.0;
}

// Writes the plain cycle first, then lays a mirrored rule over it that works outward from the
// start, the middle and the three-quarter point. The order matters where the two differ: with 6
// frames, frame 4 first gets about -0.67 and then -1 from the rule.
void writeTriangle(const FrameWriter& out) {
    writeEach<&triangleCycleAt>(out);
    const std::int64_t n = out.frames;
    // Whole-number division, so lengths below 4 give a quarter of 0: the loop does not run and the
    // plain cycle stands.
    const std::int64_t quarter = n / 4;
    const std::int64_t half = n / 2;
    const std::int64_t threeQuarters = (3 * n) / 4;
    const auto dn = static_cast<double>(n);
    // With 8 frames, k = 0 writes frames 6, 0 and 4, and k = 1 writes frames 7, 5, 1 and 3. Frame
    // 2, the peak, is not reached and keeps the 1 from the plain cycle. The highest index,
    // threeQuarters + quarter - 1, stays below n.
    for (std::int64_t k = 0; k < quarter; ++k) {
        const double rise = 4.0 * static_cast<double>(k) / dn;
        out.set(threeQuarters + k, rise - 1.0);
        out.set(threeQuarters - k, rise - 1.0);
        out.set(k, rise);
        out.set(half - k, rise);
    }
}

// Rises from -1 over the first half and mirrors that in the second. Eight frames give -1, -0.5, 0,
// 0.5, 0.5, 0, -0.5 and -1. Five frames give -1, -0.2, 0.6, -0.2 and -1, where 0.6 is the middle
// frame written after the loop.
void writeTriangleMod(const FrameWriter& out) {
    const std::int64_t n = out.frames;
    const auto dn = static_cast<double>(n);
    for (std::int64_t k = 0; k < n / 2; ++k) {
        const double value = 4.0 * static_cast<double>(k) / dn - 1.0;
        out.set(k, value);
        out.set(n - 1 - k, value);
    }
    // The middle frame of an odd length continues the rise, so it is defined.
    if (n % 2 == 1)
        out.set(n / 2, 4.0 * static_cast<double>(n / 2) / dn - 1.0);
}

// Ties a waveform name to its writer. A new waveform needs a writer with this signature and a row
// in the table below; fill itself stays as it is.
struct WaveformRow {
    // A pointer, so that the table holds only an address and the symbol is read when fill
    // searches. The table thus does not depend on the global symbols being constructed before it.
    const VVSymbol* name;
    void (*write)(const FrameWriter& out);
};

const WaveformRow kWaveformRows[] = {
    {&kVVSym_sine, &writeEach<&sineAt>},         {&kVVSym_sineMod, &writeEach<&sineModAt>},
    {&kVVSym_cosine, &writeEach<&cosineAt>},     {&kVVSym_cosineMod, &writeEach<&cosineModAt>},
    {&kVVSym_ramp, &writeEach<&rampAt>},         {&kVVSym_rampMod, &writeEach<&rampModAt>},
    {&kVVSym_sawtooth, &writeEach<&sawtoothAt>}, {&kVVSym_sawtoothMod, &writeEach<&sawtoothModAt>},
    {&kVVSym_triangle, &writeTriangle},          {&kVVSym_triangleMod, &writeTriangleMod},
};

} // namespace

//==============================================================================
VVErr VVSampleMatrix::registerClass() {
    return VVClassRegister(kVVSym_samplematrix, "dspLibrary, audio, buffer",
                           &VVSampleMatrix::instantiate);
}

VVObjectBase* VVSampleMatrix::instantiate(VVSymbol, VVValue arguments) {
    return new VVSampleMatrix(arguments);
}

// Leaves a usable matrix of one frame and one channel. The arguments go to the matrix base class,
// and the sample rate comes from the environment if there is one.
VVSampleMatrix::VVSampleMatrix(const VVValue& arguments) : VVMatrixBase(arguments) {
    const std::uint32_t environmentRate = vvEnvironment ? vvEnvironment->getSampleRate() : 0;
    mSampleRate = environmentRate != 0 ? environmentRate : kFallbackSampleRate;

    // The type and the channel count are both set before the one resize below, so storage is laid
    // out once for the final format.
    setTypeWithoutResize(kVVDataTypeFloat64);
    setElementCountWithoutResize(1);
    (void)resize(); // 8 bytes: 1 frame of 1 channel

    const Names& n = names();
    // The null storage pointer leaves reading and writing to the two methods, so the attribute
    // cannot drift from the actual column count.
    checkSetUp(registerAttribute(kVVSym_numChannels, kVVDataTypeInt32, nullptr,
                                 VVAttributeGetter(&VVSampleMatrix::getNumChannels),
                                 VVAttributeSetter(&VVSampleMatrix::setNumChannels)));
    checkSetUp(registerAttribute(n.lengthInSeconds, kVVDataTypeFloat64, nullptr,
                                 VVAttributeGetter(&VVSampleMatrix::getLengthInSeconds),
                                 VVAttributeSetter(&VVSampleMatrix::setLengthInSeconds)));
    checkSetUp(registerAttribute(n.lengthInSamples, kVVDataTypeInt32, nullptr,
                                 VVAttributeGetter(&VVSampleMatrix::getLengthInSamples),
                                 VVAttributeSetter(&VVSampleMatrix::setLengthInSamples)));
    // Reads come from the member, while writes go through setSampleRate, which refuses values that
    // are not a usable rate.
    checkSetUp(registerAttribute(kVVSym_sampleRate, kVVDataTypeUInt32, &mSampleRate,
                                 VVAttributeSetter(&VVSampleMatrix::setSampleRate)));
    // Shown to others but read-only: a count changed from outside would make the buffer free a
    // matrix in use or keep one for good.
    checkSetUp(registerAttribute(n.userCount, kVVDataTypeUInt16, &mUserCount));
    checkSetUp(makeAttributeReadOnly(n.userCount));

    checkSetUp(registerMessage(n.normalize, &VVSampleMatrix::normalizeMessage, kVVMessagePassNone));
    // "fill" is not registered here: the matrix registered it first, and the
    // first registration of a name stays in force.
    checkSetUp(registerMessage(n.getValueAtIndex, &VVSampleMatrix::getValueAtIndex));
    checkSetUp(registerMessage(n.peek, &VVSampleMatrix::getValueAtIndex));
    checkSetUp(registerMessage(n.peeki, &VVSampleMatrix::getValueAtIndex));
    checkSetUp(registerMessage(n.setValueAtIndex, &VVSampleMatrix::setValueAtIndex));
    // A second name for setValueAtIndex. Both take the same values in the same order.
    checkSetUp(registerMessage(n.poke, &VVSampleMatrix::setValueAtIndex));
    checkSetUp(registerMessage(n.load, &VVSampleMatrix::load));
}

VVSampleMatrix::~VVSampleMatrix() = default;

//==============================================================================
VVErr VVSampleMatrix::getNumChannels(VVValue& value) {
    value = std::int32_t{getColumnCount()};
    return kVVErrNone;
}

VVErr VVSampleMatrix::setNumChannels(const VVValue& value) {
    return setColumnCount(value);
}

VVErr VVSampleMatrix::getLengthInSeconds(VVValue& value) {
    // A rate of 0 cannot be set, but the quotient is guarded all the same.
    const auto frames = static_cast<std::uint32_t>(getRowCount());
    // Both operands are unsigned integers, so the answer is in whole seconds: 50000 frames at a
    // rate of 44100 give 1, and fewer than 44100 give 0.
    value = mSampleRate != 0 ? frames / mSampleRate : std::uint32_t{0};
    return kVVErrNone;
}

VVErr VVSampleMatrix::setLengthInSeconds(const VVValue& value) {
    // Only a number is a length: anything else counts as 0 and is refused.
    const double seconds = !value.empty() && value[0].isNumerical() ? value[0].as<double>() : 0.0;
    // The product is handed on as a floating-point number of frames: 1.5 seconds at 44100 are
    // 66150. Whether the length is acceptable is left to setRowCount.
    return setRowCount(VVValue(seconds * static_cast<double>(mSampleRate)));
}

VVErr VVSampleMatrix::getLengthInSamples(VVValue& value) {
    value = std::int32_t{getRowCount()};
    return kVVErrNone;
}

VVErr VVSampleMatrix::setLengthInSamples(const VVValue& value) {
    return setRowCount(value);
}

// Changes only how the frames are read as time. The samples are not resampled and the frame count
// stays, so the length in seconds changes with the rate.
VVErr VVSampleMatrix::setSampleRate(const VVValue& value) {
    if (value.empty() || !isNumberOrBoolean(value[0]))
        return kVVErrInvalidValue;
    // Cut to a whole number before the range test: 44100.9 becomes 44100, while 0.9 becomes 0 and
    // is refused.
    const double rate = std::trunc(value[0].as<double>());
    // NaN fails the first test; a wrapped negative integer is never a rate.
    if (!(rate >= 1.0) || rate > static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return kVVErrInvalidValue;
    // The test above has kept the value between 1 and the largest 32-bit number. Outside that
    // range this conversion would be undefined.
    mSampleRate = static_cast<std::uint32_t>(rate);
    return kVVErrNone;
}

// Adds the sample rate to what the base class takes over. The user count and pool stage are not
// copied here, because they belong to each matrix on its own.
VVErr VVSampleMatrix::adaptTo(const VVSampleMatrix& other) {
    const VVErr err = VVMatrixBase::adaptTo(other);
    // The rate is taken only after the base has succeeded, so a refused adaptation does not leave
    // the other matrix's rate behind.
    if (err == kVVErrNone)
        mSampleRate = other.mSampleRate;
    return err;
}

//==============================================================================
VVErr VVSampleMatrix::incrementUserCount() noexcept {
    // One more would wrap the 16-bit count to 0, and a matrix with 65535 users would look unused.
    if (mUserCount == std::numeric_limits<std::uint16_t>::max())
        return kVVErrGeneric;
    ++mUserCount;
    return kVVErrNone;
}

// Refuses at 0, where the count would wrap to 65535. checkInMatrix relies on the error to tell a
// surplus check-in from one that ends a real use.
VVErr VVSampleMatrix::decrementUserCount() noexcept {
    if (mUserCount == 0)
        return kVVErrGeneric;
    --mUserCount;
    return kVVErrNone;
}

//==============================================================================
VVErr VVSampleMatrix::getValueAtIndex(const VVValue& input, VVValue& output) {
    if (input.empty())
        return kVVErrWrongNumValues;
    // The index and channel are read as whole numbers. The channel is optional and defaults to the
    // first.
    const std::int32_t index = input[0].as<std::int32_t>();
    const std::int32_t channel = input.size() >= 2 ? input[1].as<std::int32_t>() : 0;
    double sample = 0.0;
    const VVErr err = peek(index, channel, sample);
    // Success replaces the whole output with the sample. Out of bounds appends one instead, the
    // 0.0 from above unless peek wrote something else, and answers the error as well. Other errors
    // leave the output alone.
    if (err == kVVErrNone)
        output = sample;
    else if (err == kVVErrOutOfBounds)
        output.append(sample); // kept as it is: the earlier elements stay
    return err;
}

VVErr VVSampleMatrix::setValueAtIndex(const VVValue& input, VVValue&) {
    if (input.size() < 2)
        return kVVErrWrongNumValues;
    const bool hasChannel = input.size() >= 3;
    const std::int32_t index = input[0].as<std::int32_t>();
    const std::int32_t channel = hasChannel ? input[1].as<std::int32_t>() : 0;
    // The sample is the last of the expected values, so its position depends on whether a channel
    // comes before it.
    const double sample = input[hasChannel ? 2 : 1].as<double>();
    return poke(index, channel, sample);
}

//==============================================================================
VVErr VVSampleMatrix::normalize(const VVValue& target) {
    // Stands unless the request is a finite number above 0. A zero, negative or missing target is
    // ignored and not answered with an error.
    double peakTarget = 1.0;
    if (!target.empty() && isNumberOrBoolean(target[0])) {
        const double requested = target[0].as<double>();
        if (requested > 0.0 && std::isfinite(requested))
            peakTarget = requested;
    }
    double* samples = getSamples();
    if (samples == nullptr)
        return kVVErrInvalidType;
    // One factor is widened before multiplying, so a long matrix with many channels does not
    // overflow a 32-bit product.
    const std::size_t count = static_cast<std::size_t>(mLayout.rows) * mLayout.columns;

    double peak = 0.0;
    // One peak over all channels together, so that a single factor keeps their balance.
    for (std::size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i])); // a NaN sample never wins
    // Silence has no peak to scale to, and an infinite one would zero the rest.
    if (peak == 0.0 || !std::isfinite(peak))
        return kVVErrNone;
    // With a peak of 0.25 and a target of 1.0 the factor is 4: a sample of -0.25 becomes -1 and
    // one of 0.1 becomes 0.4.
    const double scale = peakTarget / peak;
    for (std::size_t i = 0; i < count; ++i)
        samples[i] *= scale;
    return kVVErrNone;
}

// The form registered as a message, which passes no values; the target is then 1.0.
VVErr VVSampleMatrix::normalizeMessage() {
    return normalize(VVValue());
}

// Writes a named waveform over the whole length of every channel. A missing or unknown name writes
// nothing and still answers kVVErrNone.
VVErr VVSampleMatrix::fill(const VVValue& input, VVValue&) {
    double* samples = getSamples();
    if (samples == nullptr)
        return kVVErrInvalidType;
    const VVSymbol name = !input.empty() ? input[0].symbol() : VVSymbol();
    const auto row = std::find_if(std::begin(kWaveformRows), std::end(kWaveformRows),
                                  [&](const WaveformRow& r) { return *r.name == name; });
    // Frames are rows and channels are columns, the layout FrameWriter counts on when it works out
    // a position.
    if (row != std::end(kWaveformRows))
        row->write(FrameWriter{samples, mLayout.rows, mLayout.columns});
    return kVVErrNone;
}

//==============================================================================
VVErr VVSampleMatrix::load(const VVValue& input, VVValue&) {
    // Asks for a loader that is fully valid before anything is sent to it.
    return sendToLoader(names().load, true, input);
}

// Sends a different message from load() and is content with a loader that merely has an instance.
VVErr VVSampleMatrix::resizeThenLoad(const VVValue& input, VVValue&) {
    return sendToLoader(names().resizeThenLoad, false, input);
}

// Shared by both load forms. It sends the loader this matrix and the caller's values, then turns
// the outcome into an error code: that of the reply if it starts with one, or
// kVVErrInstantiationFailed if the loader could not be made or something threw.
VVErr VVSampleMatrix::sendToLoader(const VVSymbol& message, bool requireValid,
                                   const VVValue& input) {
    try {
        VVValue request;
        request.reserve(input.size() + 1);
        // The matrix goes first and the caller's values follow in their order, so one value from
        // the caller makes a request of two elements.
        request.append(static_cast<void*>(this));
        for (const VVElement& element : input)
            request.push_back(element);

        // Made for this call only: the handle releases the loader on return.
        const VVAudioObject loader(names().loaderClass, VVValue(static_cast<void*>(nullptr)));
        // valid() is the test for load(); resizeThenLoad() only needs an object to send to.
        if (requireValid ? !loader.valid() : loader.instance() == nullptr)
            return kVVErrInstantiationFailed;
        const VVValue reply = loader.send(message, request);
        // Only the first element is looked at. An empty reply, or one starting with something
        // other than an error, counts as success.
        if (!reply.empty() && reply[0].type() == kVVDataTypeError)
            return reply[0].error();
        return kVVErrNone;
    } catch (...) {
        // Building the request, creating the loader and sending may throw. Callers here expect an
        // error code, so no exception may leave this method.
        return kVVErrInstantiationFailed;
    }
}

//==============================================================================
VVErr VVSampleMatrix::test(VVValue& report) {
    int assertions = 0;
    int errors = 0;
    // A step the checks rely on that fails makes the test fail: the first
    // such code is answered once the report is made.
    VVErr setUpError = kVVErrNone;
    const auto setUp = [&](VVErr err) {
        if (setUpError == kVVErrNone)
            setUpError = err;
    };
    const auto finish = [&](VVValue& out) {
        const VVErr err = VVTestFinish(assertions, errors, out);
        return setUpError != kVVErrNone ? setUpError : err;
    };
    // Takes errors before assertions, the other way round from VVTestFinish, and the compiler
    // would not notice a swap of two int values.
    const VVSelfTestCheck check{errors, assertions};
    // Compares as long long because the data sizes further down can pass the int range at high
    // sample rates.
    auto checkInteger = [&](const char* message, long long expected, long long actual,
                            const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        if (!check(message, expected == actual, file, line))
            VVTestLog("Expected a value of %lld, but returned value was %lld", expected, actual);
    };
    // The caller decides on equality, so one helper serves both exact and tolerant comparisons;
    // the two numbers are used only for the log.
    auto checkFloat = [&](const char* message, double expected, double actual, bool equivalent,
                          const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        if (!check(message, equivalent, file, line))
            VVTestLog("Expected a value of %f, but returned value was %f", expected, actual);
    };
    const Names& n = names();
    VVValue value;

    VVTestLog("Test resizing of the SampleMatrix...");
    setUp(setAttributeValue(kVVSym_numChannels, VVValue(std::int16_t{2})));
    setUp(getAttributeValue(kVVSym_numChannels, value));
    checkInteger("numChannels is set properly", 2, static_cast<std::int32_t>(value));

    setUp(setLengthInSamples(VVValue(std::uint32_t{50000})));
    setUp(getAttributeValue(n.lengthInSamples, value));
    checkInteger("lengthInSamples is set properly", 50000, static_cast<std::int32_t>(value));

    setUp(getAttributeValue(n.lengthInSeconds, value));
    // Repeats the whole-number division of getLengthInSeconds, so the expected value is a whole
    // number too.
    const auto expectedSeconds = static_cast<float>(50000u / mSampleRate);
    checkFloat("after lengthInSamples is set, lengthInSeconds is correct", expectedSeconds,
               static_cast<float>(value),
               VVTestFloatEquivalence(static_cast<float>(value), expectedSeconds, true, 1e-6f));
    // 50000 frames of 2 channels at 8 bytes each make 800000 bytes.
    checkInteger("correct amount of data storage calculated", 800000, getDataSize());
    checkInteger("correct byte-stride between values calculated", 8, getComponentStride());

    // 1500 seconds times a whole rate is a whole number of frames, so dividing by the rate gives
    // exactly 1500 again.
    setUp(setAttributeValue(n.lengthInSeconds, VVValue(1500.0f)));
    setUp(getAttributeValue(n.lengthInSeconds, value));
    checkFloat("lengthInSeconds is set properly", 1500.0, static_cast<float>(value),
               VVTestFloatEquivalence(static_cast<float>(value), 1500.0f, true, 1e-6f));

    setUp(getAttributeValue(n.lengthInSamples, value));
    // Computed in 64 bits because the size check multiplies it by 16, for 2 channels of 8 bytes.
    // At a rate of 96000 that is 144000000 frames and 2304000000 bytes, more than 32 signed bits
    // hold.
    const auto frames = static_cast<std::int64_t>(static_cast<double>(mSampleRate) * 1500.0);
    checkInteger("after lengthInSeconds is set, lengthInSamples is correct", frames,
                 static_cast<std::int32_t>(value));
    checkInteger("correct amount of data storage calculated with new length", frames * 16,
                 getDataSize());

    const double first = VVRandom64();
    const double second = VVRandom64();
    double read = 0.0;
    // Two neighbouring frames with different values: they show that one write does not spill into
    // the next frame, and they are the end points for the interpolation below.
    setUp(poke(10, 0, first));
    setUp(poke(11, 0, second));
    setUp(peek(10, 0, read));
    checkFloat("set value one of two consecutive samples", first, read, read == first);
    setUp(peek(11, 0, read));
    checkFloat("set value two of two consecutive samples", second, read, read == second);

    VVValue reply;
    // Reads the same frame by message, which tests the registration and the reading of the index
    // and channel from a value.
    setUp(sendMessage(n.peek, VVValue(std::int32_t{11}, std::int32_t{0}), reply));
    const double sent = static_cast<double>(reply);
    checkFloat("set value two of two consecutive samples", second, sent,
               VVTestFloatEquivalence(sent, second, true, 1e-13));

    const double fraction = VVRandom64();
    // The fraction is the weight of the later frame. At position 10.25, frame 11 counts for a
    // quarter and frame 10 for three quarters.
    const double interpolated = fraction * second + (1.0 - fraction) * first;
    setUp(peeki(10.0 + fraction, 0, read));
    checkFloat("interpolate between two consecutive samples", interpolated, read,
               VVTestFloatEquivalence(read, interpolated, true, 1e-13));

    // Both ends are tested on either side of the limit: -1 and 0 here, and the last frame and the
    // one after it below.
    checkInteger("peeking sample before index 0 produces an error", kVVErrOutOfBounds,
                 peek(-1, 0, read));
    checkInteger("peeking sample at index 0 produces no error", kVVErrNone, peek(0, 0, read));

    const std::int32_t lastFrame = getFrameCount() - 1;
    // Widened before adding 1, so the sum cannot overflow even if the last frame were the largest
    // 32-bit number.
    checkInteger("poking sample after index max produces an error", kVVErrOutOfBounds,
                 poke(std::int64_t{lastFrame} + 1, 0, 0.0));
    checkInteger("poking sample at index max produces no error", kVVErrNone,
                 poke(lastFrame, 0, 0.0));

    // The expected 4 and 2 hold only if the count starts at 0, so the test needs a matrix that
    // nobody has checked out. It also leaves two users and the active stage behind.
    for (int i = 0; i < 4; ++i)
        setUp(incrementUserCount());
    checkInteger("incrementing userCount produces expected results", 4, getUserCount());
    setUp(decrementUserCount());
    setUp(decrementUserCount());
    checkInteger("decrementing userCount produces expected results", 2, getUserCount());

    setBufferPoolStage(kVVBufferPoolStageActive);
    check("reports bufferPoolStage as active", getBufferPoolStage() == kVVBufferPoolStageActive);
    check("reports bufferPoolStage as NOT becoming idle",
          getBufferPoolStage() != kVVBufferPoolStageBecomingIdle);

    return finish(report);
}
