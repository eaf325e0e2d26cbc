/// The self-test class "dictionary.test" (VVDictionaryTest; registration
/// function VVDictionaryTest::registerClass, seventh in the start-up order).
/// It pins how a dictionary gets its name, that its schema defaults to
/// "none", that "schema" and "value" are keys like those a caller appends,
/// the order in which keys are listed, and how a dictionary travels inside a
/// value element. Created by name and sent "test", it answers the code of
/// VVTestFinish and a "TestInfo" dictionary of 13 assertions. It adds nothing
/// to VVDataObjectBase.
#pragma once

#include "VVDataObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVDictionaryTest : public VVDataObjectBase {
public:
    /// Registers "dictionary.test" with the tags "test, foundation". Answers
    /// the code of the registration (kVVErrNone also when already registered).
    static VVErr registerClass();
    /// The instantiation function; the name is not used.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// Runs the base constructor with the arguments, nothing else.
    explicit VVDictionaryTest(const VVValue& arguments);
    ~VVDictionaryTest() override;

    /// Runs the two sub-tests; report receives the test information. Answers
    /// kVVErrNone when every assertion held, else kVVErrGeneric.
    VVErr test(VVValue& report) override;
};

/// Sub-tests of "dictionary.test", in run order; each takes the run's (error
/// count, assertion count). They make 11 and 2 assertions.
void VVDictionaryTestBasic(int& errorCount, int& assertionCount);
void VVDictionaryTestValue(int& errorCount, int& assertionCount);
