/*
 * Checks which elements VVElementToInt32 accepts as an integer: int32 and whole float64 values
 * inside the int32 range, while float32, uint32 and non-numbers are refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "VVElementInteger.h"
#include "VVSymbol.h"

namespace {

struct IntegerCase {
    const char* label;
    VVElement element;
    bool isInteger;
    std::int32_t number;
};

} // namespace

TEST(VVElementIntegerTest, TakesInt32AndWholeFloat64Only) {
    // The two float64 limits are exact in a double, so 2147483647.0 passes and 2147483648.0, one
    // higher, fails.
    const IntegerCase cases[] = {
        {"int32", VVElement(std::int32_t{7}), true, 7},
        {"whole float64", VVElement(2.0), true, 2},
        {"negative whole float64", VVElement(-1.0), true, -1},
        {"int32 max as float64", VVElement(2147483647.0), true, 2147483647},
        {"int32 min as float64", VVElement(-2147483648.0), true, -2147483647 - 1},
        {"fraction", VVElement(2.5), false, 0},
        {"above int32", VVElement(2147483648.0), false, 0},
        {"NaN", VVElement(std::numeric_limits<double>::quiet_NaN()), false, 0},
        {"infinity", VVElement(std::numeric_limits<double>::infinity()), false, 0},
        {"float32", VVElement(2.0f), false, 0},
        {"uint32", VVElement(std::uint32_t{2}), false, 0},
        {"symbol", VVElement(VVSymbol("2")), false, 0},
        {"none", VVElement(), false, 0},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.label);
        // None of the cases holds -99, so finding it afterwards proves that a refused conversion
        // leaves the caller's variable untouched.
        std::int32_t number = -99;
        EXPECT_EQ(VVElementToInt32(c.element, number), c.isInteger);
        EXPECT_EQ(number, c.isInteger ? c.number : -99);
    }
}
