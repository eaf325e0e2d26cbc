// Tests of the class "samplematrix": shape, length and rate attributes, the
// user count, position wrapping and the out-of-range answers of peek, peeki
// and poke and their messages, the waveforms, normalize, loading through the
// "soundfile.loader" plug-in (with WAV and AIFF files the test writes itself),
// and the self-test at a reduced sample rate. Starts the audio library with the
// build's extension folder, so the loader plug-in is registered.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "VVDSP.h"
#include "VVDSPTestStart.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVSampleMatrix.h"
#include "VVString.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

namespace fs = std::filesystem;

// These symbols are built during static initialisation, before any suite set-up has started the
// audio library, so creating a symbol must not depend on that start.
const VVSymbol kLengthInSeconds("lengthInSeconds");
const VVSymbol kLengthInSamples("lengthInSamples");
const VVSymbol kUserCount("userCount");

/// A 16-bit PCM WAV file of frames × channels; sample (f, c) is
/// value(f, c) × 32768, so the loader reads value(f, c) exactly.
void writeWave(const fs::path& path, int frames, int channels, int sampleRate,
               double (*value)(int frame, int channel)) {
    // The whole file is assembled in memory and written once at the end. The size fields near the
    // front are therefore computed from frames and channels beforehand, not patched in later.
    std::vector<unsigned char> bytes;
    // Appends the lowest size bytes of number, least significant first, as RIFF requires:
    // put(22050, 4) gives 22 56 00 00 in hexadecimal. A negative sample must reach it as uint16:
    // -0.5 becomes -16384, then C000, stored as 00 C0.
    auto put = [&](std::uint32_t number, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<unsigned char>(number >> (8 * i)));
    };
    // Copies exactly four characters and leaves out the terminating null, so a chunk name shorter
    // than four letters needs its padding space, as in "fmt ".
    auto tag = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    const auto dataBytes = static_cast<std::uint32_t>(frames * channels * 2);
    tag("RIFF");
    // The RIFF size counts what follows this field: 4 bytes for "WAVE", 24 for the format chunk
    // and 8 for the data header, then the samples. Five stereo frames have 20 data bytes, so the
    // field holds 56 and the file is 64 bytes long.
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2); // PCM
    put(static_cast<std::uint32_t>(channels), 2);
    put(static_cast<std::uint32_t>(sampleRate), 4);
    // Bytes per second, followed by bytes per frame. At 22050 Hz in stereo these are 88200 and 4;
    // both must agree with the 16 bits per sample written after them.
    put(static_cast<std::uint32_t>(sampleRate * channels * 2), 4);
    put(static_cast<std::uint32_t>(channels * 2), 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    // Channels are interleaved within each frame. value must stay in the range from -1 up to but
    // not including 1, because 1.0 × 32768 does not fit a 16-bit integer. Only multiples of
    // 1/32768 survive the conversion exactly.
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            put(static_cast<std::uint16_t>(static_cast<std::int16_t>(value(f, c) * 32768.0)), 2);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and a
    // loader can open the file as soon as the function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

/// The same data as a 16-bit AIFF file (big-endian, the rate as an 80-bit
/// extended number).
void writeAiff(const fs::path& path, int frames, int channels, int sampleRate,
               double (*value)(int frame, int channel)) {
    const auto dataBytes = static_cast<std::uint32_t>(frames * channels * 2);
    std::vector<unsigned char> bytes;
    bytes.reserve(64 + dataBytes); // also keeps g++ 12 from a false overflow warning
    // The counterpart of put in writeWave with the most significant byte first. It takes 64 bits
    // because the mantissa of the sample rate is written as one 8-byte number.
    auto put = [&](std::uint64_t number, int size) {
        for (int i = size - 1; i >= 0; --i)
            bytes.push_back(static_cast<unsigned char>(number >> (8 * i)));
    };
    auto tag = [&](const char* text) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(text[i]));
    };
    // Finds the position of the highest set bit of the rate, which is the exponent of the extended
    // number. For 22050 the loop stops at 14, since 16384 <= 22050 < 32768. The rate must be
    // positive for the result to mean anything.
    int exponent = 0;
    while ((std::uint64_t{1} << (exponent + 1)) <= static_cast<std::uint64_t>(sampleRate))
        ++exponent;
    tag("FORM");
    // The FORM size counts what follows it: 4 for "AIFF", 8 + 18 for the COMM chunk, 8 for the
    // SSND header, 8 for its two leading fields, and the samples. With 20 data bytes that is 66.
    put(4 + 8 + 18 + 8 + 8 + dataBytes, 4);
    tag("AIFF");
    tag("COMM");
    put(18, 4);
    put(static_cast<std::uint32_t>(channels), 2);
    put(static_cast<std::uint32_t>(frames), 4);
    put(16, 2);
    // The extended format biases its exponent by 16383 and stores the leading 1 of the mantissa
    // explicitly. For 22050 the exponent field is 16397, and shifting the rate left by 49 moves
    // its top bit from bit 14 to bit 63.
    put(static_cast<std::uint64_t>(16383 + exponent), 2);
    put(static_cast<std::uint64_t>(sampleRate) << (63 - exponent), 8);
    tag("SSND");
    put(8 + dataBytes, 4);
    // The offset and block size of the SSND chunk, both zero because the samples follow at once.
    // They belong to the chunk body, which is why its size is 8 + dataBytes.
    put(0, 4);
    put(0, 4);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            put(static_cast<std::uint16_t>(static_cast<std::int16_t>(value(f, c) * 32768.0)), 2);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

/// Eighths from -0.5 upward: frame f, channel c holds (2f + c - 4) / 8.
double eighths(int frame, int channel) {
    // The numerator is an integer and the divisor a power of two, so each result is exact in both
    // double and 16-bit form. The ten samples of a 5 × 2 file run from -0.5 to 0.625 without
    // repeats, so exchanged frames or channels show up in a comparison.
    return (2 * frame + channel - 4) / 8.0;
}

// Each test gets a fresh fixture object and with it a new matrix, so shapes, rates and user counts
// do not carry over between tests. The started library and the folder of sound files are shared by
// the suite, and tests may add files to that folder.
class VVSampleMatrixTest : public ::testing::Test {
protected:
    // GoogleTest runs this once, before it constructs the first fixture object, so the library is
    // already started when mHandle creates its matrix by name. The process id in the folder name
    // keeps test processes running at the same time from sharing files.
    static void SetUpTestSuite() {
        VVStartDSPForTests();
        sFolder = fs::temp_directory_path() /
                  ("zelmio-samplematrix-" + std::to_string(static_cast<long>(getpid())));
        fs::create_directories(sFolder);
        writeWave(sFolder / "stereo.wav", 5, 2, 22050, &eighths);
        writeAiff(sFolder / "stereo.aiff", 5, 2, 22050, &eighths);
    }
    // The overload taking an error code is used so that a folder that cannot be removed does not
    // throw and turn a finished run into a failure.
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(sFolder, ignored);
    }

    // The cast is unchecked: it relies on the name in mHandle creating a VVSampleMatrix. The
    // handle must be valid before the reference is used.
    VVSampleMatrix& matrix() { return *static_cast<VVSampleMatrix*>(mHandle.instance()); }

    /// Shapes the matrix; both setters must succeed.
    void shape(std::int32_t frames, std::int32_t channels) {
        // A fatal assertion in a helper leaves only the helper. If a setter fails, the test is
        // marked as failed but carries on with whatever shape the matrix then has.
        ASSERT_EQ(matrix().setLengthInSamples(VVValue(frames)), kVVErrNone);
        ASSERT_EQ(matrix().setNumChannels(VVValue(channels)), kVVErrNone);
    }
    /// Every sample, frame after frame.
    std::vector<double> samples() {
        // Returns a copy, so it can serve as a snapshot to compare with after a later write.
        // Channel c of frame f sits at f × channels + c. The element type must be float64, because
        // getSamples gives null for another type and the pointer arithmetic would then be invalid.
        const double* first = matrix().getSamples();
        return {first, first + std::size_t(matrix().getFrameCount()) * matrix().getChannelCount()};
    }
    void setSamples(const std::vector<double>& values) {
        // The sizes must match before the copy: a longer list would write past the matrix's
        // memory, and a shorter one would leave old samples at the end.
        ASSERT_EQ(values.size(),
                  std::size_t(matrix().getFrameCount()) * matrix().getChannelCount());
        std::memcpy(matrix().getSamples(), values.data(), values.size() * sizeof(double));
    }
    // A failed read is recorded without stopping the test. The value is handed back as a VVValue,
    // not as a plain number, so that callers can check the element type as well as the figure.
    VVValue attribute(const VVSymbol& name) {
        VVValue value;
        EXPECT_EQ(matrix().getAttributeValue(name, value), kVVErrNone);
        return value;
    }
    static VVValue path(const char* name) {
        return VVValue(VVSymbol((sFolder / name).string().c_str()));
    }

    static fs::path sFolder;
    // Created by name, as buffers and other callers create sample matrices.
    VVObject mHandle{kVVSym_samplematrix, VVValue(static_cast<void*>(nullptr))};
    // Passed wherever a call demands an output value but the test does not look at what it
    // delivers.
    VVValue mNone;
};

fs::path VVSampleMatrixTest::sFolder;

//==============================================================================
TEST_F(VVSampleMatrixTest, NewMatrixHoldsOneFloat64SampleAtTheEnvironmentRate) {
    ASSERT_TRUE(mHandle.valid());
    const VVValue channels = attribute(kVVSym_numChannels);
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0].type(), kVVDataTypeInt32);
    EXPECT_EQ(channels[0], 1);
    EXPECT_EQ(attribute(kLengthInSamples)[0], 1);
    const VVValue rate = attribute(kVVSym_sampleRate);
    EXPECT_EQ(rate[0].type(), kVVDataTypeUInt32);
    EXPECT_EQ(rate[0], 44100);
    const VVValue users = attribute(kUserCount);
    EXPECT_EQ(users[0].type(), kVVDataTypeUInt16);
    EXPECT_EQ(users[0], 0);
    EXPECT_EQ(matrix().getBufferPoolStage(), kVVBufferPoolStageNone);
    // One frame of one channel at 8 bytes per float64 sample.
    EXPECT_EQ(matrix().getDataSize(), 8);
    EXPECT_EQ(matrix().getComponentStride(), 8u);
    EXPECT_EQ(matrix().getDataType(), kVVDataTypeFloat64);
    EXPECT_EQ(mHandle.name(), kVVSym_samplematrix);
}

TEST_F(VVSampleMatrixTest, LengthsInSamplesAndWholeSeconds) {
    // 50000 frames × 2 channels × 8 bytes gives the 800000 bytes expected below.
    shape(50000, 2);
    const VVValue seconds = attribute(kLengthInSeconds);
    ASSERT_EQ(seconds.size(), 1u);
    EXPECT_EQ(seconds[0].type(), kVVDataTypeUInt32);
    EXPECT_EQ(seconds[0], 1); // 50000 / 44100 rounded down
    EXPECT_EQ(matrix().getDataSize(), 800000);
    EXPECT_EQ(matrix().getComponentStride(), 8u);

    // The rate has to be set before the length, because seconds are converted with the rate in
    // force at that moment. At the initial 44100 Hz, 1.5 seconds would give 66150 frames instead
    // of 1500.
    ASSERT_EQ(matrix().setAttributeValue(kVVSym_sampleRate, 1000), kVVErrNone);
    ASSERT_EQ(matrix().setAttributeValue(kLengthInSeconds, VVValue(1.5)), kVVErrNone);
    EXPECT_EQ(attribute(kLengthInSamples)[0], 1500); // 1.5 × 1000, truncated
    // Reading the length back does not return the 1.5 that was set: 1500 / 1000 is rounded down to
    // whole seconds.
    EXPECT_EQ(attribute(kLengthInSeconds)[0], 1);
    EXPECT_EQ(matrix().getDataSize(), 1500 * 2 * 8);
}

TEST_F(VVSampleMatrixTest, RefusedShapesLeaveTheMatrixAsItWas) {
    shape(4, 2);
    setSamples({1, 2, 3, 4, 5, 6, 7, 8});
    struct Case {
        const char* label;
        VVSymbol attribute;
        VVValue value;
    };
    // An error code and a boolean are not accepted as numbers, even though both could be converted
    // to one. NaN needs its own case because it compares false with every bound.
    const Case cases[] = {
        {"no channels", kVVSym_numChannels, VVValue(std::int32_t{0})},
        {"negative channels", kVVSym_numChannels, VVValue(std::int32_t{-2})},
        {"symbol channels", kVVSym_numChannels, VVValue(VVSymbol("two"))},
        {"no frames", kLengthInSamples, VVValue(std::int32_t{0})},
        {"zero seconds", kLengthInSeconds, VVValue(0.0)},
        {"negative seconds", kLengthInSeconds, VVValue(-1.0)},
        {"NaN seconds", kLengthInSeconds, VVValue(std::nan(""))},
        {"symbol seconds", kLengthInSeconds, VVValue(VVSymbol("long"))},
        {"error seconds", kLengthInSeconds, VVValue(kVVErrInvalidValue)},
        {"boolean seconds", kLengthInSeconds, VVValue(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(matrix().setAttributeValue(c.attribute, c.value), kVVErrInvalidValue);
        EXPECT_EQ(matrix().getFrameCount(), 4);
        EXPECT_EQ(matrix().getChannelCount(), 2);
        EXPECT_EQ(samples(), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
    // Seconds that would need more than a matrix can hold are refused too.
    EXPECT_NE(matrix().setAttributeValue(kLengthInSeconds, VVValue(1e12)), kVVErrNone);
    // At 44100 Hz, 1e12 seconds would be about 4.4 × 10^16 frames, far beyond the 32-bit frame
    // count. The test asks only for some error here, not for a particular code.
    EXPECT_EQ(matrix().getFrameCount(), 4);
}

TEST_F(VVSampleMatrixTest, SampleRateOfZeroOrANonNumberIsRefused) {
    struct Case {
        const char* label;
        VVValue value;
    };
    // The limits follow from storing the rate as an unsigned 32-bit integer: 0.5 would truncate to
    // 0, and 1e10 is above the largest value, 4294967295.
    const Case refused[] = {
        {"zero", VVValue(std::int32_t{0})}, {"negative", VVValue(std::int32_t{-44100})},
        {"below one", VVValue(0.5)},        {"NaN", VVValue(std::nan(""))},
        {"too large", VVValue(1e10)},       {"symbol", VVValue(VVSymbol("fast"))},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(matrix().setAttributeValue(kVVSym_sampleRate, c.value), kVVErrInvalidValue);
        EXPECT_EQ(matrix().getSampleRate(), 44100u);
    }
    EXPECT_EQ(matrix().setSampleRate(VVValue()), kVVErrInvalidValue);
    EXPECT_EQ(matrix().setAttributeValue(kVVSym_sampleRate, VVValue(48000.9)), kVVErrNone);
    EXPECT_EQ(matrix().getSampleRate(), 48000u);
    // The length in seconds always divides by a rate of at least 1.
    EXPECT_EQ(attribute(kLengthInSeconds)[0], 0);
}

TEST_F(VVSampleMatrixTest, UserCountIsReadOnlyAndNeverWraps) {
    EXPECT_EQ(matrix().setAttributeValue(kUserCount, 3), kVVErrReadOnly);
    EXPECT_EQ(matrix().getUserCount(), 0);
    // The count is an unsigned 16-bit number, so a decrement at 0 that was not refused would wrap
    // to 65535.
    EXPECT_EQ(matrix().decrementUserCount(), kVVErrGeneric);
    EXPECT_EQ(matrix().getUserCount(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(matrix().incrementUserCount(), kVVErrNone);
    EXPECT_EQ(attribute(kUserCount)[0], 4);
    EXPECT_EQ(matrix().decrementUserCount(), kVVErrNone);
    EXPECT_EQ(matrix().decrementUserCount(), kVVErrNone);
    EXPECT_EQ(attribute(kUserCount)[0], 2);

    // Climbs from 2 to the largest 16-bit value. The assertion inside the loop must be fatal: if
    // an increment failed and the test went on, the count would stand still and the loop would not
    // end.
    while (matrix().getUserCount() < std::numeric_limits<std::uint16_t>::max())
        ASSERT_EQ(matrix().incrementUserCount(), kVVErrNone);
    EXPECT_EQ(matrix().incrementUserCount(), kVVErrGeneric);
    EXPECT_EQ(matrix().getUserCount(), 65535);
}

//==============================================================================
TEST(VVSampleMatrixWrapTest, PositionsWrapIntoTheTable) {
    struct Case {
        std::int64_t position;
        std::int32_t length;
        std::int32_t wrapped;
        bool inRange;
    };
    // The remainder must be made non-negative, since % in C++ keeps the sign of the dividend: -5 %
    // 4 is -1, and adding 4 gives 3. The smallest 64-bit position also rules out negating the
    // input, which would overflow.
    constexpr Case cases[] = {
        {0, 4, 0, true},
        {3, 4, 3, true},
        {4, 4, 0, false},
        {-1, 4, 3, false},
        {-4, 4, 0, false},
        {-5, 4, 3, false},
        {2 * 4 + 3, 4, 3, false},
        {-8, 4, 0, false},
        {5, 1, 0, false},
        {-1, 1, 0, false},
        // 2^63 mod 7 is 1, and 2^63 - 1 is a multiple of 7.
        {std::numeric_limits<std::int64_t>::min(), 7, 6, false},
        {std::numeric_limits<std::int64_t>::max(), 7, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " in " + std::to_string(c.length));
        // A marker that is not a valid position, so a call that returned without writing its
        // result would be noticed.
        std::int32_t wrapped = -99;
        EXPECT_EQ(VVSampleMatrix::wrapPosition(c.position, c.length, wrapped), c.inRange);
        EXPECT_EQ(wrapped, c.wrapped);
    }
}

TEST_F(VVSampleMatrixTest, PeekAndPokeAnswerOutOfBoundsForWrappedPositions) {
    shape(4, 2);
    const std::vector<double> initial = {0, 1, 10, 11, 20, 21, 30, 31}; // 10 × frame + channel
    struct Case {
        std::int32_t frame, channel;
        VVErr expected;
        double delivered; // the sample at the wrapped position
    };
    // Frame and channel wrap independently. Frame 11 of 4 becomes 3, which holds 30; channel -1 of
    // 2 becomes 1, so frame 1 delivers 11. The smallest int32 is a multiple of 4 and lands on
    // frame 0, and the largest is odd and lands on channel 1.
    constexpr Case cases[] = {
        {0, 0, kVVErrNone, 0},
        {3, 1, kVVErrNone, 31},
        {-1, 0, kVVErrOutOfBounds, 30},
        {4, 0, kVVErrOutOfBounds, 0},
        {-4, 1, kVVErrOutOfBounds, 1},
        {11, 0, kVVErrOutOfBounds, 30},
        {1, 2, kVVErrOutOfBounds, 10},
        {1, -1, kVVErrOutOfBounds, 11},
        {std::numeric_limits<std::int32_t>::min(), 0, kVVErrOutOfBounds, 0},
        {2, std::numeric_limits<std::int32_t>::max(), kVVErrOutOfBounds, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame) + ", " + std::to_string(c.channel));
        // Restored for each case, because an in-range poke changes the matrix.
        setSamples(initial);
        double value = -1;
        EXPECT_EQ(matrix().peek(c.frame, c.channel, value), c.expected);
        EXPECT_EQ(value, c.delivered);

        // Out of range, the two calls differ: peek still delivers the wrapped sample along with
        // its error, while poke writes nothing, not even at the wrapped position.
        EXPECT_EQ(matrix().poke(c.frame, c.channel, 99.0), c.expected);
        std::vector<double> expected = initial;
        if (c.expected == kVVErrNone)
            expected[std::size_t(c.frame) * 2 + std::size_t(c.channel)] = 99.0;
        EXPECT_EQ(samples(), expected);
    }
}

TEST_F(VVSampleMatrixTest, PeekiInterpolatesAndWrapsTowardFrameZero) {
    shape(4, 2);
    setSamples({1, 100, 2, 200, 4, 400, 8, 800});
    struct Case {
        double index;
        std::int32_t channel;
        VVErr expected;
        double value;
    };
    // The index is truncated toward zero and the remainder weights the next frame. Index 1.25
    // gives 2 + 0.25 × (4 - 2) = 2.5, and 3.5 gives 8 + 0.5 × (1 - 8) = 4.5. Index -0.25 truncates
    // to frame 0, so it counts as in range and yields 1 - 0.25 × (2 - 1) = 0.75. An index or
    // channel out of range delivers the plain wrapped sample.
    const Case cases[] = {
        {0.0, 0, kVVErrNone, 1},
        {1.25, 0, kVVErrNone, 2.5},
        {2.5, 1, kVVErrNone, 600},
        {3.5, 0, kVVErrNone, 4.5},       // the last frame interpolates toward frame 0
        {-0.25, 0, kVVErrNone, 0.75},    // extrapolates below frame 0
        {-1.5, 0, kVVErrOutOfBounds, 8}, // frame -1: the last frame, not interpolated
        {4.5, 0, kVVErrOutOfBounds, 1},
        {1.5, 2, kVVErrOutOfBounds, 2},
        {std::nan(""), 0, kVVErrOutOfBounds, 1},
        {std::numeric_limits<double>::infinity(), 1, kVVErrOutOfBounds, 100},
        {-1e300, 0, kVVErrOutOfBounds, 1}, // saturates, then wraps to frame 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        double value = -1;
        EXPECT_EQ(matrix().peeki(c.index, c.channel, value), c.expected);
        EXPECT_DOUBLE_EQ(value, c.value);
    }
}

TEST_F(VVSampleMatrixTest, ValueMessagesReadAndWriteSamples) {
    const VVSymbol peek("peek"), peeki("peeki"), getValue("getValueAtIndex");
    const VVSymbol poke("poke"), setValue("setValueAtIndex");
    shape(16, 2);
    // With 16 frames, rampMod stores frame / 16 in both channels, values that a double holds
    // exactly, so the reads below can be compared without a tolerance.
    EXPECT_EQ(kVVErrNone, matrix().fill(VVValue(kVVSym_rampMod), mNone));
    ASSERT_EQ(matrix().poke(11, 0, 0.625), kVVErrNone);
    ASSERT_EQ(matrix().poke(11, 1, -0.125), kVVErrNone);

    VVValue out;
    EXPECT_EQ(matrix().sendMessage(peek, VVValue(std::int32_t{11}, std::int32_t{0}), out),
              kVVErrNone);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type(), kVVDataTypeFloat64);
    EXPECT_EQ(static_cast<double>(out), 0.625);
    EXPECT_EQ(matrix().sendMessage(getValue, VVValue(std::int32_t{11}, 1), out), kVVErrNone);
    EXPECT_EQ(static_cast<double>(out), -0.125);
    EXPECT_EQ(matrix().sendMessage(peek, VVValue(std::int32_t{11}), out), kVVErrNone);
    EXPECT_EQ(static_cast<double>(out), 0.625); // channel 0 without a second element
    EXPECT_EQ(matrix().sendMessage(peeki, VVValue(10.7), out), kVVErrNone);
    EXPECT_EQ(static_cast<double>(out), 10.0 / 16.0); // the index is truncated: frame 10

    // Out of range: the wrapped sample is appended to what the output held.
    out = VVValue(VVSymbol("earlier"));
    EXPECT_EQ(matrix().sendMessage(peek, VVValue(std::int32_t{-1}), out), kVVErrOutOfBounds);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].symbol(), VVSymbol("earlier"));
    EXPECT_EQ(static_cast<double>(out[1]), 15.0 / 16.0);
    EXPECT_EQ(matrix().sendMessage(peek, VVValue(), out), kVVErrWrongNumValues);

    // With three elements the message is read as frame, channel, value. With two, as in the next
    // message, the channel is taken as 0 and the second element is the value.
    EXPECT_EQ(matrix().sendMessage(poke, VVValue(std::int32_t{3}, std::int32_t{1}, 0.5), out),
              kVVErrNone);
    EXPECT_EQ(matrix().sendMessage(setValue, VVValue(std::int32_t{4}, -0.5), out), kVVErrNone);
    double value = 0;
    EXPECT_EQ(kVVErrNone, matrix().peek(3, 1, value));
    EXPECT_EQ(value, 0.5);
    EXPECT_EQ(kVVErrNone, matrix().peek(4, 0, value));
    EXPECT_EQ(value, -0.5);

    const std::vector<double> before = samples();
    // Frame 16 and channel 2 are each one past the end. Had either wrapped for writing, the 9.0
    // would appear in the comparison with the earlier samples.
    EXPECT_EQ(matrix().sendMessage(poke, VVValue(std::int32_t{16}, std::int32_t{0}, 9.0), out),
              kVVErrOutOfBounds);
    EXPECT_EQ(matrix().sendMessage(poke, VVValue(std::int32_t{0}, std::int32_t{2}, 9.0), out),
              kVVErrOutOfBounds);
    EXPECT_EQ(matrix().sendMessage(poke, VVValue(std::int32_t{0}), out), kVVErrWrongNumValues);
    EXPECT_EQ(samples(), before);
}

//==============================================================================
TEST_F(VVSampleMatrixTest, WaveformsFillEveryChannel) {
    struct Case {
        const char* name;
        std::vector<double> frames;
    };
    // The ramps and sawtooths divide by the frame count, so a ramp of 4 frames ends at 0.5 and
    // does not reach 1. The sines and cosines divide by the count minus one, so their last frame
    // completes the cycle and repeats the first. For one frame that divisor is 0, hence the two
    // single-frame cases.
    const Case cases[] = {
        {"ramp", {-1, -0.5, 0, 0.5}},
        {"rampMod", {0, 0.25, 0.5, 0.75}},
        {"sawtooth", {0.5, 0, -0.5, -1}},
        {"sawtoothMod", {0.75, 0.5, 0.25, 0}},
        {"sine", {0, 1, 0, -1, 0}},
        {"sineMod", {0.5, 1, 0.5, 0, 0.5}},
        {"cosine", {1, 0, -1, 0, 1}},
        {"cosineMod", {1, 0.5, 0, 0.5, 1}},
        {"triangleMod", {-1, -0.5, 0, 0.5, 0.5, 0, -0.5, -1}},
        // Frame 2 is left out by the rule and holds the peak of the cycle.
        {"triangle", {0, 0.5, 1, 0.5, 0, -0.5, -1, -0.5}},
        // The middle frame of an odd length continues the rise.
        {"triangleMod", {-1, -0.2, 0.6, -0.2, -1}},
        // One frame: phase 0, never 0 ÷ 0.
        {"sine", {0}},
        {"cosine", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.frames.size()));
        shape(static_cast<std::int32_t>(c.frames.size()), 3);
        // 42 lies outside the range of every waveform, so a frame or channel that was skipped is
        // detected.
        setSamples(std::vector<double>(c.frames.size() * 3, 42.0));
        EXPECT_EQ(matrix().fill(VVValue(VVSymbol(c.name)), mNone), kVVErrNone);
        const std::vector<double> written = samples();
        for (std::size_t f = 0; f < c.frames.size(); ++f)
            for (std::size_t channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(written[f * 3 + channel], c.frames[f], 1e-15)
                    << "frame " << f << " channel " << channel;
    }
}

TEST_F(VVSampleMatrixTest, TrianglesOfAnyLengthWriteEveryFrame) {
    // Short, odd and not evenly divisible lengths, where splitting the cycle into halves or
    // quarters leaves frames over. A frame left unwritten would keep its 42 and fail the range
    // check.
    for (std::int32_t frames : {1, 2, 3, 5, 10, 13}) {
        for (const char* name : {"triangle", "triangleMod"}) {
            SCOPED_TRACE(std::string(name) + " on " + std::to_string(frames));
            shape(frames, 1);
            setSamples(std::vector<double>(std::size_t(frames), 42.0));
            EXPECT_EQ(kVVErrNone, matrix().fill(VVValue(VVSymbol(name)), mNone));
            for (double sample : samples()) {
                EXPECT_GE(sample, -1.0);
                EXPECT_LE(sample, 1.0);
            }
        }
    }
    // The frames the rule writes keep its numbers: 10 frames, k = 0 and 1.
    shape(10, 1);
    EXPECT_EQ(kVVErrNone, matrix().fill(VVValue(kVVSym_triangle), mNone));
    const std::vector<double> written = samples();
    // One step is 4 / 10 = 0.4. For k = 0 the trough is at frame 7 and the zeros at frames 0 and
    // 5. For k = 1 the values one step on are -0.6 at frames 8 and 6, and 0.4 at frames 1 and 4.
    EXPECT_DOUBLE_EQ(written[7], -1.0);
    EXPECT_DOUBLE_EQ(written[8], -0.6);
    EXPECT_DOUBLE_EQ(written[6], -0.6);
    EXPECT_DOUBLE_EQ(written[0], 0.0);
    EXPECT_DOUBLE_EQ(written[5], 0.0);
    EXPECT_DOUBLE_EQ(written[1], 0.4);
    EXPECT_DOUBLE_EQ(written[4], 0.4);
}

TEST_F(VVSampleMatrixTest, UnknownWaveformsWriteNothingAndFillMessageIsTheMatrixFill) {
    shape(4, 1);
    setSamples({1, 2, 3, 4});
    // An unknown name, a number and an empty value all return success without writing, so a caller
    // cannot tell from the result code that a waveform was stored.
    const VVValue unknown[] = {VVValue(VVSymbol("square")), VVValue(std::int32_t{1}), VVValue()};
    for (const VVValue& input : unknown) {
        EXPECT_EQ(matrix().fill(input, mNone), kVVErrNone);
        EXPECT_EQ(samples(), (std::vector<double>{1, 2, 3, 4}));
    }
    // The message "fill" is the matrix's: one value into every component.
    EXPECT_EQ(matrix().sendMessage(VVSymbol("fill"), VVValue(0.25), mNone), kVVErrNone);
    EXPECT_EQ(samples(), (std::vector<double>{0.25, 0.25, 0.25, 0.25}));
}

TEST_F(VVSampleMatrixTest, NormalizeScalesToThePeak) {
    struct Case {
        const char* label;
        VVValue target;
        std::vector<double> expected;
    };
    // The peak is the largest absolute value, here 0.5 from the negative sample, and each sample
    // is multiplied by target / peak. A target of 2 gives a factor of 4, so 0.25 becomes 1 and
    // -0.5 becomes -2. A target that is not a positive finite number falls back to 1 without an
    // error.
    const Case cases[] = {
        {"empty target", VVValue(), {0.5, -1}},
        {"2.0", VVValue(2.0), {1, -2}},
        {"int32 2", VVValue(std::int32_t{2}), {1, -2}},
        {"negative", VVValue(std::int32_t{-3}), {0.5, -1}},
        {"zero", VVValue(0.0), {0.5, -1}},
        {"NaN", VVValue(std::nan("")), {0.5, -1}},
        {"infinity", VVValue(std::numeric_limits<double>::infinity()), {0.5, -1}},
        {"symbol", VVValue(VVSymbol("loud")), {0.5, -1}},
        {"error code, not a number", VVValue(kVVErrInvalidValue), {0.5, -1}},
        {"boolean true", VVValue(true), {0.5, -1}},
    };
    shape(2, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        setSamples({0.25, -0.5});
        EXPECT_EQ(matrix().normalize(c.target), kVVErrNone);
        EXPECT_EQ(samples(), c.expected);
    }
    // The message passes no argument: always a peak of 1.
    setSamples({0.25, -0.5});
    EXPECT_EQ(matrix().sendMessage(VVSymbol("normalize"), VVValue(2.0), mNone), kVVErrNone);
    EXPECT_EQ(samples(), (std::vector<double>{0.5, -1}));
}

TEST_F(VVSampleMatrixTest, NormalizingSilenceLeavesTheSamplesUnchanged) {
    shape(3, 2);
    setSamples(std::vector<double>(6, 0.0));
    EXPECT_EQ(matrix().normalize(VVValue()), kVVErrNone);
    EXPECT_EQ(samples(), std::vector<double>(6, 0.0)); // no 0 × infinity
    // Negative zero is silence too. The comparison below treats both zeros as equal, so the sign
    // of a zero is not part of what is promised.
    setSamples({0, -0.0, 0, 0, 0, 0});
    EXPECT_EQ(matrix().sendMessage(VVSymbol("normalize")), kVVErrNone);
    for (double sample : samples())
        EXPECT_EQ(sample, 0.0);
}

TEST_F(VVSampleMatrixTest, AnotherElementTypeStopsTheSampleOperations) {
    shape(8, 2);
    // The buffer shrinks with the type. The last sample, frame 7 of channel 1, would lie at byte
    // 120 if it were still addressed as float64, far beyond the 16 bytes now held, so the sample
    // operations must check the type first.
    ASSERT_EQ(matrix().setAttributeValue(kVVSym_type, "uint8"), kVVErrNone);
    ASSERT_EQ(matrix().getDataSize(), 16); // one byte per component now
    double value = 7;
    EXPECT_EQ(matrix().peek(7, 1, value), kVVErrInvalidType);
    // A wrong type leaves the output variable alone, unlike a position out of bounds, which still
    // delivers a sample.
    EXPECT_EQ(value, 7);
    EXPECT_EQ(matrix().peeki(6.5, 1, value), kVVErrInvalidType);
    EXPECT_EQ(matrix().poke(7, 1, 1.0), kVVErrInvalidType);
    EXPECT_EQ(matrix().fill(VVValue(kVVSym_ramp), mNone), kVVErrInvalidType);
    EXPECT_EQ(matrix().normalize(VVValue()), kVVErrInvalidType);
    EXPECT_EQ(matrix().getSamples(), nullptr);
    EXPECT_EQ(matrix().load(path("stereo.wav"), mNone), kVVErrInvalidType);

    ASSERT_EQ(matrix().setAttributeValue(kVVSym_type, "float64"), kVVErrNone);
    EXPECT_EQ(matrix().poke(7, 1, 1.0), kVVErrNone);
}

TEST_F(VVSampleMatrixTest, AdaptToTakesShapeAndRateButNoSamples) {
    VVObject other(kVVSym_samplematrix, VVValue(static_cast<void*>(nullptr)));
    auto& source = *static_cast<VVSampleMatrix*>(other.instance());
    ASSERT_EQ(source.setLengthInSamples(VVValue(std::int32_t{6})), kVVErrNone);
    ASSERT_EQ(source.setNumChannels(VVValue(std::int32_t{3})), kVVErrNone);
    ASSERT_EQ(source.setSampleRate(VVValue(std::uint32_t{96000})), kVVErrNone);
    EXPECT_EQ(kVVErrNone, source.fill(VVValue(kVVSym_ramp), mNone));

    // The receiving matrix is still 1 × 1 at 44100 Hz, so the frame count, channel count and rate
    // all have to change to match.
    EXPECT_EQ(matrix().adaptTo(source), kVVErrNone);
    EXPECT_EQ(matrix().getFrameCount(), 6);
    EXPECT_EQ(matrix().getChannelCount(), 3);
    EXPECT_EQ(matrix().getSampleRate(), 96000u);
    EXPECT_EQ(matrix().getDataSize(), 6 * 3 * 8);
}

//==============================================================================
TEST_F(VVSampleMatrixTest, ResizeThenLoadTakesTheFilesShapeRateAndSamples) {
    for (const char* file : {"stereo.wav", "stereo.aiff"}) {
        SCOPED_TRACE(file);
        // Undoes the 5 × 2 shape left by the previous file, so that each file has to resize the
        // matrix itself.
        shape(1, 1);
        EXPECT_EQ(matrix().resizeThenLoad(path(file), mNone), kVVErrNone);
        EXPECT_EQ(matrix().getFrameCount(), 5);
        EXPECT_EQ(matrix().getChannelCount(), 2);
        EXPECT_EQ(matrix().getSampleRate(), 22050u);
        for (int f = 0; f < 5; ++f)
            for (int c = 0; c < 2; ++c) {
                double value = 0;
                ASSERT_EQ(matrix().peek(f, c, value), kVVErrNone);
                EXPECT_EQ(value, eighths(f, c)) << "frame " << f << " channel " << c;
            }
    }
}

TEST_F(VVSampleMatrixTest, LoadFillsThePresentShape) {
    // Smaller than the file: the frames and channels that fit.
    shape(3, 1);
    EXPECT_EQ(matrix().sendMessage(VVSymbol("load"), path("stereo.wav"), mNone), kVVErrNone);
    // The file is cropped by frame and channel, not read as a flat run: the matrix receives -0.5,
    // -0.25 and 0 from channel 0. Copying the first three interleaved values would give -0.5,
    // -0.375 and -0.25.
    EXPECT_EQ(samples(), (std::vector<double>{eighths(0, 0), eighths(1, 0), eighths(2, 0)}));
    EXPECT_EQ(matrix().getSampleRate(), 44100u); // "load" keeps the matrix's rate

    // Larger: the rest becomes 0.
    shape(6, 3);
    // Filled with a value the file does not contain, so the zeros expected outside the file's area
    // must have been written by the load.
    setSamples(std::vector<double>(18, 42.0));
    VVValue out(VVSymbol("untouched"));
    EXPECT_EQ(matrix().load(path("stereo.wav"), out), kVVErrNone);
    EXPECT_EQ(out, VVValue(VVSymbol("untouched")));
    const std::vector<double> written = samples();
    for (int f = 0; f < 6; ++f)
        for (int c = 0; c < 3; ++c) {
            const double expected = f < 5 && c < 2 ? eighths(f, c) : 0.0;
            EXPECT_EQ(written[std::size_t(f) * 3 + std::size_t(c)], expected)
                << "frame " << f << " channel " << c;
        }

    // A string element names a file as well as a symbol does.
    shape(5, 2);
    const VVValue text(VVString((sFolder / "stereo.wav").string().c_str()));
    EXPECT_EQ(matrix().load(text, mNone), kVVErrNone);
    // Element 9 is the last of the 5 × 2 samples, frame 4 of channel 1, which holds 0.625.
    EXPECT_EQ(samples()[9], eighths(4, 1));
}

TEST_F(VVSampleMatrixTest, AFileThatCannotBeReadIsReportedAndChangesNothing) {
    std::ofstream(sFolder / "notes.wav") << "not a sound file\n";
    // A well-formed header with no sample data. Resizing to it would need a matrix of 0 frames, a
    // shape the matrix refuses.
    writeWave(sFolder / "empty.wav", 0, 1, 44100, &eighths);
    struct Case {
        const char* label;
        VVValue arguments;
        bool resize;
    };
    const Case cases[] = {
        {"missing file", path("missing.wav"), false},
        {"missing file, resizing", path("missing.wav"), true},
        {"text file", path("notes.wav"), false},
        {"text file, resizing", path("notes.wav"), true},
        {"a folder", VVValue(VVSymbol(sFolder.string().c_str())), true},
        {"no frames, resizing", path("empty.wav"), true},
        {"no path", VVValue(), false},
        {"empty path", VVValue(VVSymbol("")), true},
        {"number as path", VVValue(std::int32_t{3}), false},
    };
    shape(4, 2);
    const std::vector<double> initial = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Written again for each case, so a load that altered samples before failing cannot affect
        // the cases after it.
        setSamples(initial);
        const VVErr err = c.resize ? matrix().resizeThenLoad(c.arguments, mNone)
                                   : matrix().load(c.arguments, mNone);
        EXPECT_EQ(err, kVVErrInvalidValue); // the loader's error element, passed on
        EXPECT_EQ(matrix().getFrameCount(), 4);
        EXPECT_EQ(matrix().getChannelCount(), 2);
        EXPECT_EQ(matrix().getSampleRate(), 44100u);
        EXPECT_EQ(samples(), initial);
    }
}

TEST_F(VVSampleMatrixTest, FileNamesAreOpenedAsFilesNotRunByAShell) {
    // A shell would create "shell-ran" in its working folder: the test's or
    // the file's.
    const std::string name = "odd $(touch shell-ran); `touch shell-ran` | name.wav";
    const fs::path marker = sFolder / "shell-ran";
    writeWave(sFolder / name, 5, 2, 22050, &eighths);
    EXPECT_EQ(matrix().resizeThenLoad(VVValue(VVSymbol((sFolder / name).string().c_str())), mNone),
              kVVErrNone);
    // Shows that the file was really opened under its odd name. Without this, the missing marker
    // file would prove little, since a load that did nothing would not create it either.
    EXPECT_EQ(matrix().getFrameCount(), 5);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists("shell-ran"));
    // The same words as a file that does not exist: reported, nothing run.
    EXPECT_EQ(matrix().load(VVValue(VVSymbol("x; touch shell-ran")), mNone), kVVErrInvalidValue);
    EXPECT_FALSE(fs::exists("shell-ran"));
}

//==============================================================================
TEST_F(VVSampleMatrixTest, SelfTestPassesAtAReducedSampleRate) {
    // The test's steps scale with the rate: at 1000 Hz its 1500-second matrix
    // takes 24 MB (the optional test runs it at 44100 Hz).
    ASSERT_EQ(matrix().setAttributeValue(kVVSym_sampleRate, 1000), kVVErrNone);
    VVValue report;
    EXPECT_EQ(matrix().sendMessage(VVSymbol("test"), VVValue(), report), kVVErrNone);
    // The self-test delivers a single element and leaves its last working state in the matrix:
    // stereo, 1500 seconds long, two users and the active pool stage. A matrix that has run it no
    // longer has the shape it had before.
    EXPECT_EQ(report.size(), 1u);
    EXPECT_EQ(matrix().getChannelCount(), 2);
    EXPECT_EQ(matrix().getFrameCount(), 1500 * 1000);
    EXPECT_EQ(matrix().getUserCount(), 2);
    EXPECT_EQ(matrix().getBufferPoolStage(), kVVBufferPoolStageActive);
}

} // namespace
