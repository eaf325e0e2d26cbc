/// The self-test class "interpolate.test" (VVInterpolateTest; registration
/// function VVInterpolateTest::registerClass, sixth in the start-up order).
/// It evaluates the foundation's linear, cosine and cubic interpolations at
/// fixed positions, logs every sample that misses its expected value by more
/// than a relative 1e-13, and makes one assertion per interpolation. Created
/// by name and sent "test", it answers the code of VVTestFinish and a
/// "TestInfo" dictionary of 3 assertions. It adds nothing to
/// VVDataObjectBase.
#pragma once

#include "VVDataObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVInterpolateTest : public VVDataObjectBase {
public:
    /// Registers "interpolate.test" with the tags "test, foundation". Answers
    /// the code of the registration (kVVErrNone also when already registered).
    static VVErr registerClass();
    /// The instantiation function; the name is not used.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// Runs the base constructor with the arguments, nothing else.
    explicit VVInterpolateTest(const VVValue& arguments);
    ~VVInterpolateTest() override;

    /// Runs TestLinear, TestCosine and TestCubic; report receives the test
    /// information. Answers kVVErrNone when every assertion held, else
    /// kVVErrGeneric.
    VVErr test(VVValue& report) override;
};

/// Sub-tests of "interpolate.test", in run order; each takes the run's (error
/// count, assertion count) and makes one assertion.
void TestLinear(int& errorCount, int& assertionCount);
void TestCosine(int& errorCount, int& assertionCount);
void TestCubic(int& errorCount, int& assertionCount);

/// One sample: 1 when the interpolation at delta agrees with expected to a
/// relative 1e-13, else 0 after logging "BAD INTERPOLATION @ delta=…".
int InterpolateAndTestLinear(double x0, double x1, const double& delta, double expected);
int InterpolateAndTestCosine(double x0, double x1, const double& delta, double expected);
int InterpolateAndTestCubic(double x0, double x1, double x2, double x3, const double& delta,
                            double expected);
