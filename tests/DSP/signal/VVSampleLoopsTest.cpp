// The block loops give, bit for bit, what a plain loop in sample order gives:
// for every length around the block size, for separate vectors, in place,
// and for inputs that overlap the output by a few samples either way (where
// reading in blocks would read samples the loop has already rewritten).
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "VVSampleLoops.h"

namespace {

constexpr std::size_t kSpace = 48;
constexpr double kGain = 0.8;
constexpr double kPosition = 0.3;

std::vector<double> ramp() {
    std::vector<double> samples(kSpace);
    for (std::size_t i = 0; i < kSpace; ++i)
        samples[i] = std::sin(0.37 * static_cast<double>(i)) + 0.01 * static_cast<double>(i);
    return samples;
}

/// Where input and output start in one shared vector, and how many samples.
struct VVLayout {
    std::size_t input;
    std::size_t output;
};

// Separate (far apart), in place, and overlaps of 1 and 3 samples each way.
constexpr VVLayout kLayouts[] = {{0, 24}, {8, 8}, {8, 9}, {9, 8}, {8, 11}, {11, 8}};

TEST(VVSampleLoopsTest, ScaleEqualsThePlainLoopForEveryLayoutAndLength) {
    for (const VVLayout layout : kLayouts) {
        for (std::size_t n = 0; n <= 13; ++n) {
            std::vector<double> expected = ramp();
            for (std::size_t s = 0; s < n; ++s)
                expected[layout.output + s] = expected[layout.input + s] * kGain;
            std::vector<double> actual = ramp();
            VVScaleSamples(actual.data() + layout.input, kGain, actual.data() + layout.output, n);
            EXPECT_EQ(actual, expected)
                << "input " << layout.input << " output " << layout.output << " n " << n;
        }
    }
}

TEST(VVSampleLoopsTest, CrossfadeEqualsThePlainLoopForEveryLayoutAndLength) {
    const double q = 1.0 - kPosition;
    // The second input lies apart (at 32) or shares the first input's layout.
    for (const VVLayout layout : kLayouts) {
        for (const bool secondApart : {true, false}) {
            const std::size_t second = secondApart ? 32 : layout.input;
            for (std::size_t n = 0; n <= 13; ++n) {
                std::vector<double> expected = ramp();
                for (std::size_t s = 0; s < n; ++s)
                    expected[layout.output + s] =
                        q * expected[layout.input + s] + kPosition * expected[second + s];
                std::vector<double> actual = ramp();
                VVCrossfadeSamples(actual.data() + layout.input, q, actual.data() + second,
                                   kPosition, actual.data() + layout.output, n);
                EXPECT_EQ(actual, expected) << "input " << layout.input << " second " << second
                                            << " output " << layout.output << " n " << n;
            }
        }
    }
}

TEST(VVSampleLoopsTest, SecondInputOverlappingTheOutputReadsInSampleOrder) {
    // The first input apart, the second one sample behind the output: each
    // sample must see the one just written.
    std::vector<double> expected = ramp();
    for (std::size_t s = 0; s < 9; ++s)
        expected[20 + s] = 0.5 * expected[s] + 0.5 * expected[19 + s];
    std::vector<double> actual = ramp();
    VVCrossfadeSamples(actual.data(), 0.5, actual.data() + 19, 0.5, actual.data() + 20, 9);
    EXPECT_EQ(actual, expected);
}

} // namespace
