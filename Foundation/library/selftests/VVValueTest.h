/// The self-test class "value.test": checks values: float comparison helpers, elements, string
/// conversion, numeric transformations and operators. Created by name and sent "test", it runs its
/// sub-tests in order, counts every assertion and answers the code of VVTestFinish with a
/// "TestInfo" dictionary in the output value. It adds no attribute or message to VVDataObjectBase.
#pragma once

#include "VVDataObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVValueTest : public VVDataObjectBase {
public:
    /// Registers "value.test" with the tags "test, foundation". Answers the code of
    /// the registration (kVVErrNone also when already registered).
    static VVErr registerClass();
    /// The instantiation function; the name is not used.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// Runs the base constructor with the arguments, nothing else.
    explicit VVValueTest(const VVValue& arguments);
    ~VVValueTest() override;

    /// Runs the sub-tests; report receives the test information. Answers
    /// kVVErrNone when every assertion held, else kVVErrGeneric.
    VVErr test(VVValue& report) override;
};

/// Sub-test of "value.test"; takes the run's (error count, assertion count).
void VVValueTestFloatAssertion32(int& errorCount, int& assertionCount);
/// Sub-test of "value.test"; takes the run's (error count, assertion count).
void VVValueTestFloatAssertion64(int& errorCount, int& assertionCount);
/// Runs VVValueTestFloatAssertion32 and VVValueTestFloatAssertion64.
void VVValueTestFloatAssertion(int& errorCount, int& assertionCount);
/// Sub-test of "value.test"; takes the run's (error count, assertion count).
void VVValueTestBasic(int& errorCount, int& assertionCount);
/// Sub-test of "value.test"; takes the run's (error count, assertion count).
void VVValueTestStringConversion(int& errorCount, int& assertionCount);
/// Sub-test of "value.test"; takes the run's (error count, assertion count).
void VVValueTestNumericTransformations(int& errorCount, int& assertionCount);
/// Sub-test of "value.test"; takes the run's (error count, assertion count).
void VVValueTestOperators(int& errorCount, int& assertionCount);
