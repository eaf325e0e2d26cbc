/// The self-test class "list.test": checks a new list's size, emptiness and iteration. Created by
/// name and sent "test", it runs its sub-tests in order, counts every assertion and answers the
/// code of VVTestFinish with a "TestInfo" dictionary in the output value. It adds no attribute or
/// message to VVDataObjectBase.
#pragma once

#include "VVDataObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVListTest : public VVDataObjectBase {
public:
    /// Registers "list.test" with the tags "test, foundation". Answers the code of
    /// the registration (kVVErrNone also when already registered).
    static VVErr registerClass();
    /// The instantiation function; the name is not used.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// Runs the base constructor with the arguments, nothing else.
    explicit VVListTest(const VVValue& arguments);
    ~VVListTest() override;

    /// Runs the sub-tests; report receives the test information. Answers
    /// kVVErrNone when every assertion held, else kVVErrGeneric.
    VVErr test(VVValue& report) override;
};

/// Sub-test of "list.test"; takes the run's (error count, assertion count).
void VVListTestBasic(int& errorCount, int& assertionCount);
