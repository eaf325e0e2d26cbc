// The delay: its self-test, the impulse responses of the four interpolations,
// the conversions between milliseconds and samples, the block loops against a
// plain ring over every wrap position, rebuilds, and the bounds of channels,
// lengths and maxima.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../Foundation/VVLogCapture.h"
#include "VVAudioSignal.h"
#include "VVDSPTestSupport.h"
#include "VVDelay.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

// Drives the delay through its attributes and messages, feeds it impulses, ramps and sines, and
// compares the output with worked values or with a ring written out plainly. The fixture starts
// each test with a one-channel delay at 44100 Hz, and its run helper cuts an input into blocks and
// joins the results. Ring contents and settings stay in the object from one run to the next, so
// the order of calls matters: the maximum bounds the delay set after it, and rebuilding empties
// the rings while changing the delay alone does not.
const VVSymbol& delayClass() {
    static const VVSymbol name("delay");
    return name;
}

class VVDelayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartDSPForTests(); }

    void SetUp() override {
        object = VVMakeProcessor(delayClass(), VVValue(std::uint16_t{1}));
        ASSERT_NE(object, nullptr);
        // The rate is fixed because the expected numbers rest on it: 44.1 samples make one
        // millisecond.
        ASSERT_EQ(object->setAttributeValue(kVVSym_sampleRate, VVValue(std::uint32_t{44100})),
                  kVVErrNone);
    }

    VVDelay& delay() { return dynamic_cast<VVDelay&>(*object); }
    VVErr set(const char* name, const VVValue& value) {
        return object->setAttributeValue(VVSymbol(name), value);
    }
    double get(const char* name) {
        VVValue value;
        EXPECT_EQ(object->getAttributeValue(VVSymbol(name), value), kVVErrNone);
        // NaN equals nothing, so an attribute that answers no element fails the caller's
        // comparison instead of being read out of bounds.
        return value.empty() ? std::numeric_limits<double>::quiet_NaN() : value[0].as<double>();
    }
    /// Processes input (one channel) in blocks of blockSize; answers the
    /// output joined.
    std::vector<double> run(const std::vector<double>& input, std::size_t blockSize) {
        std::vector<double> output;
        VVOwned<VVAudioSignal> in;
        VVOwned<VVAudioSignal> out;
        // The block size must be above 0, or the loop would not advance. Nothing is cleared here,
        // so a second run continues with the samples left in the ring.
        for (std::size_t start = 0; start < input.size(); start += blockSize) {
            const std::size_t count = std::min(blockSize, input.size() - start);
            // The signals are reused until the count changes, which happens for a shorter last
            // block: 600 samples in blocks of 64 give nine full blocks and one of 24.
            if (!in || in->getVectorSize() != count) {
                in = VVMakeSignal(1, static_cast<unsigned short>(count));
                out = VVMakeSignal(1, static_cast<unsigned short>(count));
            }
            std::copy(input.begin() + static_cast<std::ptrdiff_t>(start),
                      input.begin() + static_cast<std::ptrdiff_t>(start + count),
                      in->getSampleVector(0));
            EXPECT_EQ(object->process(*in, *out), kVVErrNone);
            const std::vector<double> samples = VVSamples(*out, 0);
            output.insert(output.end(), samples.begin(), samples.end());
        }
        return output;
    }
    static std::vector<double> impulse(std::size_t length) {
        // The length must be at least 1, since the first sample is written without a check.
        std::vector<double> samples(length, 0.0);
        samples[0] = 1.0;
        return samples;
    }

    VVOwned<VVAudioObjectBase> object;
};

/// A delay ring written out plainly: every position wraps by a modulo.
class ReferenceRing {
public:
    // A ring for a maximum of n samples has n + 1 slots, because the newest sample is stored
    // beside the n older ones that can still be asked for.
    ReferenceRing(std::size_t maximum, std::size_t integral, double fraction, std::string mode)
        : mSamples(maximum + 1, 0.0), mFraction(fraction), mMode(std::move(mode)) {
        // Reading starts the whole delay behind write position 0. With a maximum of 5 and a delay
        // of 3, the ring has 6 slots and reading starts at 3, so it reaches slot 0, the first
        // sample written, on the fourth tick. The outer modulo turns a delay of 0 into position 0
        // instead of one past the end.
        mRead = (mSamples.size() - integral % mSamples.size()) % mSamples.size();
    }
    double tick(double x) {
        const std::size_t size = mSamples.size();
        // Writing comes before reading, so a delay of 0 returns the sample just passed in.
        mSamples[mWrite] = x;
        mWrite = (mWrite + 1) % size;
        if (mMode == "cubic")
            mSamples[mWrite] = 0.0;
        // Here a lies at the whole delay, b and c are one and two samples older, and m is one
        // newer. Adding 2 * size before subtracting keeps the unsigned index from going below
        // zero, even in a ring of one slot.
        const double a = mSamples[mRead];
        const double b = mSamples[(mRead + 2 * size - 1) % size];
        const double c = mSamples[(mRead + 2 * size - 2) % size];
        const double m = mSamples[(mRead + 1) % size];
        mRead = (mRead + 1) % size;
        const double f = mFraction;
        if (mMode == "none")
            return a;
        // The fraction moves the result from a towards the older b. For an impulse delayed by 1.4
        // samples, a is 1 on the second tick and gives 0.6, then b is 1 and gives 0.4.
        if (mMode == "linear")
            return a + (b - a) * f;
        // The fraction is bent by a half cosine first: 0.1 becomes (1 - cos(0.1 * pi)) / 2, about
        // 0.0245, the share b gets.
        if (mMode == "cosine")
            return a + (1.0 - std::cos(f * kVVPi)) * 0.5 * (b - a);
        // This cubic gives a at a fraction of 0 and b at 1, with m and c shaping the slope
        // between. The nesting matters as well as the formula, since the block tests compare the
        // results exactly.
        return a + f * ((b - m) * 0.5 + f * ((m - 2.5 * a + 2 * b - 0.5 * c) +
                                             f * ((3 * a - m - 3 * b + c) * 0.5)));
    }

private:
    std::vector<double> mSamples;
    std::size_t mWrite = 0;
    std::size_t mRead = 0;
    double mFraction;
    std::string mMode;
};

TEST_F(VVDelayTest, SelfTestAnswersNoneAt44100) {
    // The capture must exist before the message is sent, because the log text is checked as well
    // as the returned result.
    VVLogCapture capture;
    VVValue report;
    EXPECT_EQ(object->sendMessage(VVSymbol("test"), VVValue(), report), kVVErrNone);
    EXPECT_EQ(capture.text().find("BAD SAMPLE"), std::string::npos) << capture.text();
}

TEST_F(VVDelayTest, ConstructionDefaults) {
    EXPECT_EQ(object->getName(), delayClass());
    // The millisecond values follow from the sample counts: 100 / 44.1 is about 2.2676 and 256 /
    // 44.1 about 5.8050. The ring has one slot more than the maximum, hence 257.
    EXPECT_DOUBLE_EQ(get("delay"), 2.2675736961451247);
    EXPECT_EQ(get("delayInSamples"), 100.0);
    EXPECT_DOUBLE_EQ(get("delayMax"), 5.804988662131519);
    EXPECT_EQ(get("delayMaxInSamples"), 256.0);
    VVValue interpolation;
    EXPECT_EQ(kVVErrNone, object->getAttributeValue(VVSymbol("interpolation"), interpolation));
    EXPECT_EQ(interpolation[0].symbol(), VVSymbol("cubic"));
    ASSERT_EQ(delay().getBufferCount(), 1u);
    EXPECT_EQ(delay().getBuffer(0)->mSize, 257u);
}

TEST_F(VVDelayTest, ImpulseResponsesOfTheFourInterpolations) {
    struct Case {
        const char* interpolation;
        double delayInSamples;
        std::vector<double> expected;
    };
    // For the cubic case the whole delay is 1 and the fraction 0.8. On the first tick only m is 1,
    // which gives -0.4 + 0.64 - 0.256 = -0.016. The impulse then passes through a, b and c, giving
    // 0.168, 0.912 and -0.064.
    const Case cases[] = {
        {"none", 1.0, {0.0, 1.0, 0.0}},
        {"linear", 1.4, {0.0, 0.6, 0.4, 0.0}},
        {"cosine", 1.1, {0.0, 0.9755282581475768, 0.0244717418524232, 0.0}},
        // The newer neighbour enters the interpolation: the response starts
        // one sample early.
        {"cubic", 1.8, {-0.016, 0.168, 0.912, -0.064, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interpolation);
        ASSERT_EQ(set("interpolation", VVValue(VVSymbol(c.interpolation))), kVVErrNone);
        ASSERT_EQ(set("delayInSamples", VVValue(c.delayInSamples)), kVVErrNone);
        // Clearing starts each case from empty rings, so the single impulse is the only source of
        // its response.
        ASSERT_EQ(object->sendMessage(kVVSym_clear), kVVErrNone);
        const std::vector<double> output = run(impulse(64), 64);
        for (std::size_t i = 0; i < output.size(); ++i) {
            // Past the listed values silence is expected, so a response that runs on too long
            // fails as well.
            const double expected = i < c.expected.size() ? c.expected[i] : 0.0;
            EXPECT_NEAR(output[i], expected, 1e-13) << "sample " << i;
        }
    }
}

TEST_F(VVDelayTest, MillisecondsAndSamplesConvert) {
    ASSERT_EQ(set("delayInSamples", VVValue(44.1)), kVVErrNone);
    EXPECT_NEAR(get("delay"), 1.0, 1e-13);
    EXPECT_EQ(delay().getIntegralDelay(), 44u);
    EXPECT_NEAR(delay().getFractionalDelay(), 0.1, 1e-13);

    ASSERT_EQ(set("delay", VVValue(1.1)), kVVErrNone);
    // 1.1 ms times 44.1 is 48.51 samples, which splits into 48 whole samples and a fraction of
    // 0.51.
    EXPECT_NEAR(get("delayInSamples"), 48.51, 1e-12);
    EXPECT_EQ(delay().getIntegralDelay(), 48u);
    EXPECT_NEAR(delay().getFractionalDelay(), 0.51, 1e-12);

    struct Clip {
        const char* attribute;
        VVValue value;
        double delayInSamples;
    };
    const Clip clips[] = {
        {"delayInSamples", VVValue(-1), 0.0},          {"delay", VVValue(-1), 0.0},
        {"delayInSamples", VVValue(300), 256.0},       {"delay", VVValue(1e9), 256.0},
        {"delayInSamples", VVValue(kVVSym_none), 0.0}, // not a number counts as 0
    };
    for (const Clip& c : clips) {
        SCOPED_TRACE(c.attribute);
        ASSERT_EQ(set(c.attribute, c.value), kVVErrNone);
        EXPECT_NEAR(get("delayInSamples"), c.delayInSamples, 1e-9);
        if (c.delayInSamples == 256.0) {
            // At 256 samples a fraction would need a neighbour 257 samples old, which a ring of
            // 257 slots no longer holds.
            EXPECT_EQ(delay().getFractionalDelay(), 0.0) << "a clipped maximum has no fraction";
        }
    }

    ASSERT_EQ(set("delayMax", VVValue(5.0)), kVVErrNone);
    // 5 ms is 220.5 samples. The maximum keeps the whole 220, so reading it back in milliseconds
    // gives 220 / 44.1, a little under 5.
    EXPECT_EQ(get("delayMaxInSamples"), 220.0);
    EXPECT_DOUBLE_EQ(get("delayMax"), 4.988662131519274);

    // NaN names no delay: refused, the delay stays.
    ASSERT_EQ(set("delayInSamples", VVValue(10)), kVVErrNone);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(set("delay", VVValue(nan)), kVVErrInvalidValue);
    EXPECT_EQ(set("delayInSamples", VVValue(nan)), kVVErrInvalidValue);
    EXPECT_EQ(get("delayInSamples"), 10.0);
}

TEST_F(VVDelayTest, BlocksMatchAPlainRingAcrossEveryWrap) {
    // Small rings wrap many times within the input; odd block sizes put the
    // block edges at every position of the ring.
    std::vector<double> input(600);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin(0.37 * static_cast<double>(i)) + 0.001 * static_cast<double>(i);
    struct Setting {
        int maximum;
        double delayInSamples;
    };
    // The smallest ring has two slots and turns 300 times over the 600 samples, the largest has
    // 257 and turns a little over twice. Delays of 0, delays with a fraction and delays equal to
    // the maximum are all among them.
    const Setting settings[] = {{1, 0.0},   {1, 1.0},   {2, 0.5},   {2, 2.0},
                                {3, 1.8},   {5, 3.25},  {5, 5.0},   {40, 0.3},
                                {40, 17.6}, {40, 39.9}, {40, 40.0}, {256, 100.0}};
    const char* interpolations[] = {"none", "linear", "cosine", "cubic"};
    for (const char* interpolation : interpolations) {
        for (const Setting& s : settings) {
            for (std::size_t blockSize : {std::size_t{64}, std::size_t{7}, std::size_t{1}}) {
                SCOPED_TRACE(std::string(interpolation) + " max " + std::to_string(s.maximum) +
                             " delay " + std::to_string(s.delayInSamples) + " block " +
                             std::to_string(blockSize));
                // The maximum goes first, because a delay above the current one would be clipped:
                // 100 would become 40 if it were set before the ring grew. Setting the maximum
                // also empties the ring, which the reference needs since it starts from zeros.
                ASSERT_EQ(set("delayMaxInSamples", VVValue(s.maximum)), kVVErrNone);
                ASSERT_EQ(set("delayInSamples", VVValue(s.delayInSamples)), kVVErrNone);
                ASSERT_EQ(set("interpolation", VVValue(VVSymbol(interpolation))), kVVErrNone);
                // The whole and fractional parts are read back from the delay, so both sides
                // interpolate with the same bits and can be compared exactly.
                ReferenceRing ring(static_cast<std::size_t>(s.maximum), delay().getIntegralDelay(),
                                   delay().getFractionalDelay(), interpolation);
                const std::vector<double> output = run(input, blockSize);
                ASSERT_EQ(output.size(), input.size());
                // The reference knows nothing of blocks and runs on through the whole input, so a
                // position lost at a block edge shows up as a mismatch.
                for (std::size_t i = 0; i < input.size(); ++i)
                    ASSERT_EQ(output[i], ring.tick(input[i])) << "sample " << i;
            }
        }
    }
}

TEST_F(VVDelayTest, ZeroDelayPassesThroughAndTheMaximumDelaysByItself) {
    ASSERT_EQ(set("interpolation", VVValue(kVVSym_none)), kVVErrNone);
    ASSERT_EQ(set("delayInSamples", VVValue(0)), kVVErrNone);
    const std::vector<double> ramp = {0.5, 1.5, -2.0, 3.0};
    EXPECT_EQ(run(ramp, 4), ramp);

    ASSERT_EQ(set("delayMaxInSamples", VVValue(64)), kVVErrNone);
    ASSERT_EQ(set("delayInSamples", VVValue(64)), kVVErrNone);
    // In blocks of 32, the impulse returns as the first sample of the third block, so it has to
    // survive two block edges.
    const std::vector<double> output = run(impulse(96), 32);
    for (std::size_t i = 0; i < output.size(); ++i)
        EXPECT_EQ(output[i], i == 64 ? 1.0 : 0.0) << "sample " << i;
}

TEST_F(VVDelayTest, UnknownInterpolationKeepsItsNameAndProcessesLinearly) {
    ASSERT_EQ(set("delayInSamples", VVValue(1.4)), kVVErrNone);
    // The call reports an error and yet stores the name. Processing then treats the unknown name
    // as linear, which gives the 0.6 and 0.4 of a delay of 1.4.
    EXPECT_EQ(set("interpolation", VVValue(VVSymbol("sinc"))), kVVErrInvalidValue);
    EXPECT_EQ(delay().getInterpolation(), VVSymbol("sinc"));
    EXPECT_EQ(kVVErrNone, object->sendMessage(kVVSym_clear));
    const std::vector<double> output = run(impulse(4), 4);
    EXPECT_NEAR(output[1], 0.6, 1e-13);
    EXPECT_NEAR(output[2], 0.4, 1e-13);

    EXPECT_EQ(set("interpolation", VVValue(3)), kVVErrInvalidValue);
    // A number is not a symbol, so the empty symbol takes the place of the previous name.
    EXPECT_EQ(delay().getInterpolation(), VVSymbol());
}

TEST_F(VVDelayTest, RebuildsClearTheRingsButANewDelayDoesNot) {
    ASSERT_EQ(set("interpolation", VVValue(kVVSym_none)), kVVErrNone);
    ASSERT_EQ(set("delayInSamples", VVValue(10)), kVVErrNone);

    // A new delay moves only the read position: the impulse written at time
    // 0 comes out at the new delay.
    run(impulse(4), 4);
    ASSERT_EQ(set("delayInSamples", VVValue(6)), kVVErrNone);
    std::vector<double> later = run(std::vector<double>(8, 0.0), 8);
    // The first run covered times 0 to 3, so index 2 of this one is time 6, the new delay.
    EXPECT_EQ(later[2], 1.0);

    struct Rebuild {
        const char* name;
        const char* attribute;
        VVValue value;
    };
    // The sample rate and the maximum are set to the values they already have, so these cases show
    // that setting them rebuilds the rings even without a change.
    const Rebuild rebuilds[] = {
        {"channel limit", "maxNumChannels", VVValue(std::uint16_t{2})},
        {"same sample rate", "sampleRate", VVValue(std::uint32_t{44100})},
        {"maximum", "delayMaxInSamples", VVValue(256)},
    };
    for (const Rebuild& r : rebuilds) {
        SCOPED_TRACE(r.name);
        // After four samples the impulse is still inside the ring, since the delay is 6. Had the
        // rebuild kept it, it would come out at index 2 of the next run.
        run(impulse(4), 4);
        ASSERT_EQ(set(r.attribute, r.value), kVVErrNone);
        const std::vector<double> output = run(std::vector<double>(16, 0.0), 16);
        EXPECT_EQ(output, std::vector<double>(16, 0.0)) << "the impulse in flight is lost";
        EXPECT_EQ(get("delayMaxInSamples"), 256.0) << "the same rate keeps the maximum";
        EXPECT_EQ(get("delayInSamples"), 6.0);
    }
}

TEST_F(VVDelayTest, SampleRateChangeKeepsTheMilliseconds) {
    ASSERT_EQ(set("delay", VVValue(1.0)), kVVErrNone);
    ASSERT_EQ(set("sampleRate", VVValue(std::uint32_t{48000})), kVVErrNone);
    // The delay holds its time, not its sample count: 1 ms was 44.1 samples and is now 48. The
    // tolerances leave room for rounding in the conversions.
    EXPECT_NEAR(get("delay"), 1.0, 1e-12);
    EXPECT_NEAR(get("delayInSamples"), 48.0, 1e-9);
    // 256 samples at 44100 Hz are 5.8049 ms: 278 whole samples at 48000 Hz.
    EXPECT_EQ(get("delayMaxInSamples"), 278.0);
    EXPECT_EQ(delay().getBuffer(0)->mSize, 279u);
}

TEST_F(VVDelayTest, LoweringTheMaximumClampsTheDelay) {
    ASSERT_EQ(set("interpolation", VVValue(kVVSym_none)), kVVErrNone);
    ASSERT_EQ(set("delayInSamples", VVValue(100)), kVVErrNone);
    ASSERT_EQ(set("delayMaxInSamples", VVValue(50)), kVVErrNone);
    EXPECT_EQ(get("delayInSamples"), 50.0);
    EXPECT_NEAR(get("delay"), 50.0 / 44.1, 1e-12);
    const VVDelayBuffer* ring = delay().getBuffer(0);
    // The position for a delay of 100 in 257 slots may lie beyond the 51 slots of the new ring, so
    // it has to be placed again within the new size.
    EXPECT_LT(ring->mReadPointer, ring->mSize);
    const std::vector<double> output = run(impulse(64), 64);
    for (std::size_t i = 0; i < output.size(); ++i)
        EXPECT_EQ(output[i], i == 50 ? 1.0 : 0.0) << "sample " << i;

    // In milliseconds too; a maximum of 0 samples keeps the rings.
    ASSERT_EQ(set("delayMax", VVValue(0.5)), kVVErrNone);
    // 0.5 ms is 22.05 samples, cut to 22, and the delay follows the maximum down.
    EXPECT_EQ(get("delayMaxInSamples"), 22.0);
    EXPECT_EQ(get("delayInSamples"), 22.0);
    ASSERT_EQ(set("delayMaxInSamples", VVValue(0)), kVVErrNone);
    EXPECT_EQ(get("delayInSamples"), 0.0);
    // The ring keeps the 23 slots of the previous maximum, while the delay is clamped to 0 and
    // samples pass straight through.
    EXPECT_EQ(delay().getBuffer(0)->mSize, 23u);
    const std::vector<double> through = {1.0, 2.0, 3.0};
    EXPECT_EQ(run(through, 3), through);
}

TEST_F(VVDelayTest, RefusedMaximaLeaveEverythingAsItWas) {
    ASSERT_EQ(set("delayInSamples", VVValue(20.5)), kVVErrNone);
    struct Refusal {
        const char* name;
        const char* attribute;
        VVValue value;
        VVErr expected;
    };
    // Negative values and NaN are invalid, while values too large to hold, infinity included,
    // count as a failed allocation. The last value, 2^64, is one more than the largest unsigned
    // 64-bit integer, so it has to be refused before a conversion to that type.
    const Refusal refusals[] = {
        {"negative samples", "delayMaxInSamples", VVValue(-1), kVVErrInvalidValue},
        {"negative int64", "delayMaxInSamples", VVValue(std::int64_t{-5}), kVVErrInvalidValue},
        {"negative float", "delayMaxInSamples", VVValue(-3.5), kVVErrInvalidValue},
        {"negative milliseconds", "delayMax", VVValue(-1.0), kVVErrInvalidValue},
        {"NaN milliseconds", "delayMax", VVValue(std::numeric_limits<double>::quiet_NaN()),
         kVVErrInvalidValue},
        {"infinite milliseconds", "delayMax", VVValue(std::numeric_limits<double>::infinity()),
         kVVErrAllocFailed},
        {"beyond the address space", "delayMaxInSamples", VVValue(1e15), kVVErrAllocFailed},
        {"one above the largest maximum", "delayMaxInSamples",
         VVValue(std::int64_t{VVDelay::kMaximumDelayInSamples + 1}), kVVErrAllocFailed},
        {"milliseconds above the largest maximum", "delayMax", VVValue(1e8), kVVErrAllocFailed},
        {"largest uint64", "delayMaxInSamples", VVValue(std::numeric_limits<std::uint64_t>::max()),
         kVVErrAllocFailed},
        {"2^64 samples", "delayMaxInSamples", VVValue(18446744073709551616.0), kVVErrAllocFailed},
    };
    // The state is compared after every refusal, so a setter that changed one field before giving
    // up is caught at the case that did it.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(set(r.attribute, r.value), r.expected);
        EXPECT_EQ(get("delayMaxInSamples"), 256.0);
        EXPECT_DOUBLE_EQ(get("delayMax"), 5.804988662131519);
        EXPECT_EQ(get("delayInSamples"), 20.5);
        EXPECT_EQ(delay().getBuffer(0)->mSize, 257u);
    }
}

TEST_F(VVDelayTest, ChannelsAndLengthsStayWithinEverySide) {
    ASSERT_EQ(set("interpolation", VVValue(kVVSym_none)), kVVErrNone);
    // With no delay and no interpolation the output equals the input, so the ramp 1 + channel *
    // 100 + i shows for each sample which channel and index it came from.
    ASSERT_EQ(set("delayInSamples", VVValue(0)), kVVErrNone);
    struct Case {
        const char* name;
        unsigned short inChannels, outChannels, inSize, outSize;
        unsigned short processedChannels, processedSamples;
    };
    // The delay holds one ring.
    const Case cases[] = {
        {"two in, one out", 2, 1, 8, 8, 1, 8},
        {"signals wider than the rings", 3, 3, 8, 8, 1, 8},
        {"short output", 1, 1, 64, 16, 1, 16},
        {"empty input", 1, 1, 0, 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = VVMakeSignal(c.inChannels, c.inSize);
        auto out = VVMakeSignal(c.outChannels, c.outSize);
        VVFillRamp(*in, 1.0);
        for (unsigned short ch = 0; ch < c.outChannels; ++ch)
            std::fill(out->getSampleVector(ch), out->getSampleVector(ch) + c.outSize, -5.0);
        ASSERT_EQ(object->process(*in, *out), kVVErrNone);
        for (unsigned short ch = 0; ch < c.outChannels; ++ch)
            for (unsigned short i = 0; i < c.outSize; ++i)
                EXPECT_EQ(out->getSampleVector(ch)[i],
                          ch < c.processedChannels && i < c.processedSamples ? 1.0 + ch * 100 + i
                                                                             : -5.0);
    }

    // Without an input signal the output is silent.
    auto out = VVMakeSignal(1, 4);
    // The output starts with a ramp from 1, so zeros afterwards prove that the samples were
    // overwritten and not just left alone.
    VVFillRamp(*out, 1.0);
    ASSERT_EQ(object->process(*out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), std::vector<double>(4, 0.0));
}

TEST_F(VVDelayTest, OneSampleFormsBoundTheirRing) {
    ASSERT_EQ(set("delayInSamples", VVValue(0)), kVVErrNone);
    double y = 42.0;
    // The last argument picks the ring by index. Ring 0 is the only one here, so index 1 and a
    // null ring are refused below and y stays 42.
    EXPECT_EQ(delay().calculateNoInterpolation(0.25, y, std::size_t{0}), kVVErrNone);
    EXPECT_EQ(y, 0.25);
    y = 42.0;
    EXPECT_EQ(delay().calculateCubicInterpolation(1.0, y, std::size_t{1}), kVVErrInvalidValue);
    EXPECT_EQ(delay().calculateLinearInterpolation(1.0, y, nullptr), kVVErrInvalidValue);
    EXPECT_EQ(y, 42.0);

    // The base's default calculate routine goes through processing.
    ASSERT_EQ(set("interpolation", VVValue(kVVSym_none)), kVVErrNone);
    // The interpolation is set to none first, so that with a delay of 0 the sample written comes
    // straight back, whatever the earlier call left in the ring.
    ASSERT_EQ(object->calculate(0.75, y), kVVErrNone);
    EXPECT_EQ(y, 0.75);
}

} // namespace
