/// The self-test class "object.test" (VVObjectTest; registration function
/// VVObjectTest::registerClass, the first of the nine in the start-up order).
/// It pins how VVObject handles share one instance: copies are equal and
/// count as references, values and lists holding a handle count as
/// references and give them back, iterating a list of objects leaves the
/// counts as they were, and observers hear "objectFreeing" after the object
/// has been marked invalid. Every fixture object is a "callback". Created by
/// name and sent "test", it answers the code of VVTestFinish and a "TestInfo"
/// dictionary of 15 assertions. It adds nothing to VVDataObjectBase.
#pragma once

#include "VVDataObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVObjectTest : public VVDataObjectBase {
public:
    /// Registers "object.test" with the tags "test, foundation". Answers the
    /// code of the registration (kVVErrNone also when already registered).
    static VVErr registerClass();
    /// The instantiation function; the name is not used.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// Runs the base constructor with the arguments, nothing else.
    explicit VVObjectTest(const VVValue& arguments);
    ~VVObjectTest() override;

    /// Runs the four sub-tests; report receives the test information. Answers
    /// kVVErrNone when every assertion held, else kVVErrGeneric. A "callback"
    /// that cannot be made throws VVException out of the run.
    VVErr test(VVValue& report) override;
};

/// Sub-tests of "object.test", in run order; each takes the run's (error
/// count, assertion count). They make 2, 5, 4 and 4 assertions.
void VVObjectTestBasic(int& errorCount, int& assertionCount);
void VVObjectTestWithVVValue(int& errorCount, int& assertionCount);
void VVObjectTestIterateVVList(int& errorCount, int& assertionCount);
void VVObjectTestAsClassMemberAndObjectFreeing(int& errorCount, int& assertionCount);

/// The freeing observer's function: baton [pointer to the error count,
/// pointer to the assertion count]; data [the object being freed]. Makes one
/// assertion: the object handed over is no longer valid. Answers kVVErrNone.
VVErr VVObjectTestAsClassMemberCallback(const VVValue& baton, const VVValue& data);
