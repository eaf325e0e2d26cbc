// The self-test "interpolate.test": the three interpolation formulas at the
// ends of their interval, at interior points and (cubic) outside it.

#include "VVInterpolateTest.h"

#include "VVEnvironment.h"
#include "VVInterpolation.h"
#include "VVUnitTest.h"

namespace {

// Exact equality would be too strict: positions such as 1.0 / 3.0 have no exact double, so a
// correct formula can still be off in the last digits.
constexpr double kTolerance = 1e-13;

/// 1 when value agrees with expected, else 0 after logging the miss.
int checkSample(double value, const double& delta, double expected) {
    if (VVTestFloatEquivalence(value, expected, true, kTolerance))
        return 1;
    // The log names the position because the caller only keeps a count. Ten decimals are printed,
    // so a miss just above the tolerance can show two identical numbers.
    VVTestLog("BAD INTERPOLATION @ delta=%.5f  ( value=%.10f   expected=%.10f )", delta, value,
              expected);
    return 0;
}

// One row of a sample table. The cubic test uses it too, since its four input values stay fixed in
// the loop and only the position and the result vary.
struct TwoPointSample {
    double delta;
    double expected;
};

} // namespace

VVErr VVInterpolateTest::registerClass() {
    return VVClassRegister(VVSymbol("interpolate.test"), "test, foundation",
                           &VVInterpolateTest::instantiate);
}

VVObjectBase* VVInterpolateTest::instantiate(VVSymbol, VVValue arguments) {
    return new VVInterpolateTest(arguments);
}

VVInterpolateTest::VVInterpolateTest(const VVValue& arguments) : VVDataObjectBase(arguments) {}

VVInterpolateTest::~VVInterpolateTest() = default;

VVErr VVInterpolateTest::test(VVValue& report) {
    // Both counters run through all three sub-tests by reference, so VVTestFinish receives the
    // totals.
    int errorCount = 0;
    int assertionCount = 0;
    TestLinear(errorCount, assertionCount);
    TestCosine(errorCount, assertionCount);
    TestCubic(errorCount, assertionCount);
    return VVTestFinish(assertionCount, errorCount, report);
}

int InterpolateAndTestLinear(double x0, double x1, const double& delta, double expected) {
    return checkSample(VVLinearInterpolation(x0, x1, delta), delta, expected);
}

int InterpolateAndTestCosine(double x0, double x1, const double& delta, double expected) {
    return checkSample(VVCosineInterpolation(x0, x1, delta), delta, expected);
}

int InterpolateAndTestCubic(double x0, double x1, double x2, double x3, const double& delta,
                            double expected) {
    return checkSample(VVCubicInterpolation(x0, x1, x2, x3, delta), delta, expected);
}

void TestLinear(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("%s", "");
    VVTestLog("Testing linear interpolation");
    // Each expected value is 3 + delta * (-1 - 3), for example 3 - 4 * 0.25 = 2 at 0.25. The
    // interval runs downwards, so swapped end points would show at once.
    constexpr TwoPointSample kSamples[] = {
        {0.0, 3.0}, {0.25, 2.0}, {0.5, 1.0}, {0.75, 0.0}, {1.0, -1.0}};
    int badSampleCount = 0;
    // The loop goes on after a miss, so every bad sample is logged, yet the whole table counts as
    // a single assertion.
    for (const TwoPointSample& sample : kSamples)
        if (InterpolateAndTestLinear(3.0, -1.0, sample.delta, sample.expected) == 0)
            ++badSampleCount;
    check("Produces expected results with linear interpolation", badSampleCount == 0);
}

void TestCosine(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("%s", "");
    VVTestLog("Testing cosine interpolation");
    // At 1/3 and 2/3 the cosine ease is exactly a quarter and three quarters.
    constexpr TwoPointSample kSamples[] = {
        {0.0, 3.0}, {1.0 / 3.0, 2.0}, {0.5, 1.0}, {2.0 / 3.0, 0.0}, {1.0, -1.0}};
    int badSampleCount = 0;
    // With an ease of a quarter at 1/3 the result is 3 - 4 * 0.25 = 2, and with three quarters at
    // 2/3 it is 0. These are the values the linear test expects at 0.25 and 0.75.
    for (const TwoPointSample& sample : kSamples)
        if (InterpolateAndTestCosine(3.0, -1.0, sample.delta, sample.expected) == 0)
            ++badSampleCount;
    check("Produces expected results with cosine interpolation", badSampleCount == 0);
}

void TestCubic(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("%s", "");
    VVTestLog("Testing cubic interpolation");
    // -1 and 2 lie outside the interval: the cubic extrapolates.
    constexpr TwoPointSample kSamples[] = {{-1.0, -9.0}, {0.0, 2.0}, {1.0, 1.0}, {2.0, 12.0}};
    int badSampleCount = 0;
    // The expected values lie on 4d^3 - 6d^2 + d + 2. At 0 and 1 it meets the two inner inputs, 2
    // and 1. At -1 it gives -4 - 6 - 1 + 2 = -9, not the outer input -1, so the outer inputs shape
    // the curve without lying on it.
    for (const TwoPointSample& sample : kSamples)
        if (InterpolateAndTestCubic(-1.0, 2.0, 1.0, 4.0, sample.delta, sample.expected) == 0)
            ++badSampleCount;
    check("Produces expected results with cubic interpolation", badSampleCount == 0);
}
