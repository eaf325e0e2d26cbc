/*
 * Feeds VVElementAsWholeInt32 a table of elements and checks both its verdict and the number it
 * writes. A finite float without a fraction counts just as an int32 does, while a fraction, NaN,
 * infinity, a symbol and even a uint32 are refused.
 */
#include "VVWholeNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "VVElement.h"
#include "VVSymbol.h"

namespace {

struct WholeCase {
    const char* label;
    VVElement element;
    bool counts;
    std::int32_t number;
};

} // namespace

TEST(VVWholeNumberTest, AWholeFloatCountsAsTheInt32ItHolds) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const WholeCase cases[] = {
        {"int32", VVElement(std::int32_t{7}), true, 7},
        {"float64 whole", VVElement(3.0), true, 3},
        {"float64 negative", VVElement(-2.0), true, -2},
        {"float32 whole", VVElement(4.0f), true, 4},
        {"float64 fraction", VVElement(2.5), false, 99},
        {"float64 above the range", VVElement(1e12), true, kMax},
        {"float64 below the range", VVElement(-1e12), true, kMin},
        {"NaN", VVElement(std::numeric_limits<double>::quiet_NaN()), false, 99},
        {"infinity", VVElement(std::numeric_limits<double>::infinity()), false, 99},
        {"symbol", VVElement(VVSymbol("3")), false, 99},
        {"uint32", VVElement(std::uint32_t{3}), false, 99},
    };
    for (const WholeCase& c : cases) {
        SCOPED_TRACE(c.label);
        // 99 marks an untouched output: a refused element must leave it alone, so the refused rows
        // expect 99. Whole floats beyond the int32 range are not refused but clamped, so 1e12
        // gives kMax.
        std::int32_t number = 99;
        EXPECT_EQ(VVElementAsWholeInt32(c.element, number), c.counts);
        EXPECT_EQ(number, c.number);
    }
}
