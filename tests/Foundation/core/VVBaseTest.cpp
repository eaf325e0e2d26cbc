/*
 * Checks the base layer in four groups: the log functions, the random numbers, the aligned
 * allocators, and the constants with their lookup tables. Most tests walk a table of cases and
 * name the current one with SCOPED_TRACE, so a failure tells which row broke. The log sink and the
 * debug gate outlive a single test, so a test that replaces one keeps the value its setter
 * returned and puts it back at the end. The allocation tests also write through each block they
 * get, which lets a memory checker see a block that is too short.
 */
#include "VVBase.h"
#include "VVLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <string>

namespace {

//==============================================================================
// Logging.

using LogFunction = void (*)(const char*, ...);

struct LogFunctionRow {
    const char* name;
    LogFunction log;
};

// VVLogDebug has no row here because its output depends on the debug gate; DebugLinesFollowTheGate
// covers it.
constexpr LogFunctionRow kUngatedLogFunctions[] = {
    {"VVLogMessage", &VVLogMessage},
    {"VVLogWarning", &VVLogWarning},
    {"VVLogError", &VVLogError},
};

TEST(VVBaseLogTest, WritesTheFormattedTextUnchangedInOneCall) {
    for (const auto& row : kUngatedLogFunctions) {
        SCOPED_TRACE(row.name);
        VVLogCapture capture;
        // The doubled percent sign prints as one, so the text ends in "0.50%". Neither call ends
        // its line, and the expected strings show that no line end is added.
        row.log("%s=%d %.2f%%", "gain", -3, 0.5);
        row.log("no line end");
        EXPECT_EQ(capture.writes(), (std::vector<std::string>{"gain=-3 0.50%", "no line end"}));
    }
}

TEST(VVBaseLogTest, CutsLongLinesAt4095Characters) {
    struct LengthCase {
        std::size_t length, expected;
    };
    // The lengths straddle the limit: 4094 and 4095 pass whole, 4096 loses one character, and
    // 20000 shows that a far longer line is cut rather than dropped or split.
    constexpr LengthCase kCases[] = {
        {0, 0}, {1, 1}, {4094, 4094}, {4095, 4095}, {4096, 4095}, {20000, 4095},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.length);
        std::string line(c.length, 'x');
        // The last character differs from the rest, so the comparison shows which end was cut: at
        // length 4095 the 'y' survives, at 4096 it sits at index 4095 and falls off. The empty
        // line has no last character to mark.
        if (!line.empty())
            line.back() = 'y';
        VVLogCapture capture;
        VVLogMessage("%s", line.c_str());
        const auto writes = capture.writes();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0], line.substr(0, c.expected));
    }
}

// The gate is a plain function without arguments, so the flag it reads has to live outside the
// test body.
bool sDebugBasic = false;
bool readDebugBasic() {
    return sDebugBasic;
}

TEST(VVBaseLogTest, DebugLinesFollowTheGate) {
    VVLogCapture capture;
    // A null gate stands for the time before a gate is installed; debug lines are then dropped.
    const VVDebugGate previous = VVSetDebugGate(nullptr);

    VVLogDebug("before the environment\n");
    EXPECT_EQ(capture.text(), "");

    VVSetDebugGate(&readDebugBasic);
    sDebugBasic = false;
    VVLogDebug("debugBasic off\n");
    EXPECT_EQ(capture.text(), "");

    sDebugBasic = true;
    VVLogDebug("debugBasic %s\n", "on");
    EXPECT_EQ(capture.text(), "debugBasic on\n");

    // The setter hands back the gate it replaces, so this one call both restores the earlier gate
    // and checks that readDebugBasic was still installed.
    EXPECT_EQ(VVSetDebugGate(previous), &readDebugBasic);
}

TEST(VVBaseLogTest, DefaultSinkIsStandardError) {
    // A null sink selects the default output. VVLogCapture is not used here, since the text has to
    // reach the real standard error stream.
    const VVLogSink previous = VVSetLogSink(nullptr);
    testing::internal::CaptureStderr();
    VVLogError("to standard error %d\n", 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to standard error 7\n");
    VVSetLogSink(previous);
}

//==============================================================================
// Randomness.

TEST(VVBaseRandomTest, FirstOutputMatchesTheReferenceGenerator) {
    // init_genrand seeding is what std::mt19937(seed) does.
    for (std::uint32_t seed : {0u, 1u, 5489u, 19650218u, 0xffffffffu}) {
        SCOPED_TRACE(seed);
        std::mt19937 reference(seed);
        EXPECT_EQ(VVMersenneTwisterFirstOutput(seed), reference());
    }
    // The published first output of the reference program, seeded with
    // init_by_array({0x123, 0x234, 0x345, 0x456}).
    const std::uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
    EXPECT_EQ(VVMersenneTwisterFirstOutput(key, 4), 1067595299u);
    // An empty key is answered with 0 and its null pointer is not read.
    EXPECT_EQ(VVMersenneTwisterFirstOutput(nullptr, 0), 0u);
}

TEST(VVBaseRandomTest, DrawsStayInTheClosedUnitIntervalAndVary) {
    std::set<double> seen;
    for (int i = 0; i < 2000; ++i) {
        const double draw = VVRandom64();
        ASSERT_GE(draw, 0.0);
        ASSERT_LE(draw, 1.0);
        seen.insert(draw);
    }
    // A few repeats among the 2000 draws are tolerated, so the test does not demand perfect
    // uniqueness, yet a stuck or short-cycled generator fails.
    EXPECT_GT(seen.size(), 1990u);

    std::set<std::uint32_t> words;
    for (int i = 0; i < 200; ++i)
        words.insert(VVRandom32());
    EXPECT_GT(words.size(), 195u);
}

//==============================================================================
// Aligned memory.

constexpr std::uint32_t kSizes[] = {0, 1, 3, 15, 16, 17, 1000, 65536};

TEST(VVBaseAlignedMemoryTest, AlignedMallocAlignsEverySizeAndKeepsItUsable) {
    // 3, 24 and 100 are not powers of two, so an allocator that rounds addresses with a bit mask
    // would fail; the check uses the remainder for the same reason.
    constexpr std::int32_t kAlignments[] = {1, 2, 3, 8, 16, 24, 64, 100, 4096};
    for (std::int32_t alignment : kAlignments) {
        for (std::uint32_t size : kSizes) {
            SCOPED_TRACE(testing::Message() << "alignment " << alignment << " size " << size);
            void* block = VVAlignedMalloc(size, alignment);
            // This holds for size 0 as well, where plain malloc is allowed to return null.
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) %
                          static_cast<std::uintptr_t>(alignment),
                      0u);
            std::memset(block, 0xa5, size); // the sanitizers catch a short block
            VVAlignedFree(block);
        }
    }
}

TEST(VVBaseAlignedMemoryTest, Malloc16AlignsEverySize) {
    for (std::uint32_t size : kSizes) {
        SCOPED_TRACE(size);
        void* block = VVMalloc16(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        std::memset(block, 0x5a, size);
        VVFree16(block);
    }
}

TEST(VVBaseAlignedMemoryTest, RefusesWhatCannotBeAllocated) {
    // Zero and negative alignments are refused with a null result.
    EXPECT_EQ(VVAlignedMalloc(16, 0), nullptr);
    EXPECT_EQ(VVAlignedMalloc(16, -16), nullptr);
    // The header plus the requested size would wrap around.
    EXPECT_EQ(VVMalloc16(std::numeric_limits<std::size_t>::max() - 4), nullptr);
    // Both release functions must accept null, so callers can free the result of a refused
    // allocation.
    VVAlignedFree(nullptr);
    VVFree16(nullptr);
}

//==============================================================================
// Constants and tables.

TEST(VVBaseConstantsTest, MatchTheirDefinitions) {
    using std::numbers::pi;
    struct ConstantRow {
        const char* name;
        double value, expected;
    };
    const ConstantRow rows[] = {
        {"kVVPi", kVVPi, pi},
        {"kVVTwoPi", kVVTwoPi, 2 * pi},
        {"kVVHalfPi", kVVHalfPi, pi / 2},
        {"kVVQuarterPi", kVVQuarterPi, pi / 4},
        {"kVVSqrt2", kVVSqrt2, std::numbers::sqrt2},
        {"kVVHalfSqrt2", kVVHalfSqrt2, std::numbers::sqrt2 / 2},
        {"kVVTwoSqrt2", kVVTwoSqrt2, 2 * std::numbers::sqrt2},
        {"kVVDegreesToRadians", kVVDegreesToRadians, pi / 180},
        {"kVVRadiansToDegrees", kVVRadiansToDegrees, 180 / pi},
        {"kVVInv255", kVVInv255, 1.0 / 255},
        {"kVVEpsilon", kVVEpsilon, 1e-21},
        {"kVVAntiDenormalValue", kVVAntiDenormalValue, 1e-18},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The comparison allows four units in the last place, because products and quotients such
        // as 180 / pi may round differently from a written constant.
        EXPECT_DOUBLE_EQ(row.value, row.expected);
    }
}

TEST(VVBaseConstantsTest, LookupTablesStayInRangeWithTheirShape) {
    struct TableRow {
        const char* name;
        const double* values;
        std::size_t count;
        // True for tables that start at exactly 0 and climb; false for tables that fall from their
        // first entry.
        bool rising;
    };
    const TableRow rows[] = {
        {"kVVLookupQuarterSine", kVVLookupQuarterSine, 64, true},
        {"kVVLookupHalfPaddedwWelch", kVVLookupHalfPaddedwWelch, 128, true},
        {"kVVLookupSquareRoot", kVVLookupSquareRoot, 256, false},
        {"kVVLookupSquareRootSymetric", kVVLookupSquareRootSymetric, 256, false},
        {"kVVLookupEqualPower", kVVLookupEqualPower, 256, false},
        {"kVVLookupEqualPowerSymetric", kVVLookupEqualPowerSymetric, 256, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.rising) {
            EXPECT_EQ(row.values[0], 0.0);
        }
        for (std::size_t i = 0; i < row.count; ++i) {
            ASSERT_GE(row.values[i], 0.0) << i;
            ASSERT_LE(row.values[i], 1.0 / 128) << i;
            // Entry 0 has no predecessor to compare with. From entry 1 on the order is strict, so
            // two equal neighbours fail.
            if (i == 0)
                continue;
            if (row.rising) {
                ASSERT_GT(row.values[i], row.values[i - 1]) << i;
            } else {
                ASSERT_LT(row.values[i], row.values[i - 1]) << i;
            }
        }
    }
}

} // namespace
